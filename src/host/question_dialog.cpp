/*
 * Builds a modal question on the window's modal layer with one button per answer: the question as
 * a heading, an optional detail line under it, and a right-aligned row of buttons. Any button
 * first hides the dialog, then emits answeredWith with that button's position in `answers`, so
 * owners tell the answers apart by index.
 */
#include "host/question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

QuestionDialog::QuestionDialog(QWidget* window, const QString& question, const QStringList& answers)
    : ModalLayer(window), m_question(new QLabel(question)), m_detail(new QLabel) {
    setDismissible(false);
    panel()->setMinimumWidth(320);
    panel()->setMaximumWidth(420);

    m_question->setObjectName(QStringLiteral("dialogHeading"));
    m_question->setWordWrap(true);
    m_detail->setWordWrap(true);
    // Stays hidden until setDetail gives it non-empty text, so an empty detail takes no room in
    // the column.
    m_detail->hide();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        auto* button = new QPushButton(answers[i]);
        // Only the last answer is primary. With {"放弃", "恢复"}, index 1 gets the primary style and
        // becomes the default button. An empty list makes no buttons at all.
        const bool primary = i == answers.size() - 1;
        button->setObjectName(primary ? QStringLiteral("primaryButton") : QStringLiteral("ghostButton"));
        button->setDefault(primary);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
        m_buttons.append(button);
        // `i` is captured by value, so each button reports its own position.
        connect(button, &QPushButton::clicked, this, [this, i] {
            hide();
            Q_EMIT answeredWith(int(i));
        });
    }
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(m_question);
    column->addWidget(m_detail);
    column->addSpacing(8);
    column->addLayout(buttons);
}

QString QuestionDialog::question() const { return m_question->text(); }

void QuestionDialog::setDetail(const QString& text) {
    m_detail->setText(text);
    m_detail->setVisible(!text.isEmpty());
}

QString QuestionDialog::detail() const { return m_detail->text(); }

// This is an exact, linear text match that returns the first button found, or nullptr when no
// button carries that text.
QPushButton* QuestionDialog::button(const QString& text) const {
    for (QPushButton* button : m_buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace tarmelo
