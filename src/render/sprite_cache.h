#pragma once

#include "model/geometry.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstring>
#include <optional>
#include <type_traits>

namespace tarmelo {

// Builds the byte key of what a drawing depends on.
class Fingerprint {
public:
    template <typename T>
    requires std::is_arithmetic_v<T> Fingerprint& operator<<(T value) {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    Fingerprint& operator<<(const QString& text) {
        *this << text.size();
        m_bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
        return *this;
    }
    Fingerprint& operator<<(const Point& p) { return *this << p.x << p.y; }
    Fingerprint& operator<<(const Polygon& points) {
        *this << points.size();
        for (const Point& p : points)
            *this << p;
        return *this;
    }
    // A picture by its identity: any change to its pixels gives it a new one.
    Fingerprint& operator<<(const QImage& picture) { return *this << picture.cacheKey(); }
    template <typename T>
    Fingerprint& operator<<(const std::optional<T>& value) {
        *this << value.has_value();
        if (value)
            *this << *value;
        return *this;
    }
    // Another key's bytes as they are.
    Fingerprint& append(const QByteArray& bytes) {
        m_bytes.append(bytes);
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Items of a map (picture layers, shapes) drawn into images of their own at the device's pixel
// grid, so the editor's repaints copy small images instead of rasterising outlines and scaled
// pictures again; the whole scene is still composed on every repaint. Slots are kept as one
// composition instead (see SlotComposition). An image is kept
// while its item and everything that shapes it (the look, the scale, the sub-pixel part of the
// pan) stay the same. One per editor view and kind of item, used on the UI thread only.
class SpriteCache {
public:
    explicit SpriteCache(qint64 byteBudget);
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    void clear();
    qsizetype size() const { return m_sprites.size(); }
    qint64 bytes() const { return m_bytes; }
    // Whether an image of `size` bytes would be kept.
    bool hasRoom(qint64 size) const { return m_bytes + size <= m_budget; }

    // An item's image and the device pixel of its top-left, less the translation's whole pixels.
    // Only `ink` (image pixels) is copied; an empty one copies the whole image. An image cut to
    // the screen covers `covers` of the item's `full` place (both less the whole pixels too); an
    // uncut one has an empty `full`.
    struct Sprite {
        QImage image;
        QPoint at;
        QRect ink;
        QRect covers;
        QRect full;
    };

    // Starts a drawing; a `look` (what every item shares) other than the last one's starts over.
    void begin(const QByteArray& look);
    // Whether this drawing is the first with its look. Images are made from the second on: a
    // wheel zoom passes through looks that are drawn once, and making images costs more than
    // drawing directly.
    bool fresh() const { return m_fresh; }
    // The look of the last drawing.
    const QByteArray& look() const { return m_look; }
    // The image of item `id` drawn as `drawing` describes, or null when there is none yet.
    const Sprite* find(const QString& id, const QByteArray& drawing);
    // Whether this drawing may still make an image of `size` bytes, counting it if so. A drawing
    // makes at most `frameBudget` bytes of new images and draws the other items directly, so no
    // frame waits for a whole screen of them.
    bool spend(qint64 size, qint64 frameBudget) {
        if (m_spent + size > frameBudget)
            return false;
        m_spent += size;
        return true;
    }
    // Kept only while the budget allows.
    void insert(const QString& id, const QByteArray& drawing, Sprite sprite);
    // Drops images unused for a while, or not used by this drawing once half the budget is taken.
    void end();

private:
    struct Entry {
        QByteArray drawing;
        Sprite sprite;
        quint64 used = 0;
    };

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_frame = 0;
    qint64 m_spent = 0;
    QByteArray m_look;
    bool m_fresh = true;
    QHash<QString, Entry> m_sprites;  // by item id
};

}  // namespace tarmelo
