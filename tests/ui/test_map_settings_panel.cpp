// The map settings panel inside the real main view: every control shows the effective settings
// and sends its edits through the controller.
#include "render/font_list.h"
#include "render/map_export.h"
#include "render/map_measures.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/main_view.h"
#include "ui/panels/color_pair.h"
#include "ui/panels/font_select.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/logo_picker_button.h"
#include "ui/panels/logo_picker_dialog.h"
#include "ui/panels/logo_picker_model.h"
#include "ui/panels/logo_thumbnails.h"
#include "ui/panels/map_settings_panel.h"
#include "ui/panels/switch_row.h"
#include "ui/theme.h"
#include "workspace/font_options.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace tarmelo;

namespace {

// Maps a setting name, which is also the object name of its control in the panel, to that string
// field of the settings, so data-driven rows can read back whichever field they edited.
QString textSetting(const MapSettings& s, const QString& name) {
    if (name == QLatin1String("activityName"))
        return s.activityName;
    if (name == QLatin1String("logoText"))
        return s.logoText;
    if (name == QLatin1String("routeLabel"))
        return s.routeLabel;
    if (name == QLatin1String("slotPrefix"))
        return s.slotPrefix;
    if (name == QLatin1String("titleColor"))
        return s.titleColor;
    if (name == QLatin1String("routeColor"))
        return s.routeColor;
    if (name == QLatin1String("logoStrokeColor"))
        return s.logoStrokeColor;
    if (name == QLatin1String("headerColor"))
        return s.headerColor;
    if (name == QLatin1String("headerColorEnd"))
        return s.headerColorEnd;
    if (name == QLatin1String("fillColor"))
        return s.fillColor;
    if (name == QLatin1String("labelColor"))
        return s.labelColor;
    if (name == QLatin1String("labelStrokeColor"))
        return s.labelStrokeColor;
    if (name == QLatin1String("titleFontFamily"))
        return s.titleFontFamily;
    if (name == QLatin1String("routeFontFamily"))
        return s.routeFontFamily;
    if (name == QLatin1String("fontFamily"))
        return s.fontFamily;
    // An unknown name aborts the whole test run at once, so a misspelt row name cannot pass by
    // comparing against some unrelated field.
    qFatal("no text setting %s", qPrintable(name));
}

// Same lookup for the numeric settings the slider rows check; it also aborts on an unknown name.
double numberSetting(const MapSettings& s, const QString& name) {
    if (name == QLatin1String("fillOpacity"))
        return s.fillOpacity;
    if (name == QLatin1String("strokeWidth"))
        return s.strokeWidth;
    if (name == QLatin1String("labelSize"))
        return s.labelSize;
    if (name == QLatin1String("labelStrokeWidth"))
        return s.labelStrokeWidth;
    qFatal("no number setting %s", qPrintable(name));
}

// Replaces a field's whole text by typing over it, as a user does.
void retype(QLineEdit* field, const QString& text) {
    // Focus goes first so the key events that follow reach this field, as they would from a user's
    // keyboard.
    field->setFocus();
    // Selecting everything makes the first typed character replace the old text instead of adding
    // to it.
    field->selectAll();
    // keyClicks with an empty string would send nothing and leave the selected text in place, so
    // an empty target is reached by one Backspace over the selection.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

}  // namespace

// Each test function builds its own controller, project and main view through open(), and
// cleanup() tears them down, so no state carries from one test to the next.
class TestMapSettingsPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owns the model; the project and the view get a reference to it when they are built, so they
    // must be destroyed before it.
    std::unique_ptr<WorkspaceController> m_controller;
    // Built on the controller and destroyed before it, in both open() and cleanup().
    std::unique_ptr<ProjectKeeper> m_project;
    std::unique_ptr<MainView> m_view;

