/*
 * Composes the recovery question from whatever is known about the saved work, and wraps
 * QuestionDialog with two fixed answers whose index becomes a restore flag.
 */
#include "host/recovery_dialog.h"

#include <QStringList>

namespace tarmelo {

QString RecoveryDialog::questionFor(std::optional<int> images, const QDateTime& saved, const QDate& today) {
    QStringList details;
    // A count that is unknown or zero is left out.
    if (images && *images > 0)
        details << QStringLiteral("%1 张图片").arg(*images);
    if (saved.isValid()) {
        const QDate day = saved.date();
        QString when = QStringLiteral("%1 月 %2 日 %3")
                           .arg(day.month())
                           .arg(day.day())
                           .arg(saved.toString(QStringLiteral("HH:mm")));
        // The year appears only when it differs from today's year.
        if (day.year() != today.year())
            when.prepend(QStringLiteral("%1 年 ").arg(day.year()));
        details << when;
    }
    QString question = QStringLiteral("恢复上次未保存的工作？");
    if (!details.isEmpty())
        question += QStringLiteral("（") + details.join(QStringLiteral("，")) + QStringLiteral("）");
    return question;
}

// An empty question falls back to questionFor with nothing known, which yields the bare question
// without parentheses.
RecoveryDialog::RecoveryDialog(QWidget* window, const QString& question)
    : QuestionDialog(window, question.isEmpty() ? questionFor(std::nullopt, {}) : question,
                     {QStringLiteral("放弃"), QStringLiteral("恢复")}) {
    setObjectName(QStringLiteral("recoveryQuestion"));
    // Index 1 is "恢复", so answer 1 means restore and 0 means discard.
    connect(this, &QuestionDialog::answeredWith, this, [this](int answer) { Q_EMIT answered(answer == 1); });
}

}  // namespace tarmelo
