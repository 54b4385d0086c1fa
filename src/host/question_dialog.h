#pragma once

#include "ui/modal_layer.h"

#include <QList>

class QLabel;
class QPushButton;

namespace tarmelo {

// A question on the window's own modal layer that takes an answer: a click beside it or Escape
// does not count, since each answer decides what happens to work. The last button is the
// default one.
class QuestionDialog : public ModalLayer {
    Q_OBJECT
public:
    QuestionDialog(QWidget* window, const QString& question, const QStringList& answers);

    QString question() const;
    // A smaller line under the question; hidden while empty.
    void setDetail(const QString& text);
    QString detail() const;
    QPushButton* button(int answer) const { return m_buttons.value(answer); }
    QPushButton* button(const QString& text) const;

Q_SIGNALS:
    // The index of the button pressed; the dialog has hidden itself.
    void answeredWith(int answer);

private:
    QLabel* m_question;
    QLabel* m_detail;
    QList<QPushButton*> m_buttons;
};

}  // namespace tarmelo