    // The real main view, without any image.
    bool open(QSize size = {1400, 900}) {
        // The old view and project still refer to the old controller, so they go before a new
        // controller replaces it.
        m_view.reset();
        m_project.reset();
        m_controller = std::make_unique<WorkspaceController>();
        m_project = std::make_unique<ProjectKeeper>(*m_controller);
        // The view is built on the controller and the project, so it is destroyed first.
        m_view = std::make_unique<MainView>(*m_controller, *m_project);
        m_view->resize(size);
        m_view->show();
        // Keyboard and wheel tests rely on an active window, so callers check this result before
        // they go on.
        return QTest::qWaitForWindowActive(m_view.get());
    }
    bool importOne(const QString& name) {
        // Writes a 1024 by 600 picture into the temporary folder and imports it, waiting until the
        // import is done; the result says whether it worked.
        return importAndWait(*m_controller, {writePicture(QDir(m_dir.path()), name, 1024, 600)});
    }

    MapSettingsPanel* panel() const { return m_view->mapSettingsPanel(); }
    const MapSettings& settings() const { return m_controller->effectiveSettings(); }
    template <typename T>
    T* child(const QString& name) const {
        // findChild searches the whole tree under the panel by object name, so controls nested in
        // group boxes are found too.
        T* found = panel()->findChild<T*>(name);
        // A missing control aborts the run, so a renamed control shows up as a clear failure
        // rather than a null pointer.
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    // Route buttons carry no object name here, so they are found by their visible caption, for
    // example "路线 A"; the result is nullptr when no button has that caption.
    QPushButton* route(const QString& letter) const {
        for (QPushButton* b : panel()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("路线 ") + letter)
                return b;
        return nullptr;
    }
    QWidget* outlineBox() const { return child<QWidget>(QStringLiteral("logoOutline")); }
    // isVisibleTo checks the visibility flags up to the view, so a control hidden inside the panel
    // counts as not shown even while the window is on screen.
    bool shows(QWidget* w) const { return w->isVisibleTo(m_view.get()); }

    // Picks a catalogue tile in the real dialog.
    void chooseLogo(int row) {
        // The dialog is fetched before the click so that, after the click, the test can check that
        // it has opened.
        LogoPickerDialog* dialog = panel()->logoPicker();
        QTest::mouseClick(panel()->logoButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Clears any search text left over from an earlier opening before the row is looked up.
        dialog->searchField()->clear();
        QListView* grid = dialog->grid();
        // Scrolling first brings the tile into the viewport, so its visual rectangle is a spot
        // that a click can actually hit.
        grid->scrollTo(dialog->model()->index(row));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(dialog->model()->index(row)).center());
        // Choosing a tile closes the dialog; the next checks depend on it being closed.
        QVERIFY(!dialog->isVisible());
    }

private Q_SLOTS:
    void initTestCase() {
        // The theme is applied once for the whole application, before any view is built.
        applyTheme(*qApp);
        // Every import writes its pictures into this folder, so an invalid folder would break the
        // import tests.
        QVERIFY(m_dir.isValid());
    }
    // Qt Test calls this after each test function; the order matches the dependencies, so the view
    // and the project go before the controller they refer to.
    void cleanup() {
        m_view.reset();
        m_project.reset();
        m_controller.reset();
    }

    // Turning the wheel over the column scrolls it, even when a drop-down or slider passes under
    // the pointer; a control takes the wheel only once it has the focus.
    void theWheelScrollsTheColumnPastControls() {
        // This window size is picked so that the right column is taller than its viewport and has
        // room to scroll.
        QVERIFY(open({1280, 820}));
        auto* column = qobject_cast<QScrollArea*>(m_view->rightColumn());
        QVERIFY(column);
        auto* font = panel()->findChild<FontSelect*>();
        QSlider* opacity = child<LabeledSlider>(QStringLiteral("fillOpacity"))->slider();
        // Spontaneous, as a real wheel arrives: Qt hands out wheel focus only on that path.
        const auto turn = [](QWidget* w) {
            const QPointF at = QRectF(w->rect()).center();
            QWheelEvent wheel(at, w->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            // Marks the event as one that came from the window system, so Qt treats it as a real
            // wheel turn.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify delivers the event right away, so the checks after the call already see its
            // effect.
            qApp->notify(w, &wheel);
        };
        // The same checks run for the font drop-down and then for the opacity slider; each turn
        // must scroll the column further, so it must not reach the bottom after the first notch.
        for (QWidget* control : {static_cast<QWidget*>(font), static_cast<QWidget*>(opacity)}) {
            const int fontIndex = font->currentIndex();
            const int opacityValue = opacity->value();
            const int scrolled = column->verticalScrollBar()->value();
            turn(control);
            QCOMPARE(font->currentIndex(), fontIndex);
            QCOMPARE(opacity->value(), opacityValue);
            // Scrolling down raises the scroll bar value, so a larger value means the wheel went
            // to the column.
            QVERIFY(column->verticalScrollBar()->value() > scrolled);
            // The wheel must not move focus to the control either, or the next notch would change
            // its value.
            QVERIFY(!control->hasFocus());
        }
        font->setFocus();
        // Focus can arrive only after the event loop has run, so the test waits up to five seconds
        // for it.
        QVERIFY(QTest::qWaitFor([&] { return font->hasFocus(); }, 5000));
        const int fontIndex = font->currentIndex();
        turn(font);
        // With focus, the drop-down takes the wheel itself and moves to another item.
        QVERIFY(font->currentIndex() != fontIndex);
    }

    void startsWithTheBuiltInDefaults() {
        QVERIFY(open());
        // These are the built-in defaults that the controller reports while no image is loaded.
        QCOMPARE(child<QLineEdit>(QStringLiteral("activityName"))->text(), QStringLiteral("ORVA LOGISTICS CONVOY #39"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("routeLabel"))->text(), QStringLiteral("ROUTE B"));
        QVERIFY(route(QStringLiteral("B"))->isChecked());
        QVERIFY(!route(QStringLiteral("A"))->isChecked());
        QVERIFY(child<SwitchRow>(QStringLiteral("switchRow"))->isChecked());
        QCOMPARE(child<LabeledSlider>(QStringLiteral("fillOpacity"))->valueText(), QStringLiteral("55%"));
        QCOMPARE(child<LabeledSlider>(QStringLiteral("labelStrokeWidth"))->valueText(), QStringLiteral("14%"));
        // The body font starts on the first entry of the font catalogue.
        QCOMPARE(child<FontSelect>(QStringLiteral("fontFamily"))->currentText(), fontOptions()[0].label);
        // No logo picture is set by default, so the outline box stays hidden.
        QVERIFY(!shows(outlineBox()));
    }

    // With no image only the defaults take an edit; the next import starts from them.
    void withoutAnImageTheNextImportCarriesTheEdits() {
        QVERIFY(open());
        // The spaces are typed on purpose: the stored name keeps them, untrimmed.
        retype(child<QLineEdit>(QStringLiteral("activityName")), QStringLiteral("  Night Run  "));
        QSlider* opacity = child<LabeledSlider>(QStringLiteral("fillOpacity"))->slider();
        opacity->setFocus();
        // End moves the slider to its maximum, which stores 0.9 as the import below shows.
        QTest::keyClick(opacity, Qt::Key_End);
        QComboBox* titleFont = child<FontSelect>(QStringLiteral("titleFontFamily"));
        titleFont->setFocus();
        // Down moves the title font from the first catalogue entry to the second.
        QTest::keyClick(titleFont, Qt::Key_Down);
        QVERIFY(m_controller->images().isEmpty());
        // With no image, the effective settings are the defaults, so the typed name is already
        // there.
        QCOMPARE(settings().activityName, QStringLiteral("  Night Run  "));

        QVERIFY(importOne(QStringLiteral("first.png")));
        // The imported image starts from the defaults as they were edited above.
        const MapSettings& imported = m_controller->activeImage()->settings;
        QCOMPARE(imported.activityName, QStringLiteral("  Night Run  "));
        QCOMPARE(imported.fillOpacity, 0.9);
        QCOMPARE(imported.titleFontFamily, fontOptions()[1].value);
        // After the import the panel shows the new active image, which has the same text.
        QCOMPARE(child<QLineEdit>(QStringLiteral("activityName"))->text(), QStringLiteral("  Night Run  "));
    }

    // An edit goes to the active image and to the defaults, not to another image; the panel
    // shows whichever image is active.
    void anEditReachesTheActiveImageAndLaterImports() {
        QVERIFY(open());
        QVERIFY(importAndWait(*m_controller, {writePicture(QDir(m_dir.path()), QStringLiteral("a.png"), 400, 300),
                                              writePicture(QDir(m_dir.path()), QStringLiteral("b.png"), 400, 300)}));
        const QString first = m_controller->images()[0].id;
        const QString second = m_controller->images()[1].id;
        // The second image is made active so the edit below can be checked against the first one.
        m_controller->setActiveImage(second);
        QLineEdit* prefix = child<QLineEdit>(QStringLiteral("slotPrefix"));
        retype(prefix, QStringLiteral("P"));
        QCOMPARE(m_controller->image(second)->settings.slotPrefix, QStringLiteral("P"));
        m_controller->setActiveImage(first);
        // The first image keeps the default "SOLT": the edit reached only the image that was
        // active.
        QCOMPARE(prefix->text(), QStringLiteral("SOLT"));
        QVERIFY(importOne(QStringLiteral("c.png")));
        // The defaults took the edit too, so a later import starts with prefix "P".
        QCOMPARE(m_controller->images().last().settings.slotPrefix, QStringLiteral("P"));
    }

    void textFieldsSendTheTextAsTyped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("placeholder");
        // Each row gives the control's object name, which is also the key for textSetting, and the
        // placeholder the field must show.
        QTest::newRow("activityName") << "activityName"
                                      << "例如 ORVA LOGISTICS CONVOY #39";
        QTest::newRow("logoText") << "logoText"
                                  << "VUR";
        QTest::newRow("routeLabel") << "routeLabel"
                                    << "ROUTE B";
        QTest::newRow("slotPrefix") << "slotPrefix"
                                    << "SOLT";
    }
    void textFieldsSendTheTextAsTyped() {
        QFETCH(QString, name);
        QFETCH(QString, placeholder);
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        QLineEdit* field = child<QLineEdit>(name);
        QCOMPARE(field->placeholderText(), placeholder);
        // Leading, inner and trailing spaces must all reach the setting unchanged.
        retype(field, QStringLiteral(" Ab  c "));
        QCOMPARE(textSetting(m_controller->activeImage()->settings, name), QStringLiteral(" Ab  c "));
        // Emptied, the field stays empty: the placeholder is no value.
        retype(field, QString());
        // Emptying the field stores an empty string, both in the active image and in the effective
        // settings read here.
        QCOMPARE(textSetting(settings(), name), QString());
        QCOMPARE(field->text(), QString());
    }

    // Clearing a colour field stores the empty text; where the setting has a fallback both
    // controls show it (the swatch is the picker's face).
    void colourPairsShowTheirFallbackWhileEmpty_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownWhenEmpty");
        // The second column is what the field shows once emptied: white for the title, route and
        // logo outline colours, an empty field where there is no fallback.
        QTest::newRow("titleColor") << "titleColor"
                                    << "#ffffff";
        QTest::newRow("routeColor") << "routeColor"
                                    << "#ffffff";
        QTest::newRow("logoStrokeColor") << "logoStrokeColor"
                                         << "#ffffff";
        // The right banner colour has no fixed fallback; it shows the left banner colour, whose
        // default is the value given here.
        QTest::newRow("headerColorEnd shows headerColor") << "headerColorEnd"
                                                          << "#e11d2a";
        QTest::newRow("headerColor") << "headerColor" << QString();
        QTest::newRow("fillColor") << "fillColor" << QString();
        QTest::newRow("labelColor") << "labelColor" << QString();
        QTest::newRow("labelStrokeColor") << "labelStrokeColor" << QString();
    }
    void colourPairsShowTheirFallbackWhileEmpty() {
        QFETCH(QString, name);
        QFETCH(QString, shownWhenEmpty);
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        // The logo outline colour control is hidden until a logo picture is set, so the test sets
        // one first.
        if (name == QLatin1String("logoStrokeColor")) {
            // Shown only with a logo picture.
            MapSettingsPatch logo;
            logo.logoImage.emplace(QStringLiteral("companies/acc.png"));
            // The logo picture is set through the controller with a patch rather than through the
            // dialog.
            m_controller->updateSettings(logo);
        }
        ColorPair* pair = child<ColorPair>(name);
        QVERIFY(pair->isVisibleTo(m_view.get()));
        // Mixed case and the three-digit form are stored exactly as typed.
        retype(pair->textField(), QStringLiteral("#A1b"));
        QCOMPARE(textSetting(settings(), name), QStringLiteral("#A1b"));

        pair->textField()->selectAll();
        QTest::keyClick(pair->textField(), Qt::Key_Backspace);
        QCOMPARE(textSetting(settings(), name), QString());
        // The setting stays empty while the field shows the fallback, so the text of the field no
        // longer equals the stored value.
        QCOMPARE(pair->textField()->text(), shownWhenEmpty);
        if (!shownWhenEmpty.isEmpty()) {
            // The swatch is grabbed as an image; the name of its centre pixel colour is lowercase
            // #rrggbb, the same form as the expected text.
            const QImage swatch = pair->swatch()->grab().toImage();
            QCOMPARE(swatch.pixelColor(swatch.rect().center()).name(), shownWhenEmpty);
        }
    }

