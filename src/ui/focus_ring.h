#pragma once

#include <QPointer>
#include <QWidget>

class QApplication;

namespace tarmelo {

// The ring of brand red at 30 %, 2 px wide, around the control that has the keyboard focus: a
// text field whatever brought the focus, any other control (buttons, tool buttons, switches,
// sliders, drop-downs, lists) when the keyboard brought it, so a click leaves no ring behind but
// every Tab stop shows where it is. A style sheet can only paint inside a widget, so one ring of
// the whole application follows the focus: it is laid over the focused control from the nearest
// box round it with room for the ring, covering the control and the 2 px around it, and paints
// only the ring. It passes every pointer event through.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 2;

    // Makes the ring follow the focus in the whole application; later calls do nothing.
    static void install(QApplication& app);

    // The field the ring surrounds now, if any.
    QWidget* field() const { return m_field; }
    // Whether `widget` is a text field that shows the ring when it has the focus.
    static bool wantsRing(const QWidget* widget);
    // Whether `widget` shows the ring when it got the focus for `reason`.
    static bool showsRing(const QWidget* widget, Qt::FocusReason reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* focused, Qt::FocusReason reason);
    void place();
    static QWidget* hostFor(QWidget* field);

    QPointer<QWidget> m_field;
    QList<QPointer<QWidget>> m_chain;  // the field and the boxes round it, up to the ring's parent
    qreal m_radius = 12;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
};

}  // namespace tarmelo
