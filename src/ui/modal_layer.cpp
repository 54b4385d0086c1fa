/*
 * A full-window modal backdrop with one centred panel. When it shows, it renders the window's
 * background and the children stacked below it into a pixmap, blurs that through a graphics scene,
 * and paints it under a black wash. It then marks itself opaque so nothing beneath repaints.
 * Meanwhile updateBackgroundBlur gives siblings below the topmost visible layer a tagged blur
 * effect and strips it from the rest. The window's resizes reach it through an event filter. Its
 * own resizes drop the picture and retake it on the next event-loop turn.
 */
#include "ui/modal_layer.h"

#include "editor/editor_view.h"
#include "ui/icons.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

constexpr qreal kBlurRadius = 4;

// `picture` blurred as the layer's effect blurs the window's widgets.
QPixmap blurred(const QPixmap& picture) {
    QGraphicsScene scene;
    // The scene works in device pixels, so the copy is set to ratio 1 and the radius is scaled
    // instead: at ratio 2 the radius is 8 device pixels, matching the live effect's 4 logical
    // ones.
    QPixmap source = picture;
    source.setDevicePixelRatio(1);
    QGraphicsPixmapItem* item = scene.addPixmap(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(kBlurRadius * picture.devicePixelRatio());
    item->setGraphicsEffect(blur);
    QPixmap out(source.size());
    // Edges the blur leaves partly transparent come out over black, as the source picture was
    // filled.
    out.fill(Qt::black);
    QPainter p(&out);
    scene.render(&p, QRectF(out.rect()), QRectF(source.rect()));
    p.end();
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}

}  // namespace

ModalLayer::ModalLayer(QWidget* window) : QWidget(window), m_panel(new QWidget(this)) {
    setObjectName(QStringLiteral("modalLayer"));
    setProperty(EditorView::keyBarrierProperty, true);
    // Strong focus lets open() take focus, so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_panel, 0, Qt::AlignCenter);
    window->installEventFilter(this);
    hide();
}

ModalLayer::Head ModalLayer::makeHead(const QString& title) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dialogHead"));
    row->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("dialogHeading"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(32, 32);
    close->setIconSize(QSize(16, 16));
    close->setIcon(outlineIcon(QStringLiteral("x"), QColor(0xcb, 0xd5, 0xe1), 16));
    close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(heading);
    layout->addStretch(1);
    layout->addWidget(close);
    return {row, close};
}

void ModalLayer::open() {
    setGeometry(parentWidget()->rect());
    // Raising makes the layer the window's last child, which is where takePictureOfWindow's loop
    // stops.
    raise();
    show();
    updateBackgroundBlur();
    setFocus(Qt::PopupFocusReason);
}

void ModalLayer::dismiss() {
    // A layer that cannot be dismissed neither hides nor emits.
    if (!m_dismissible)
        return;
    hide();
    Q_EMIT dismissed();
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_beneath.isNull())
        p.drawPixmap(0, 0, m_beneath);
    // Alpha 153 of 255 is the 60 % black wash.
    p.fillRect(rect(), QColor(0, 0, 0, 153));
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    // Only presses outside the panel's rectangle, in layer coordinates, count as backdrop clicks.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

void ModalLayer::showEvent(QShowEvent*) {
    takePictureOfWindow();
    updateBackgroundBlur();
}

void ModalLayer::hideEvent(QHideEvent*) {
    // Hidden, the layer is no longer visible, so updateBackgroundBlur finds a lower layer or none
    // and unblurs accordingly.
    m_beneath = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    updateBackgroundBlur();
}

void ModalLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture is sized in device pixels, so an 800×600 layer at ratio 2 matches a 1600×1200
    // picture and needs no new one.
    if (!isVisible() || m_beneath.size() == size() * devicePixelRatioF())
        return;
    // Until the window has laid itself out at the new size, the layer is see-through again.
    m_beneath = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QTimer::singleShot(0, this, [this] {
        // The layer may have been hidden before the deferred call runs.
        if (isVisible()) {
            takePictureOfWindow();
            update();
        }
    });
}

// The window's own background and every child below this layer, as the screen shows them, then
// blurred. The children's blur effects are off meanwhile: a widget does not render through one.
void ModalLayer::takePictureOfWindow() {
    QWidget* window = parentWidget();
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::black);
    QPainter p(&picture);
    // Only the window's own background, clipped to the layer's rectangle; the children follow one
    // by one.
    window->render(&p, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground);
    for (QObject* object : window->children()) {
        // Children are in stacking order, so this layer and anything above it are left out; lower
        // layers are included.
        if (object == this)
            break;
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || !child->isVisible() || child->isWindow())
            continue;
        QGraphicsEffect* effect = child->graphicsEffect();
        const bool enabled = effect && effect->isEnabled();
        // The blur is switched off only for the render and restored straight after.
        if (enabled)
            effect->setEnabled(false);
        child->render(&p, child->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        if (enabled)
            effect->setEnabled(true);
    }
    p.end();
    m_beneath = blurred(picture);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Everything under the topmost open layer is blurred: the window's content, and any layer below
// it. The window's children are kept in stacking order, the topmost last. A child that carries an
// effect of its own keeps it.
void ModalLayer::updateBackgroundBlur() {
    const QObjectList& children = parentWidget()->children();
    // Stays -1 when no layer shows, so every "modalBlur" effect is removed below.
    qsizetype top = -1;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (auto* layer = qobject_cast<ModalLayer*>(children[i]); layer && layer->isVisible())
            top = i;
    for (qsizetype i = 0; i < children.size(); ++i) {
        auto* child = qobject_cast<QWidget*>(children[i]);
        if (!child || child->isWindow())
            continue;
        QGraphicsEffect* effect = child->graphicsEffect();
        const bool ours = effect && effect->objectName() == QLatin1String("modalBlur");
        // Only children without an effect get one, and only effects tagged "modalBlur" are
        // removed, so a child's own effect survives; the top layer itself (i == top) stays sharp.
        if (i < top && !effect) {
            auto* blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(kBlurRadius);
            blur->setObjectName(QStringLiteral("modalBlur"));
            child->setGraphicsEffect(blur);
        } else if (i >= top && ours) {
            child->setGraphicsEffect(nullptr);
        }
    }
}

}  // namespace tarmelo
