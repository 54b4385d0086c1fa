#pragma once

#include "workspace/model/document.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRgba64>
#include <QString>

namespace tarmelo {

// Each slot drawn (polygon, outline and label) into an image of its own at the device's pixel
// grid, so the editor's repaints copy 500 small images instead of rasterising 500 wide outlines
// and labels; the whole scene is still composed on every repaint. An image is kept while its slot
// and everything that shapes it (the look, the scale, the sub-pixel part of the pan) stay the same.
// One per editor view, used on the UI thread only.
class SlotSpriteCache {
public:
    explicit SlotSpriteCache(qint64 byteBudget = 160ll << 20);

    void clear();
    qsizetype size() const { return m_sprites.size(); }
    qint64 bytes() const { return m_bytes; }
    // Whether an image of `size` bytes would be kept.
    bool hasRoom(qint64 size) const { return m_bytes + size <= m_budget; }

    // What every slot of one drawing shares; a change starts the cache over.
    struct Look {
        double outlineWidth = 0;
        QRgba64 fill{};
        double labelSize = 0;
        double labelOutline = 0;
        QRgba64 labelColor{};
        QRgba64 labelStroke{};
        QString font;
        double scale = 0;
        double ratio = 0;
        QPointF phase;  // the sub-pixel part of the painter's translation, in device pixels
        friend bool operator==(const Look&, const Look&) = default;
    };
    // A slot's image and the device pixel of its top-left, less the translation's whole pixels.
    struct Sprite {
        QImage image;
        QPoint at;
    };

    void begin(const Look& look);
    // The image of `slot` as it is now, or null when there is none yet.
    const Sprite* find(const Slot& slot);
    // Kept only while the budget allows.
    void insert(const Slot& slot, Sprite sprite);
    // Drops images the last drawing did not use once the budget is exceeded.
    void end();

private:
    struct Entry {
        Slot slot;
        Sprite sprite;
        quint64 used = 0;
    };

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_frame = 0;
    std::optional<Look> m_look;
    QHash<QString, Entry> m_sprites;  // by slot id
};

}  // namespace tarmelo
