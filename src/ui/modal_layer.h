#pragma once

#include <QPixmap>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tarmelo {

// A modal layer over the whole of its window: black at 60 % over what lies behind it, which is
// blurred while the layer shows, with one panel in its centre. Every dialog of the program (about,
// logo picker, update offer) is one of these, so they look and behave alike.
//
// The layer follows its window's size by itself. A click on the backdrop, or Escape, closes it
// unless `setDismissible(false)` (a forced update offers no way out).
//
// While it shows, the layer paints a picture of the blurred window taken when it opened (and
// again after the window is resized), so it is opaque: nothing beneath it is painted again, and
// a dialog that scrolls or animates never pays for the blur.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // `window` is the top-level widget to cover; the layer becomes its child and starts hidden.
    explicit ModalLayer(QWidget* window);

    // The centred panel, styled as "dialogPanel"; put the dialog's content into it.
    QWidget* panel() const { return m_panel; }

    // The row a titled dialog starts with: its title and a close button, which the dialog
    // connects ("dialogHead", "dialogHeading" and "dialogClose" in the theme).
    struct Head {
        QWidget* row;
        QToolButton* close;
    };
    static Head makeHead(const QString& title);

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    // Covers the window, above every other child, and shows.
    void open();

Q_SIGNALS:
    // The user closed the layer by the backdrop or Escape (not emitted by `hide()` from code).
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();
    void updateBackgroundBlur();
    void takePictureOfWindow();

    QWidget* m_panel;
    QPixmap m_beneath;  // the window under the layer, blurred, at the layer's size
    bool m_dismissible = true;
};

}  // namespace tarmelo
