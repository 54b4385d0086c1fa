#pragma once

#include "ui/modal_layer.h"

#include <QDateTime>

#include <optional>

class QLabel;
class QPushButton;

namespace tarmelo {

// "恢复上次未保存的工作？" on the window's own modal layer. It takes an answer: a click beside
// it or Escape would otherwise throw work away without the user deciding so.
class RecoveryDialog : public ModalLayer {
    Q_OBJECT
public:
    // Without a question, it asks the plain one.
    explicit RecoveryDialog(QWidget* window, const QString& question = QString());

    // "恢复上次未保存的工作？（3 张图片，12 月 15 日 17:20）": what would come back and from when;
    // the parts not known are left out.
    static QString questionFor(std::optional<int> images, const QDateTime& saved,
                               const QDate& today = QDate::currentDate());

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
