#include "ui/focus_ring.h"

#include "ui/palette.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace tarmelo {

namespace {

constexpr qreal kRingAlpha = 0.3;

// The reason of the latest focus change: QApplication::focusChanged does not carry it, and the
// focus-in event that does arrives just before it.
Qt::FocusReason lastReason = Qt::OtherFocusReason;

class FocusReasonWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            lastReason = static_cast<QFocusEvent*>(event)->reason();
        return false;
    }
};

bool byKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

FocusRing::FocusRing() {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FocusRing::install(QApplication& app) {
    static const char* const kInstalled = "tarmeloFocusRing";
    if (app.property(kInstalled).toBool())
        return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new FocusReasonWatch(&app));
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget*, QWidget* now) {
        // The ring lives beside the control it surrounds and goes with that control's parent.
        static QPointer<FocusRing> ring;
        const Qt::FocusReason reason = lastReason;
        lastReason = Qt::OtherFocusReason;
        if (!ring) {
            if (!showsRing(now, reason))
                return;
            ring = new FocusRing;
        }
        ring->follow(now, reason);
    });
}

bool FocusRing::wantsRing(const QWidget* widget) {
    if (!widget || !widget->parentWidget() || !widget->isEnabled())
        return false;
    // The line edits inside spin and combo boxes belong to those boxes.
    if (qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
               && !qobject_cast<const QComboBox*>(widget->parentWidget()) && !widget->window()->inherits("QMenu") &&
               [widget] {
                   // An editor inside a list is framed by its row, and the list would cut a ring off.
                   for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
                       if (qobject_cast<const QAbstractItemView*>(w))
                           return false;
                   return true;
               }();
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
           || qobject_cast<const QTextEdit*>(widget);
}

bool FocusRing::showsRing(const QWidget* widget, Qt::FocusReason reason) {
    if (wantsRing(widget))
        return true;
    if (!byKeyboard(reason) || !widget || !widget->parentWidget() || !widget->isEnabled())
        return false;
    // The line edits inside spin and combo boxes belong to those boxes, whose own ring shows.
    if (qobject_cast<const QLineEdit*>(widget))
        return false;
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->window()->inherits("QMenu");
}

// The widget the ring is drawn on: the nearest one round the field with room for the ring, so
// a tight box round the field does not cut it off, but no further than the content of a scroll
// area, so a ring scrolls with its field and stays inside the area's view.
QWidget* FocusRing::hostFor(QWidget* field) {
    QWidget* host = field->parentWidget();
    while (host->parentWidget() && !host->isWindow()) {
        const QRect around =
            QRect(field->mapTo(host, QPoint(0, 0)), field->size()).adjusted(-kWidth, -kWidth, kWidth, kWidth);
        if (host->rect().contains(around))
            break;
        QWidget* above = host->parentWidget();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above->parentWidget()); area && area->viewport() == above)
            break;
        host = above;
    }
    return host;
}

void FocusRing::follow(QWidget* focused, Qt::FocusReason reason) {
    for (const QPointer<QWidget>& w : std::as_const(m_chain))
        if (w)
            w->removeEventFilter(this);
    m_chain.clear();
    m_reason = reason;
    m_field = showsRing(focused, reason) ? focused : nullptr;
    if (!m_field) {
        // The ring stays where it is, hidden: its parent may be on its way out.
        hide();
        return;
    }
    // The colour fields are the theme's smaller boxes; small buttons have smaller corners.
    m_radius = m_field->objectName() == QLatin1String("colorText")
                   ? 8
                   : std::min<qreal>(12, std::min(m_field->width(), m_field->height()) / 3.0);
    QWidget* host = hostFor(m_field);
    if (parentWidget() != host)
        setParent(host);
    // The field and every box between it and the host: a move of any of them moves the field.
    for (QWidget* w = m_field; w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain << w;
    }
    place();
}

void FocusRing::place() {
    if (!m_field || !m_field->isVisibleTo(parentWidget()) || !parentWidget()) {
        hide();
        return;
    }
    const QRect field(m_field->mapTo(parentWidget(), QPoint(0, 0)), m_field->size());
    setGeometry(field.adjusted(-kWidth, -kWidth, kWidth, kWidth));
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    const auto inChain = [&] {
        return std::any_of(m_chain.cbegin(), m_chain.cend(), [&](const QPointer<QWidget>& w) { return w == watched; });
    };
    if (m_field && inChain()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        case QEvent::ParentChange:
        case QEvent::EnabledChange:
            follow(m_field->hasFocus() ? m_field.data() : nullptr, m_reason);
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect();
    QPainterPath ring;
    ring.addRoundedRect(outer, m_radius + kWidth, m_radius + kWidth);
    ring.addRoundedRect(outer.adjusted(kWidth, kWidth, -kWidth, -kWidth), m_radius, m_radius);
    painter.fillPath(ring, palette::withAlpha(palette::brand, kRingAlpha));
}

}  // namespace tarmelo
