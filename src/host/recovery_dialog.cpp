#include "host/recovery_dialog.h"

#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

RecoveryDialog::RecoveryDialog(QWidget* window)
    : ModalLayer(window), m_question(new QLabel(QStringLiteral("恢复上次未保存的工作？"))),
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
