/*
 * Lays out a wrapped, selectable message above a single default button on the modal layer's panel.
 * Both the button and a dismissal of the layer call close, and WA_DeleteOnClose then deletes the
 * dialog, so a caller must not use its pointer after it closes.
 */
#include "ui/alert_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

AlertDialog::AlertDialog(QWidget* window, const QString& text)
    : ModalLayer(window), m_text(new QLabel(text)), m_ok(new QPushButton(QStringLiteral("知道了"))) {
    setObjectName(QStringLiteral("alertDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The panel is between 320 and 440 px wide, and longer text wraps within that width.
    panel()->setMinimumWidth(320);
    panel()->setMaximumWidth(440);

    m_text->setObjectName(QStringLiteral("dialogHeading"));
    m_text->setWordWrap(true);
    // The system's detail may be worth copying into a question to someone.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ok->setObjectName(QStringLiteral("primaryButton"));
    m_ok->setDefault(true);
    m_ok->setCursor(Qt::PointingHandCursor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(20);
    column->addWidget(m_text);
    column->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    // Dismissing the layer goes through close as well, so the dialog is deleted either way.
    connect(this, &ModalLayer::dismissed, this, &QWidget::close);
}

QString AlertDialog::text() const { return m_text->text(); }

}  // namespace tarmelo