    // The right banner colour follows the left one while it has none of its own.
    void theRightBannerColourFollowsTheLeftWhileEmpty() {
        QVERIFY(open());
        ColorPair* end = child<ColorPair>(QStringLiteral("headerColorEnd"));
        // The right colour is cleared first so that it has none of its own and falls back to the
        // left one.
        retype(end->textField(), QString());
        // No image is loaded, so both edits go to the defaults.
        retype(child<ColorPair>(QStringLiteral("headerColor"))->textField(), QStringLiteral("#123456"));
        // The stored right colour stays empty; only its field shows the left colour.
        QCOMPARE(settings().headerColorEnd, QString());
        QCOMPARE(end->textField()->text(), QStringLiteral("#123456"));
    }

    // With the title colour cleared the export draws the title white, and both controls say so.
    void aClearedTitleColourDrawsWhite() {
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        ColorPair* title = child<ColorPair>(QStringLiteral("titleColor"));
        // Setting green and then clearing it makes sure the empty value replaces a real colour,
        // not just the default.
        retype(title->textField(), QStringLiteral("#00ff00"));
        retype(title->textField(), QString());
        // Once cleared, the field shows the white fallback.
        QCOMPARE(title->textField()->text(), QStringLiteral("#ffffff"));
        // Only the title: no logo, no route, on a black banner over a black picture.
        retype(child<QLineEdit>(QStringLiteral("logoText")), QString());
        retype(child<QLineEdit>(QStringLiteral("routeLabel")), QStringLiteral(" "));
        // Both ends of the banner gradient are black, so anything light in the banner comes from
        // the title.
        retype(child<ColorPair>(QStringLiteral("headerColor"))->textField(), QStringLiteral("#000000"));
        retype(child<ColorPair>(QStringLiteral("headerColorEnd"))->textField(), QStringLiteral("#000000"));
        retype(child<QLineEdit>(QStringLiteral("activityName")), QStringLiteral("IIIIIIII"));

        // A copy of the active document is taken, so blackening its bitmap leaves the controller's
        // image as it was.
        ImageDocument doc = *m_controller->activeImage();
        doc.bitmap.fill(Qt::black);
        // Renders with the settings the panel stored, including the empty title colour.
        const QImage map = renderMapImage(doc, doc.settings);
        int white = 0, coloured = 0;
        // Only the banner rows are scanned; bannerHeight derives their count from the picture
        // width.
        for (int y = 0; y < bannerHeight(doc.width); ++y)
            for (int x = 0; x < doc.width; ++x) {
                const QColor c = map.pixelColor(x, y);
                // Near-white pixels come from the title strokes.
                if (c.red() > 250 && c.green() > 250 && c.blue() > 250)
                    ++white;
                // A channel difference above 30 marks a coloured pixel, such as leftover green;
                // the grey edges between white text and black banner have equal channels and are
                // not counted.
                if (std::abs(c.red() - c.green()) > 30 || std::abs(c.green() - c.blue()) > 30)
                    ++coloured;
            }
        // More than 100 white pixels shows the title was drawn white; on failure the count is
        // printed.
        QVERIFY2(white > 100, qPrintable(QString::number(white)));
        QCOMPARE(coloured, 0);
    }

