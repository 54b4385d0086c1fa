/*
 * Builds the shared panel pieces by making widgets and layouts and giving them object names, so
 * the theme's stylesheet gives them their looks; none of these helpers connects any signal.
 */
#include "ui/panels/panel_fields.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

QLabel* fieldCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The theme sets its case and letter spacing.
    label->setObjectName(QStringLiteral("caption"));
    return label;
}

QWidget* captioned(const QString& caption, QWidget* control) {
    // The box starts without a parent, and adding the control to its layout reparents the control
    // into the box; the box stays parentless until the caller places it.
    QWidget* box = captionBox(caption, nullptr);
    box->layout()->addWidget(control);
    return box;
}

QWidget* captionBox(const QString& caption, QWidget* parent, const QString& captionName) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* label = fieldCaption(caption, box);
    // The label's name is replaced by captionName, which defaults to the same caption name that
    // fieldCaption sets.
    label->setObjectName(captionName);
    column->addWidget(label);
    return box;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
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

QFrame* segmentBar(const QList<QPushButton*>& buttons, QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("segmentBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (QPushButton* button : buttons)
        row->addWidget(button, 1);
    return bar;
}

}  // namespace tarmelo
