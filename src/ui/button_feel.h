#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QApplication;

namespace tarmelo {

// One watcher for every button of the application, so no button needs code of its own:
// - the theme's buttons (by object name: primaryButton, ghostButton, toolButton, dialogClose,
//   windowButton, closeButton) get a ButtonEffect, which draws their fill, glow, press and fade;
//   while disabled their icon keeps its normal picture, since the effect's fade is the only dimming;
// - a disabled button shows the not-allowed pointer and swallows presses, so nothing beneath it
//   (the header's window drag, a clickable area) takes them instead.
class ButtonFeel : public QObject {
    Q_OBJECT
public:
    // Installs the one watcher on the application; later calls do nothing.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void showForbidden(QAbstractButton* button);
    void releasePointer();

    // The disabled button whose not-allowed pointer is showing.
    QPointer<QAbstractButton> m_forbiddenOver;
};

}  // namespace tarmelo
