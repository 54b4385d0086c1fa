#include "ui/panels/color_pair.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tarmelo {

ColorPair::ColorPair(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_swatch = new QPushButton;
    m_swatch->setObjectName(QStringLiteral("colorSwatch"));
    m_swatch->setFixedSize(32, 32);
    m_swatch->setCursor(Qt::PointingHandCursor);
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("colorText"));
    m_text->setMinimumWidth(60);
    row->addWidget(m_swatch);
    row->addWidget(m_text, 1);

    connect(m_swatch, &QPushButton::clicked, this, &ColorPair::openPicker);
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& text) {
        paintSwatch(text);
        Q_EMIT colorEdited(text);
    });
}

void ColorPair::setColor(const QString& color) {
    // Rewriting an equal text would move the cursor of someone typing in the field.
    if (m_text->text() != color)
        m_text->setText(color);
    paintSwatch(color);
}

void ColorPair::openPicker() {
    // Window-modal and not blocking, so the rest of the program keeps running while it is open.
    auto* dialog = new QColorDialog(QColor::fromString(m_text->text()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog takes the program's dark palette and style sheet; the system's would not.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QStringLiteral("选择颜色"));
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
        const QString color = chosen.name(QColor::HexRgb).toLower();
        setColor(color);
        Q_EMIT colorEdited(color);
    });
    dialog->open();
}

void ColorPair::paintSwatch(const QString& color) {
    const QColor c = QColor::fromString(color);
    m_swatch->setStyleSheet(
        QStringLiteral("#colorSwatch { background: %1; border: 1px solid rgba(255,255,255,0.15); border-radius: 8px; }")
            .arg(c.isValid() ? c.name() : QStringLiteral("transparent")));
}

}  // namespace tarmelo
