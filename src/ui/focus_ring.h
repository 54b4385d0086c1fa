#pragma once

#include <QPointer>
#include <QWidget>

class QApplication;

namespace tarmelo {

// The ring of brand red at 30 %, 2 px wide, around the text field that has the keyboard focus. A
// style sheet can only paint inside a widget, so one ring of the whole application follows the
// focus: it is laid over the focused field from the nearest box round it with room for the ring,
// covering the field and the 2 px around it, and paints only the ring. It passes every pointer
// event through.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* focused);
    void place();
    static QWidget* hostFor(QWidget* field);

    QPointer<QWidget> m_field;
    QList<QPointer<QWidget>> m_chain;  // the field and the boxes round it, up to the ring's parent
    qreal m_radius = 12;
};

}  // namespace tarmelo
