/*
 * Caches one image per slot id and reuses it while the slot's points, label and label offset are
 * unchanged. Each drawing calls begin, then find or insert for each slot, then end. begin advances
 * a frame counter and empties the cache when the shared look changes. find stamps an entry as used
 * in the current frame. end relies on those stamps to evict entries the drawing skipped.
 */
#include "render/slot_sprite_cache.h"

namespace tarmelo {

namespace {

bool sameDrawing(const Slot& a, const Slot& b) {
    return a.points == b.points && a.label == b.label && a.labelOffset == b.labelOffset;
}

}  // namespace

SlotSpriteCache::SlotSpriteCache(qint64 byteBudget) : m_budget(byteBudget) {}

void SlotSpriteCache::clear() {
    m_sprites.clear();
    m_bytes = 0;
}

void SlotSpriteCache::begin(const Look& look) {
    ++m_frame;
    if (m_look != look) {
        clear();
        m_look = look;
    }
}

const SlotSpriteCache::Sprite* SlotSpriteCache::find(const Slot& slot) {
    auto it = m_sprites.find(slot.id);
    if (it == m_sprites.end() || !sameDrawing(it->slot, slot))
        return nullptr;
    it->used = m_frame;
    return &it->sprite;
}

void SlotSpriteCache::insert(const Slot& slot, Sprite sprite) {
    auto it = m_sprites.find(slot.id);
    if (it != m_sprites.end()) {
        m_bytes -= it->sprite.image.sizeInBytes();
        m_sprites.erase(it);
    }
    const qint64 size = sprite.image.sizeInBytes();
    // The old entry is already gone, so a refused image leaves this slot with none until a later
    // insert fits.
    if (m_bytes + size > m_budget)
        return;
    m_bytes += size;
    m_sprites.insert(slot.id, Entry{slot, std::move(sprite), m_frame});
}

void SlotSpriteCache::end() {
    // At half the budget or below, nothing is evicted, so images of slots scrolled away survive
    // for a later drawing.
    if (m_bytes <= m_budget / 2)
        return;
    // Past half the budget, what this drawing did not need goes, so new slots keep finding room.
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        if (it->used != m_frame) {
            m_bytes -= it->sprite.image.sizeInBytes();
            it = m_sprites.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tarmelo
