/*
 * Gives the whole application its dark look in a fixed order. First comes the Fusion style when it
 * can be created, then a palette built from the shared colour constants with its own disabled
 * colours. The bundled style sheet is applied next, and the button feel is installed last.
 */
#include "workspace/theme.h"

#include "workspace/button_feel.h"
#include "workspace/palette.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

namespace tarmelo {

void applyTheme(QApplication& app) {
    // If the style cannot be created, the platform style stays and the palette is still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QPalette colours;
    colours.setColor(QPalette::Window, palette::ink800);
    colours.setColor(QPalette::WindowText, palette::text);
    colours.setColor(QPalette::Base, palette::ink900);
    colours.setColor(QPalette::AlternateBase, palette::highlight);
    colours.setColor(QPalette::Text, palette::text);
    colours.setColor(QPalette::Button, palette::highlight);
    colours.setColor(QPalette::ButtonText, palette::text);
    colours.setColor(QPalette::BrightText, Qt::white);
    colours.setColor(QPalette::Highlight, palette::brand);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::ToolTipBase, palette::ink800);
    colours.setColor(QPalette::ToolTipText, palette::heading);
    colours.setColor(QPalette::PlaceholderText, palette::hint);
    colours.setColor(QPalette::Link, palette::brandLight);
    // setColor without a group sets every group, so these disabled overrides must come after the
    // general colours above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, palette::separator);
    colours.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    colours.setColor(QPalette::Mid, palette::caption);
    QApplication::setPalette(colours);

    QFile sheet(QStringLiteral(":/assets/theme.qss"));
    // A missing or unreadable resource is skipped silently, leaving only the palette.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    ButtonFeel::install(app);
}

}  // namespace tarmelo
