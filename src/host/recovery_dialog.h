#pragma once

#include "host/question_dialog.h"

namespace tarmelo {

// "恢复上次未保存的工作？": "恢复" or "放弃", nothing else; dropping work takes a decision.
class RecoveryDialog : public QuestionDialog {
    Q_OBJECT
public:
    explicit RecoveryDialog(QWidget* window);

    QPushButton* restoreButton() const { return button(1); }
    QPushButton* discardButton() const { return button(0); }

Q_SIGNALS:
    void answered(bool restore);
};

}  // namespace tarmelo