    // A route button sends the letter and its label together, replacing a typed label.
    void aRouteButtonReplacesATypedLabel() {
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        QLineEdit* label = child<QLineEdit>(QStringLiteral("routeLabel"));
        // A typed label is set first to show that the button replaces it.
        retype(label, QStringLiteral("MY WAY"));
        QTest::mouseClick(route(QStringLiteral("A")), Qt::LeftButton);
        QCOMPARE(settings().route, QStringLiteral("A"));
        // The button sends the letter and its matching label together, so the typed "MY WAY" is
        // gone.
        QCOMPARE(settings().routeLabel, QStringLiteral("ROUTE A"));
        QCOMPARE(label->text(), QStringLiteral("ROUTE A"));
        QVERIFY(route(QStringLiteral("A"))->isChecked());
        QVERIFY(!route(QStringLiteral("B"))->isChecked());
        // Pressing the active one again keeps it active.
        QTest::mouseClick(route(QStringLiteral("A")), Qt::LeftButton);
        QVERIFY(route(QStringLiteral("A"))->isChecked());
    }

    void slidersFormatTheirValues_data() {
        // Each row gives the setting name, the value in the setting's own units, and the text the
        // slider label must show.
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // A label outline of zero reads "无" instead of "0%".
        QTest::newRow("outline none") << "labelStrokeWidth" << 0.0 << "无";
        QTest::newRow("outline 14") << "labelStrokeWidth" << 14.0 << "14%";
        QTest::newRow("outline 40") << "labelStrokeWidth" << 40.0 << "40%";
        // Opacity is stored as a fraction and shown as a percentage.
        QTest::newRow("opacity 0.35") << "fillOpacity" << 0.35 << "35%";
        QTest::newRow("border 0") << "strokeWidth" << 0.0 << "0px";
        QTest::newRow("border 12") << "strokeWidth" << 12.0 << "12px";
        QTest::newRow("label 16") << "labelSize" << 16.0 << "16px";
        QTest::newRow("label 62") << "labelSize" << 62.0 << "62px";
    }
    void slidersFormatTheirValues() {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QVERIFY(open());
        auto* slider = child<LabeledSlider>(name);
        // Walk the handle there by keys, as a user would.
        slider->slider()->setFocus();
        // Home starts the handle from its minimum, so the loop below only moves it upwards.
        QTest::keyClick(slider->slider(), Qt::Key_Home);
        // Steps right one key at a time until the value reaches the target; the 1e-9 allows for
        // rounding in the double.
        while (slider->value() < value - 1e-9)
            QTest::keyClick(slider->slider(), Qt::Key_Right);
        QCOMPARE(slider->valueText(), shown);
        // For doubles QCOMPARE uses a fuzzy comparison, so small rounding left by the steps does
        // not fail it.
        QCOMPARE(numberSetting(settings(), name), value);
    }

