#include "host/recovery_dialog.h"

#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

QString RecoveryDialog::questionFor(std::optional<int> images, const QDateTime& saved, const QDate& today) {
    QStringList details;
    if (images && *images > 0)
        details << QStringLiteral("%1 张图片").arg(*images);
    if (saved.isValid()) {
        const QDate day = saved.date();
        QString when = QStringLiteral("%1 月 %2 日 %3")
                           .arg(day.month())
                           .arg(day.day())
                           .arg(saved.toString(QStringLiteral("HH:mm")));
        if (day.year() != today.year())
            when.prepend(QStringLiteral("%1 年 ").arg(day.year()));
        details << when;
    }
    QString question = QStringLiteral("恢复上次未保存的工作？");
    if (!details.isEmpty())
        question += QStringLiteral("（") + details.join(QStringLiteral("，")) + QStringLiteral("）");
    return question;
}

RecoveryDialog::RecoveryDialog(QWidget* window, const QString& question)
    : ModalLayer(window), m_question(new QLabel(question.isEmpty() ? questionFor(std::nullopt, {}) : question)),
      m_restore(new QPushButton(QStringLiteral("恢复"))), m_discard(new QPushButton(QStringLiteral("放弃"))) {
    setObjectName(QStringLiteral("recoveryQuestion"));
    setDismissible(false);
    panel()->setMinimumWidth(320);
    panel()->setMaximumWidth(384);

    m_question->setObjectName(QStringLiteral("dialogHeading"));
    m_question->setWordWrap(true);
    m_restore->setObjectName(QStringLiteral("primaryButton"));
    m_discard->setObjectName(QStringLiteral("ghostButton"));
    m_restore->setDefault(true);
    m_restore->setCursor(Qt::PointingHandCursor);
    m_discard->setCursor(Qt::PointingHandCursor);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_discard);
    buttons->addWidget(m_restore);
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(20);
    column->addWidget(m_question);
    column->addLayout(buttons);

    const auto answer = [this](bool restore) {
        hide();
        Q_EMIT answered(restore);
    };
    connect(m_restore, &QPushButton::clicked, this, [answer] { answer(true); });
    connect(m_discard, &QPushButton::clicked, this, [answer] { answer(false); });
}

QString RecoveryDialog::question() const { return m_question->text(); }

}  // namespace tarmelo
