#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tarmelo {

// The rounded dark pill at the top centre of the editor area: a spinner and the status text.
// Pointer input passes through it, except while it offers "取消" for the work it reports.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // The widest the pill may grow; a longer text wraps onto further lines.
    void setMaximumPillWidth(int width);
    // Shows or hides the "取消" button at the pill's right end.
    void setCancelable(bool cancelable);
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fitText();

    QLabel* m_label;
    QPushButton* m_cancel;
    int m_maxWidth = QWIDGETSIZE_MAX;
    int m_angle = 0;
    int m_timer = 0;
};

}  // namespace tarmelo