    void fillOpacityStaysBetweenTenAndNinetyPercent() {
        QVERIFY(open());
        auto* opacity = child<LabeledSlider>(QStringLiteral("fillOpacity"));
        opacity->slider()->setFocus();
        QTest::keyClick(opacity->slider(), Qt::Key_Home);
        // Left at the minimum keeps the value at 0.1; the slider does not go below ten percent.
        QTest::keyClick(opacity->slider(), Qt::Key_Left);
        QCOMPARE(settings().fillOpacity, 0.1);
        QCOMPARE(opacity->valueText(), QStringLiteral("10%"));
        QTest::keyClick(opacity->slider(), Qt::Key_End);
        // PageUp at the maximum keeps 0.9.
        QTest::keyClick(opacity->slider(), Qt::Key_PageUp);
        QCOMPARE(settings().fillOpacity, 0.9);
        QCOMPARE(opacity->valueText(), QStringLiteral("90%"));
        // A value from elsewhere outside the range shows at the nearest end.
        MapSettingsPatch patch;
        // 0.02 is below the slider range, sent through the controller instead of the slider.
        patch.fillOpacity = 0.02;
        m_controller->updateSettings(patch);
        // The label shows the nearest end of the range, ten percent.
        QCOMPARE(opacity->valueText(), QStringLiteral("10%"));
    }

