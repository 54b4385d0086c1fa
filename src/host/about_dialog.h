#pragma once

#include "ui/modal_layer.h"

class QLabel;
class QToolButton;

namespace tarmelo {

// "关于": the program's name and version on a modal layer; the cross closes it too.
class AboutDialog : public ModalLayer {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* window);

    QToolButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* m_close = nullptr;
    QLabel* m_icon = nullptr;
};

}  // namespace tarmelo
