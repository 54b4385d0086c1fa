/*
 * Sends wheel turns away from unfocused drop-downs, spin boxes and sliders (scroll bars excepted)
 * to the nearest enclosing scroll area. When each such control is polished, a wheel-focus policy
 * is lowered to strong focus.
 */
#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace tarmelo {

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || (event->type() != QEvent::Wheel && event->type() != QEvent::Polish))
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (!(qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control)
              || (qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QScrollBar*>(control))))
            return false;
        if (event->type() == QEvent::Polish) {
            // A turn of the wheel would hand these the focus before anyone sees it; only a click
            // or Tab does.
            if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (control->hasFocus())
            return false;
        // The same event goes to the viewport of the nearest scroll area above. Returning true
        // keeps the control from changing. With no scroll area above, the control takes the turn
        // as usual.
        for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QApplication::sendEvent(area->viewport(), event);
                return true;
            }
        return false;
    }
};

}  // namespace

void installWheelGuard(QApplication& app) {
    // A property on the application marks the filter as installed, so a second call adds no second
    // filter. The filter is a child of the application and lives as long as it does.
    static const char* const kInstalled = "tarmeloWheelGuard";
    if (app.property(kInstalled).toBool())
        return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new WheelGuard(&app));
}

}  // namespace tarmelo
