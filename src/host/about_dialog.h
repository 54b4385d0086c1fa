#pragma once

#include <QWidget>

class QToolButton;

namespace tarmelo {

// "关于": a panel over a dimmed backdrop covering the whole window. A click on the backdrop
// or the cross closes it; clicks inside the panel do not.
class AboutDialog : public QWidget {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);

    QWidget* panel() const { return m_panel; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_panel;
    QToolButton* m_close;
};

}  // namespace tarmelo
