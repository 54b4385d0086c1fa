#pragma once

#include "render/sprite_cache.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <functional>

class QPainter;

namespace tarmelo {

struct EditorSession;

// Paints the editor surface: the picture with its backdrop, the map through the renderer at the
// view's scale, then the editing marks at fixed screen sizes. Keeps a scaled copy of the picture
// per zoom level and the backdrop's shadow, so a repaint costs little more than a picture blit.
class EditorPainter {
public:
    // `owner` and `onPictureLoaded` let a layer or logo picture that finishes loading repaint.
    void paint(QPainter& p, const EditorSession& session, const QObject* owner,
               const std::function<void()>& onPictureLoaded);

private:
    void paintPicture(QPainter& p, const QImage& picture, double width, double height, double scale);
    void paintShadow(QPainter& p, const QRectF& rect);
    const QImage& scaledPicture(const QImage& picture, QSize size, double dpr);

    QImage m_scaled;
    qint64 m_scaledKey = 0;
    bool m_opaque = false;
    QList<QImage> m_halves;  // the picture halved, again and again, as far as zooms have needed
    QImage m_shadow;  // a blurred square; its corners and edges are stretched around the picture
    // Slots and layers as drawn at the current view; labels of a busy yard at a close zoom
    // take the most room.
    SpriteCache m_slots{160ll << 20};
    SpriteCache m_layers{32ll << 20};
    SpriteCache m_shapes{32ll << 20};
    SpriteCache m_banner{16ll << 20};
};

}  // namespace tarmelo
