#include "host/recovery_dialog.h"

namespace tarmelo {

RecoveryDialog::RecoveryDialog(QWidget* window)
    : QuestionDialog(window, QStringLiteral("恢复上次未保存的工作？"),
                     {QStringLiteral("放弃"), QStringLiteral("恢复")}) {
    setObjectName(QStringLiteral("recoveryQuestion"));
    connect(this, &QuestionDialog::answeredWith, this, [this](int answer) { Q_EMIT answered(answer == 1); });
}

}  // namespace tarmelo
