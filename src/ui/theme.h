#pragma once

class QApplication;

namespace tarmelo {

// The dark theme: a dark palette for every widget (Qt's own dialogs included, so the save and
// open dialogs stay readable) and the style sheet of the main window's controls.
void applyTheme(QApplication& app);

}  // namespace tarmelo
