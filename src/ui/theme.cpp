/*
 * Applies the application-wide dark look. It sets the Fusion style if available, a dark palette
 * that also covers disabled text, and the style sheet from the bundled resource. It then installs
 * the button, focus-ring and wheel helpers, plus a filter that restyles field labels when they are
 * polished. An application property makes sure the label filter is installed once, even if
 * applyTheme runs again.
 */
#include "ui/theme.h"

#include "ui/button_feel.h"
#include "ui/focus_ring.h"
#include "ui/palette.h"
#include "ui/wheel_guard.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>

namespace tarmelo {

namespace {

// Field labels (named "caption" by the panels, "smallCaption" in framed boxes) are set in upper case with letters 0.025
// em apart, which style sheets cannot say; the sheet's size, weight and colour still apply over this.
class FieldLabelLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts only on Polish, which a widget receives when it is polished, before it is first
        // shown.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        static const QStringList kFieldLabels = {QStringLiteral("caption"), QStringLiteral("smallCaption"),
                                                 QStringLiteral("fieldLabel")};
        if (!label || !kFieldLabels.contains(label->objectName()))
            return false;
        QFont font = label->font();
        font.setCapitalization(QFont::AllUppercase);
        // The spacing is absolute pixels, derived from the resolved pixel size: a 12 px font gives
        // 0.3 px between letters.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.025 * QFontInfo(font).pixelSize());
        label->setFont(font);
        // Returning false lets the label go on to its normal Polish handling.
        return false;
    }
};

}  // namespace

void applyTheme(QApplication& app) {
    // If Fusion cannot be created, the current style stays.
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
    // Disabled text in all three text roles shares the separator colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, palette::separator);
    colours.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    colours.setColor(QPalette::Mid, palette::caption);
    QApplication::setPalette(colours);

    QFile sheet(QStringLiteral(":/assets/theme.qss"));
    // If the resource cannot be opened, no sheet is set and only the palette applies.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    ButtonFeel::install(app);
    FocusRing::install(app);
    installWheelGuard(app);
    static const char* const kLabelLook = "tarmeloFieldLabelLook";
    // The flag keeps a second call from stacking another label filter on the application.
    if (!app.property(kLabelLook).toBool()) {
        app.setProperty(kLabelLook, true);
        app.installEventFilter(new FieldLabelLook(&app));
    }
}

}  // namespace tarmelo
