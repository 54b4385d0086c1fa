#include "render/sprite_cache.h"

#include "core/background.h"

namespace tarmelo {

SpriteCache::SpriteCache(qint64 byteBudget) : m_budget(byteBudget), m_context(std::make_unique<QObject>()) {}

SpriteCache::~SpriteCache() = default;

void SpriteCache::clear() {
    m_sprites.clear();
    m_bytes = 0;
    m_composition = {};
}

void SpriteCache::composeInBackground(Composition next, std::function<QImage(const QImage& under)> compose) {
    // One at a time: work on a pool thread cannot be stopped, and a zoom or a drag asks for a new
    // one every frame. What it makes is taken only if it still fits; else the next drawing asks again.
    if (m_composing)
        return;
    m_composed.reset();
    m_composing = next;
    runInBackground(
        m_context.get(), [under = next.under, compose = std::move(compose)] { return compose(under); },
        [this](const QImage& image) {
            m_composed = std::move(m_composing);
            m_composing.reset();
            m_composed->image = image;
            if (m_ready)
                m_ready();
        });
}

void SpriteCache::dropComposing() {
    if (m_composing)
        m_context = std::make_unique<QObject>();  // what is under way is no longer wanted
    m_composing.reset();
    m_composed.reset();
    m_standIn = false;
}

std::optional<SpriteCache::Composition> SpriteCache::takeComposed(const QByteArray& slots, const QRect& placed,
                                                                  const std::function<bool(const QImage&)>& sameUnder) {
    if (!m_composed || m_composed->slots != slots || m_composed->placed != placed || !sameUnder(m_composed->under))
        return std::nullopt;
    std::optional<Composition> done = std::move(m_composed);
    m_composed.reset();
    return done;
}

void SpriteCache::begin(const QByteArray& look) {
    ++m_frame;
    m_spent = 0;
    m_fresh = m_look != look || m_frame == 1;
    if (m_fresh) {
        clear();
        m_look = look;
    }
}

const SpriteCache::Sprite* SpriteCache::find(const QString& id, const QByteArray& drawing) {
    auto it = m_sprites.find(id);
    if (it == m_sprites.end() || it->drawing != drawing)
        return nullptr;
    it->used = m_frame;
    return &it->sprite;
}

void SpriteCache::insert(const QString& id, const QByteArray& drawing, Sprite sprite) {
    auto it = m_sprites.find(id);
    if (it != m_sprites.end()) {
        m_bytes -= it->sprite.image.sizeInBytes();
        m_sprites.erase(it);
    }
    const qint64 size = sprite.image.sizeInBytes();
    if (m_bytes + size > m_budget)
        return;
    m_bytes += size;
    m_sprites.insert(id, Entry{drawing, std::move(sprite), m_frame});
}

void SpriteCache::end() {
    // Images of items gone (another document, deleted slots) go after a while; past half the
    // budget, whatever this drawing did not need goes at once, so new items keep finding room.
    constexpr quint64 kUnusedDrawings = 64;
    const bool tight = m_bytes > m_budget / 2;
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        if (it->used != m_frame && (tight || it->used + kUnusedDrawings < m_frame)) {
            m_bytes -= it->sprite.image.sizeInBytes();
            it = m_sprites.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tarmelo
