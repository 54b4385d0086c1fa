#include "workspace/theme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

namespace tarmelo {

void applyTheme(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    const QColor ink900(0x0b, 0x0f, 0x17), ink800(0x11, 0x17, 0x26), highlight(0x1a, 0x22, 0x34);
    const QColor text(0xe6, 0xe9, 0xef), caption(0x94, 0xa3, 0xb8), brand(0xe1, 0x1d, 0x2a);
    QPalette palette;
    palette.setColor(QPalette::Window, ink800);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, ink900);
    palette.setColor(QPalette::AlternateBase, highlight);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, highlight);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, brand);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, ink800);
    palette.setColor(QPalette::ToolTipText, QColor(0xe2, 0xe8, 0xf0));
    palette.setColor(QPalette::PlaceholderText, QColor(0x64, 0x74, 0x8b));
    palette.setColor(QPalette::Link, QColor(0xff, 0x4d, 0x5b));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x47, 0x55, 0x69));
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    palette.setColor(QPalette::Mid, caption);
    QApplication::setPalette(palette);

    QFile sheet(QStringLiteral(":/assets/theme.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

}  // namespace tarmelo