    void fontDropDownsListTheCatalogueInItsOwnFaces_data() {
        QTest::addColumn<QString>("name");
        // The same three checks run for each of the three font drop-downs.
        for (const char* name : {"titleFontFamily", "routeFontFamily", "fontFamily"})
            QTest::newRow(name) << name;
    }
    void fontDropDownsListTheCatalogueInItsOwnFaces() {
        QFETCH(QString, name);
        QVERIFY(open());
        auto* select = child<FontSelect>(name);
        const QList<FontOption>& options = fontOptions();
        // One item per catalogue entry, in catalogue order.
        QCOMPARE(select->count(), options.size());
        // The faces are the open list's.
        select->showPopup();
        // The popup may appear after the event loop runs, so the test retries until its view is
        // visible.
        QTRY_VERIFY(select->view()->isVisible());
        for (int i = 0; i < options.size(); ++i) {
            QCOMPARE(select->itemText(i), options[i].label);
            const QFont face = select->itemData(i, Qt::FontRole).value<QFont>();
            // Each item's face is built from the option's family list, the same way the renderer
            // builds fonts from it.
            QCOMPARE(face.families(), fontFromFamilyList(options[i].value, QFont::Normal).families());
        }
        select->hidePopup();
        select->setFocus();
        // End in the closed box selects the last option and sends it as the setting.
        QTest::keyClick(select, Qt::Key_End);
        QCOMPARE(textSetting(settings(), name), options.last().value);
        // The closed box itself takes the face of the selected font.
        QCOMPARE(select->font().families(), fontFromFamilyList(options.last().value, QFont::Normal).families());
        // Shown again from the settings, the box keeps the face of what it shows.
        MapSettingsPatch patch;
        // All three families are set to the third option, so whichever box this row tests is
        // changed.
        patch.fontFamily = patch.titleFontFamily = patch.routeFontFamily = options[2].value;
        m_controller->updateSettings(patch);
        QCOMPARE(select->currentText(), options[2].label);
        QCOMPARE(select->font().families(), fontFromFamilyList(options[2].value, QFont::Normal).families());
    }

