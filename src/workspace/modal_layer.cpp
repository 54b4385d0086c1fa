/*
 * Draws a dimming overlay across its parent window, with a centred panel for dialog content. It
 * closes on Escape or on a click outside that panel, unless dismissal is turned off. It watches
 * the window's resizes so it keeps covering the window. Whenever a layer is shown or hidden, it
 * scans the window's children again and blurs every widget stacked below the topmost visible
 * layer. It removes only the blur effects it added itself.
 */
#include "workspace/modal_layer.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tarmelo {

// Requires a non-null window. The window becomes the parent, and its events are filtered so that a
// resize reaches eventFilter. The layer stays hidden until open().
ModalLayer::ModalLayer(QWidget* window) : QWidget(window), m_panel(new QWidget(this)) {
    setObjectName(QStringLiteral("modalLayer"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_panel, 0, Qt::AlignCenter);
    window->installEventFilter(this);
    hide();
}

void ModalLayer::open() {
    setGeometry(parentWidget()->rect());
    // Raising makes this layer the window's last child, which updateBackgroundBlur reads as
    // topmost. The focus lets Escape reach keyPressEvent.
    raise();
    show();
    updateBackgroundBlur();
    setFocus(Qt::PopupFocusReason);
}

void ModalLayer::dismiss() {
    if (!m_dismissible)
        return;
    hide();
    Q_EMIT dismissed();
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at alpha 153 of 255 dims everything below by 60 %.
    p.fillRect(rect(), QColor(0, 0, 0, 153));
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

void ModalLayer::showEvent(QShowEvent*) { updateBackgroundBlur(); }

void ModalLayer::hideEvent(QHideEvent*) { updateBackgroundBlur(); }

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
    // Example: children content, layer A (shown) and layer B (shown) give top = 2, so content and
    // A gain a blur and B loses any blur this code gave it. With no layer shown, top stays -1, so
    // every blur this code added is removed.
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
        if (i < top && !effect) {
            auto* blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(4);
            blur->setObjectName(QStringLiteral("modalBlur"));
            child->setGraphicsEffect(blur);
        } else if (i >= top && ours) {
            child->setGraphicsEffect(nullptr);
        }
    }
}

}  // namespace tarmelo
