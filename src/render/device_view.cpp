#include "render/device_view.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace tarmelo {

namespace {

// The device pixels the painter's engine may write: its target (the window's backing store for a
// widget), cut to the engine's system clip (the widget's region) and the painter's own clip.
QRectF writablePixels(const QPainter& p) {
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* target = engine && engine->paintDevice() ? engine->paintDevice() : p.device();
    QRectF area(-1e9, -1e9, 2e9, 2e9);  // a target without a size bounds nothing
    if (target && target->width() > 0 && target->height() > 0) {
        // Images and pixmaps count device pixels; a widget counts its own logical ones.
        const double r = target->devType() == QInternal::Widget ? target->devicePixelRatioF() : 1;
        area = QRectF(0, 0, target->width() * r, target->height() * r);
    }
    if (engine) {
        const QRegion system = engine->systemClip();
        if (!system.isEmpty())
            area &= QRectF(system.boundingRect());
    }
    if (p.hasClipping())
        area &= p.deviceTransform().mapRect(p.clipBoundingRect());
    return area;
}

}  // namespace

std::optional<DeviceView> DeviceView::of(const QPainter& p) {
    if (!p.isActive() || p.worldTransform().type() > QTransform::TxTranslate)
        return std::nullopt;
    const QTransform m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || !(m.m11() > 0) || m.m11() != m.m22())
        return std::nullopt;
    DeviceView view;
    view.ratio = m.m11();
    view.translation = QPointF(m.dx(), m.dy());
    if (!(std::abs(view.translation.x()) < 1e8 && std::abs(view.translation.y()) < 1e8))
        return std::nullopt;
    view.visible = writablePixels(p);
    return view;
}

QRectF visibleArea(const QPainter& p) {
    if (!p.isActive())
        return {};
    bool invertible = false;
    const QTransform back = p.deviceTransform().inverted(&invertible);
    if (!invertible)
        return {};
    return back.mapRect(writablePixels(p));
}

}  // namespace tarmelo
