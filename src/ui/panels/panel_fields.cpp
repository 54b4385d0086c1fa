#include "ui/panels/panel_fields.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

QLabel* fieldCaption(const QString& text) {
    auto* label = new QLabel(text);
    // The theme sets its case and letter spacing.
    label->setObjectName(QStringLiteral("caption"));
    return label;
}

QWidget* captioned(const QString& caption, QWidget* control) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldCaption(caption));
    column->addWidget(control);
    return box;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

QPushButton* segmentButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("segmentButton"));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* segmentBar(const QList<QPushButton*>& buttons) {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("segmentBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (QPushButton* button : buttons)
        row->addWidget(button, 1);
    return bar;
}

}  // namespace tarmelo
