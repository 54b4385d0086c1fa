#pragma once

#include <QWidget>

class QToolButton;

namespace tarmelo {

class HostWindow;

// Minimise, maximise/restore and close at the right end of the header.
class WindowControls : public QWidget {
    Q_OBJECT
public:
    explicit WindowControls(HostWindow& window, QWidget* parent = nullptr);

    QToolButton* maximizeButton() const { return m_maximize; }
    QToolButton* closeButton() const { return m_close; }

private:
    void showMaximized(bool maximized);

    HostWindow& m_window;
    QToolButton* m_minimize;
    QToolButton* m_maximize;
    QToolButton* m_close;
};

}  // namespace tarmelo