    // The outline box belongs to a logo picture: it comes with one, goes with "改用文字", and
    // its values wait for the next picture.
    void theLogoOutlineBoxFollowsTheLogoPicture() {
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        // An import without a logo picture keeps the outline box hidden.
        QVERIFY(!shows(outlineBox()));
        // Any catalogue tile is a logo picture, so choosing one shows the box.
        chooseLogo(3);
        QVERIFY(shows(outlineBox()));
        QComboBox* width = child<QComboBox>(QStringLiteral("logoStrokeWidth"));
        QCOMPARE(width->currentText(), QStringLiteral("无描边"));
        width->setFocus();
        // Two steps down from "无描边" reach 4 px.
        QTest::keyClick(width, Qt::Key_Down);
        QTest::keyClick(width, Qt::Key_Down);
        QCOMPARE(settings().logoStrokeWidth, 4.0);
        // A colour is set so the test can check later that it outlives the text logo.
        retype(child<ColorPair>(QStringLiteral("logoStrokeColor"))->textField(), QStringLiteral("#00aa00"));

        LogoPickerDialog* dialog = panel()->logoPicker();
        QTest::mouseClick(panel()->logoButton(), Qt::LeftButton);
        // The dialog's text button clears the logo picture and hides the box.
        QTest::mouseClick(dialog->textButton(), Qt::LeftButton);
        QVERIFY(!settings().logoImage);
        QVERIFY(!shows(outlineBox()));
        // The outline width stays stored while the box is hidden.
        QCOMPARE(settings().logoStrokeWidth, 4.0);

        // A different tile brings the box back with the width and colour set earlier.
        chooseLogo(7);
        QVERIFY(shows(outlineBox()));
        QCOMPARE(width->currentText(), QStringLiteral("4px (中)"));
        QCOMPARE(child<ColorPair>(QStringLiteral("logoStrokeColor"))->textField()->text(), QStringLiteral("#00aa00"));
    }

