#pragma once

#include "ui/modal_layer.h"

class QLabel;
class QPushButton;

namespace tarmelo {

// A message the user must see (a failed save, a file that could not be read), on the window's
// own modal layer instead of the system's message box. It deletes itself once closed.
class AlertDialog : public ModalLayer {
    Q_OBJECT
public:
    AlertDialog(QWidget* window, const QString& text);

    QString text() const;
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_text;
    QPushButton* m_ok;
};

}  // namespace tarmelo
