#pragma once

#include "ui/modal_layer.h"

class QLabel;
class QPushButton;

namespace tarmelo {

// "恢复上次未保存的工作？" on the window's own modal layer. It takes an answer: a click beside
// it or Escape would otherwise throw work away without the user deciding so.
class RecoveryDialog : public ModalLayer {
    Q_OBJECT
public:
    explicit RecoveryDialog(QWidget* window);

    QString question() const;
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* discardButton() const { return m_discard; }

Q_SIGNALS:
    void answered(bool restore);

private:
    QLabel* m_question;
    QPushButton* m_restore;
    QPushButton* m_discard;
};

}  // namespace tarmelo