    // A click anywhere on the row toggles the banner, once; so does one on the box itself.
    void theBannerSwitchTogglesFromAnywhereOnItsRow() {
        QVERIFY(open());
        auto* row = child<SwitchRow>(QStringLiteral("switchRow"));
        // Clicks the row near its left edge, halfway down.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QCOMPARE(settings().showHeader, false);
        QVERIFY(!row->checkBox()->isChecked());
        // A second click at the top middle of the row toggles it back.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 4));
        QCOMPARE(settings().showHeader, true);
        // A click on the check box itself toggles only once, not once for the box and again for
        // the row.
        QTest::mouseClick(row->checkBox(), Qt::LeftButton);
        QCOMPARE(settings().showHeader, false);
        QVERIFY(!row->checkBox()->isChecked());
    }

    // Delete and Backspace typed in a field edit the field, not the map.
    void typingInAFieldLeavesTheEditorsKeysAlone() {
        QVERIFY(open());
        QVERIFY(importOne(QStringLiteral("yard.png")));
        const QString image = m_controller->activeId();
        // changeSlots gets the current slot list and stores the one returned; this adds one slot
        // with three points.
        m_controller->changeSlots(image, [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("SOLT 1"), {{10, 10}, {60, 10}, {60, 40}}, {}};
        });
        const QString slot = m_controller->activeImage()->slots[0].id;
        // With a slot selected, Delete in the editor would remove it; that is what the key checks
        // below watch for.
        m_controller->selectSlot(slot);

        QLineEdit* name = child<QLineEdit>(QStringLiteral("activityName"));
        name->setFocus();
        // Focus may arrive only after the event loop runs, so the test waits for the field to have
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), name, 5000);
        // End then Backspace removes the last "9"; Home then Delete removes the first "O" of the
        // default name.
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Home);
        QTest::keyClick(name, Qt::Key_Delete);
        // The field took both keys, which shows in the result: "ORVA LOGISTICS CONVOY #39" became
        // "RVA LOGISTICS CONVOY #3".
        QCOMPARE(settings().activityName, QStringLiteral("RVA LOGISTICS CONVOY #3"));
        // The slot survived both keys.
        QCOMPARE(m_controller->activeImage()->slots.size(), 1);

        // From a button the same key does reach the editor: its filter was listening all along.
        QPushButton* button = route(QStringLiteral("C"));
        button->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), button, 5000);
        QTest::keyClick(button, Qt::Key_Delete);
        // Delete from a focused button reaches the editor and removes the selected slot.
        QCOMPARE(m_controller->activeImage()->slots.size(), 0);
    }

    // The whole right column with a catalogue logo chosen, kept as an artefact.
    void rightColumnScreenshot() {
        // A tall window so the whole right column fits without scrolling.
        QVERIFY(open({1400, 1800}));
        QVERIFY(importOne(QStringLiteral("yard.png")));
        chooseLogo(14);
        QWidget* column = m_view->rightColumn();
        auto* scroll = qobject_cast<QScrollArea*>(column);
        QVERIFY(scroll);
        // The column is tall enough for the panel and the (empty) slot list, so nothing scrolls.
        QTRY_VERIFY_WITH_TIMEOUT(scroll->widget()->height() <= scroll->viewport()->height(), 5000);
        // Waits up to ten seconds for the chosen logo's thumbnail, so the picture appears in the
        // shot.
        QTRY_VERIFY_WITH_TIMEOUT(LogoThumbnails::instance().isReady(*settings().logoImage), 10000);
        // Lets pending repaints run before the grab.
        QApplication::processEvents();
        // The column's rectangle in view coordinates, used to crop the grab of the whole view.
        const QRect area(column->mapTo(m_view.get(), QPoint(0, 0)), column->size());
        const QImage shot = m_view->grab().toImage().copy(area);
        // The shot goes to the folder named in TARMELO_ARTEFACTS, or to the current folder when
        // that variable is unset.
        const QString dir = qEnvironmentVariable("TARMELO_ARTEFACTS", QDir::currentPath());
        // A failed save fails the test.
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("map_settings_right_column.png"))));
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include is
// needed because the class with Q_OBJECT is defined in this file.
QTEST_MAIN(TestMapSettingsPanel)
#include "test_map_settings_panel.moc"
