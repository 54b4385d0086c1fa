#pragma once

#include "host/question_dialog.h"

#include <QDateTime>

#include <optional>

namespace tarmelo {

// "恢复上次未保存的工作？": "恢复" or "放弃", nothing else; dropping work takes a decision.
class RecoveryDialog : public QuestionDialog {
    Q_OBJECT
public:
    // Without a question, it asks the plain one.
    explicit RecoveryDialog(QWidget* window, const QString& question = QString());

    // "恢复上次未保存的工作？（3 张图片，12 月 15 日 17:20）": what would come back and from when;
    // the parts not known are left out.
    static QString questionFor(std::optional<int> images, const QDateTime& saved,
                               const QDate& today = QDate::currentDate());

    QPushButton* restoreButton() const { return button(1); }
    QPushButton* discardButton() const { return button(0); }

Q_SIGNALS:
    void answered(bool restore);
};

}  // namespace tarmelo
