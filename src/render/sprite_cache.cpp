#include "render/sprite_cache.h"

namespace tarmelo {

SpriteCache::SpriteCache(qint64 byteBudget) : m_budget(byteBudget) {}

void SpriteCache::clear() {
    m_sprites.clear();
    m_bytes = 0;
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
