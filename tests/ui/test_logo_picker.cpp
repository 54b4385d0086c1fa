// The company-logo catalogue, its pictures in the asset store, and the logo picker (button and
// dialog) inside the real main view.
#include "core/blobs_and_pictures.h"
#include "render/map_export.h"
#include "render/map_measures.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/main_view.h"
#include "ui/panels/logo_picker_button.h"
#include "ui/panels/logo_picker_dialog.h"
#include "ui/panels/logo_picker_model.h"
#include "ui/panels/logo_thumbnails.h"
#include "ui/panels/logo_tile_delegate.h"
#include "ui/panels/map_settings_panel.h"
#include "ui/theme.h"
#include "workspace/company_logos.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tarmelo;

namespace {

// Collects the names of the model's current rows, top to bottom, so a test can check both which
// entries a search kept and the order they appear in.
QStringList namesOf(const LogoPickerModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.logoAt(row).name;
    return names;
}

// Finds an entry's index in the full catalogue, not in a filtered model, by a linear scan that
// returns the first match or -1. Comparing these indices for consecutive results is how the search
// test proves catalogue order.
int rowNamed(const QString& name) {
    const QList<CompanyLogo>& logos = companyLogos();
    for (int i = 0; i < logos.size(); ++i)
        if (logos[i].name == name)
            return i;
    return -1;
}

}  // namespace

// Each test slot that needs the UI calls open() for a fresh controller, keeper and main view.
// cleanup() drops them after every slot, so no settings or dialog state carries from one test into
// the next.
class TestLogoPicker : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order: view, then keeper, then controller. The view and
    // keeper are both constructed from the controller, so it must outlive them.
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<ProjectKeeper> m_project;
    std::unique_ptr<MainView> m_view;

    // Defaults to 1280×820 unless a test asks for another size. It returns whether the window
    // became active, and callers wrap the call in QVERIFY so that mouse and focus checks do not
    // run on an inactive window.
    bool open(QSize size = {1280, 820}) {
        // Tears down the view and keeper before the controller is replaced, because both were
        // built on the previous controller.
        m_view.reset();
        m_project.reset();
        m_controller = std::make_unique<WorkspaceController>();
        m_project = std::make_unique<ProjectKeeper>(*m_controller);
        m_view = std::make_unique<MainView>(*m_controller, *m_project);
        m_view->resize(size);
        m_view->show();
        return QTest::qWaitForWindowActive(m_view.get());
    }
    // These accessors look the widgets up again on every call, so they always refer to the current
    // view after open() has rebuilt it.
    MapSettingsPanel* panel() const { return m_view->mapSettingsPanel(); }
    LogoPickerButton* button() const { return panel()->logoButton(); }
    LogoPickerDialog* dialog() const { return panel()->logoPicker(); }
    const MapSettings& settings() const { return m_controller->effectiveSettings(); }

    // The dialog is opened the way a user would, by clicking the button. A failed QVERIFY here
    // returns only from this helper, and the calling test keeps running until its own next check.
    void openDialog() {
        QTest::mouseClick(button(), Qt::LeftButton);
        QVERIFY(dialog()->isVisible());
    }
    // Types over the search field's text; what the keyboard cannot type comes in as an input
    // method's commit, as Cyrillic does.
    void search(const QString& text) {
        // Select-all plus Backspace empties the field through a real key event. The commit then
        // inserts the whole text in one step, so an empty string only clears the field.
        QLineEdit* field = dialog()->searchField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    // Clicks the tile of the catalogue entry `name`, scrolling it into view first.
    void clickTile(const QString& name) {
        // Scans only the rows the model currently shows. A tile hidden by the active search counts
        // as not found, and the check fails with the name as its message.
        LogoPickerModel* model = dialog()->model();
        int row = 0;
        while (row < model->rowCount() && model->logoAt(row).name != name)
            ++row;
        QVERIFY2(row < model->rowCount(), qPrintable(name));
        QListView* grid = dialog()->grid();
        // The tile must be scrolled into the viewport first; otherwise its visual rect lies
        // outside the viewport and the click would miss it.
        grid->scrollTo(model->index(row));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(row)).center());
    }
    // How many tiles the first row of the grid holds.
    int columnCount() const {
        // Counts the leading items whose top edge matches item 0. For example, with five tiles per
        // row, items 0–4 share a top edge and item 5 starts the next row, so the result is 5.
        QListView* grid = dialog()->grid();
        const int top = grid->visualRect(dialog()->model()->index(0)).top();
        int n = 0;
        while (n < dialog()->model()->rowCount() && grid->visualRect(dialog()->model()->index(n)).top() == top)
            ++n;
        return n;
    }

private Q_SLOTS:
    // Runs once before all slots. The theme affects tile and button rendering, and the temporary
    // directory must exist because several tests write pictures into it.
    void initTestCase() {
        applyTheme(*qApp);
        QVERIFY(m_dir.isValid());
    }
    // Resets in dependency order, view first and controller last, the same order open() uses.
    void cleanup() {
        m_view.reset();
        m_project.reset();
        m_controller.reset();
    }

    // Each row pairs a name with its expected id. The id is lower-cased, '&' becomes "and", each
    // run of other characters outside a–z and 0–9 becomes one hyphen, and hyphens at the ends are
    // dropped. A name with no Latin letters or digits gives an empty id.
    void idsFollowTheRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        // The accented letter sits between two Latin parts, so it turns into a separator and
        // yields "b-tisse".
        QTest::newRow("accent") << "Bâtisse"
                                << "b-tisse";
        QTest::newRow("ampersand") << "Sag & Tre"
                                   << "sag-and-tre";
        QTest::newRow("Greek only") << "Χριστοπουλος Οικοδομικα" << QString();
        QTest::newRow("quotes and Cyrillic") << "\"Mammoth\" Meat Processing Plant (\"Мамонт\" Мясокомбинат)"
                                             << "mammoth-meat-processing-plant";
        QTest::newRow("Greek with Latin") << "Διμιτριωu A.E."
                                          << "u-a-e";
        QTest::newRow("leading accent") << "Õnnelik Talu"
                                        << "nnelik-talu";
        // Lower-cased by Unicode's rule, İ becomes i and a combining dot.
        QTest::newRow("dotted capital I") << "Trade Market İstanbul"
                                          << "trade-market-i-stanbul";
        // Leading and trailing hyphens, dots and the double space collapse: "--S.A.L.  S.R.L.--"
        // gives "s-a-l-s-r-l".
        QTest::newRow("runs and ends") << "--S.A.L.  S.R.L.--"
                                       << "s-a-l-s-r-l";
        QTest::newRow("digits") << "Route 66 & 7"
                                << "route-66-and-7";
    }
    void idsFollowTheRule() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QCOMPARE(companyLogoId(name), id);
    }

    // Fixes the catalogue at 229 entries and pins its first, 28th and last names. Every id must be
    // derived from its name, and every file must be companies/<id>.png.
    void theCatalogueHasEveryEntryInOrder() {
        const QList<CompanyLogo>& logos = companyLogos();
        QCOMPARE(logos.size(), 229);
        QCOMPARE(logos.first().name, QStringLiteral("\"Mammoth\" Meat Processing Plant (\"Мамонт\" Мясокомбинат)"));
        QCOMPARE(logos[27].name, QStringLiteral("Björk"));
        QCOMPARE(logos.last().name, QStringLiteral("Зелëные Поля OOO"));
        QSet<QString> ids;
        for (const CompanyLogo& logo : logos) {
            QCOMPARE(logo.id, companyLogoId(logo.name));
            QCOMPARE(logo.file, QStringLiteral("companies/") + logo.id + QStringLiteral(".png"));
            ids.insert(logo.id);
        }
        // A set as large as the list means no two entries share an id, including the single empty
        // one.
        QCOMPARE(ids.size(), logos.size());
        // The entry with an empty id still gets a file, named only by its extension.
        QCOMPARE(logos[rowNamed(QStringLiteral("Χριστοπουλος Οικοδομικα"))].file, QStringLiteral("companies/.png"));
    }

    // Every entry has its own picture in the asset store: lossless WebP with transparency under
    // a .png name, about 512 pixels wide, read by its content.
    void everyLogoIsAPictureInTheAssetStore() {
        // Collecting the raw bytes in a set shows that no two entries reuse the same picture file.
        QSet<QByteArray> distinct;
        for (const CompanyLogo& logo : companyLogos()) {
            // The store path is the catalogue file with a leading slash.
            const std::optional<QByteArray> bytes = readSource(QLatin1Char('/') + logo.file);
            QVERIFY2(bytes, qPrintable(logo.file));
            QCOMPARE(pictureFormat(*bytes), QByteArray("webp"));
            // In a WebP RIFF file the first chunk tag sits at bytes 12–15, and "VP8L" marks the
            // lossless bitstream. The contains() fallback covers the extended layout, where a
            // "VP8X" header comes first and the VP8L chunk follows later.
            QVERIFY2(bytes->mid(12, 4) == "VP8L" || bytes->contains("VP8L"), qPrintable(logo.file));
            const QImage picture = decodeImage(*bytes);
            QCOMPARE(picture.width(), 512);
            QVERIFY(picture.hasAlphaChannel());
            // The corner pixel must be fully transparent while the centre at x = 256 is fully
            // opaque, showing that the picture is a logo on a transparent ground.
            QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(picture.pixelColor(256, picture.height() / 2).alpha(), 255);
            distinct.insert(*bytes);
        }
        QCOMPARE(distinct.size(), companyLogos().size());
    }

    // The rows show the search is a trimmed, case-insensitive substring match on name or id.
    // "port" also hits entries where it sits inside a longer word, and a search of only spaces
    // keeps all 229 entries.
    void searchFollowsTheRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<int>("count");
        QTest::newRow("port") << "port"
                              << QStringList{"Associated Nordic Ports", "Container Port / Контейнерный Пункт",
                                             "Euroflow Ports", "Port de Conteneur", "Transportes Caballería"}
                              << 8;
        QTest::newRow("trimmed, any case") << "  PoRT " << QStringList{"Associated Nordic Ports"} << 8;
        QTest::newRow("Cyrillic word") << "пункт" << QStringList{"Container Port / Контейнерный Пункт"} << 1;
        QTest::newRow("by id") << "b-tisse" << QStringList{"Bâtisse"} << 1;
        QTest::newRow("nothing") << "zzqx" << QStringList{} << 0;
        QTest::newRow("everything") << "   " << QStringList{"Volvo Trucks"} << 229;
    }
    // Each row builds its own model, with no dialog, so this tests only the filter.
    void searchFollowsTheRule() {
        QFETCH(QString, text);
        QFETCH(QStringList, includes);
        QFETCH(int, count);
        LogoPickerModel model;
        model.setSearch(text);
        const QStringList names = namesOf(model);
        QCOMPARE(names.size(), count);
        for (const QString& name : includes)
            QVERIFY2(names.contains(name), qPrintable(name));
        // Catalogue order.
        for (int i = 1; i < model.rowCount(); ++i)
            QVERIFY(rowNamed(names[i - 1]) < rowNamed(names[i]));
    }

    // Starts from default settings. The hint text includes the catalogue size, 229.
    void theButtonNamesTheLogo() {
        QVERIFY(open());
        QCOMPARE(button()->nameText(), QStringLiteral("文字徽标"));
        QCOMPARE(button()->boxText(), QStringLiteral("VUR"));
        QCOMPARE(button()->hintText(), QStringLiteral("点击从 229 个公司中选择"));
        MapSettingsPatch patch;
        // An empty logo text makes the box fall back to "LOGO".
        patch.logoText = QString();
        m_controller->updateSettings(patch);
        QCOMPARE(button()->boxText(), QStringLiteral("LOGO"));
        // The patch is reset so that the second update carries only the image.
        patch = {};
        // The blob's bytes are not a picture; the name label switches to the custom-icon text
        // without the picture being decoded.
        patch.logoImage.emplace(makeBlob(QByteArray("not read here")));
        m_controller->updateSettings(patch);
        QCOMPARE(button()->nameText(), QStringLiteral("自定义图标"));
    }

    // Searching in the real dialog: the field has the focus on opening, an empty result says so,
    // and the search is still there when the dialog opens again.
    void searchingInTheDialog() {
        // Focus reaches the search field only after the dialog is shown, so the check is retried
        // for up to five seconds.
        QVERIFY(open());
        openDialog();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog()->searchField(), 5000);
        QCOMPARE(dialog()->searchField()->placeholderText(), QStringLiteral("搜索公司名称…"));
        QCOMPARE(dialog()->model()->rowCount(), 229);
        // The panel and its search field stay put whatever the search finds.
        const auto fieldAt = [this] {
            // The field's position is mapped into dialog coordinates, so a shift inside the panel
            // is caught as well as a move of the panel itself.
            return QRect(dialog()->searchField()->mapTo(dialog(), QPoint()), dialog()->searchField()->size());
        };
        const QRect panelAt = dialog()->panel()->geometry();
        const QRect fieldBefore = fieldAt();

        search(QStringLiteral("port"));
        QVERIFY(namesOf(*dialog()->model()).contains(QStringLiteral("Associated Nordic Ports")));
        QCOMPARE(dialog()->panel()->geometry(), panelAt);
        QCOMPARE(fieldAt(), fieldBefore);
        search(QStringLiteral("nothing like it"));
        QCOMPARE(dialog()->panel()->geometry(), panelAt);
        QCOMPARE(fieldAt(), fieldBefore);
        // With no result, the hint replaces the grid rather than showing an empty grid.
        QVERIFY(dialog()->emptyHint()->isVisible());
        QCOMPARE(dialog()->emptyHint()->text(), QStringLiteral("未找到匹配的公司"));
        QVERIFY(!dialog()->grid()->isVisible());
        search(QString());
        QVERIFY(!dialog()->emptyHint()->isVisible());
        QCOMPARE(dialog()->model()->rowCount(), 229);

        search(QStringLiteral("Пункт"));
        // Closes with the close button. Reopening must show the same text and the same single
        // filtered row.
        QTest::mouseClick(dialog()->closeButton(), Qt::LeftButton);
        QVERIFY(!dialog()->isVisible());
        openDialog();
        QCOMPARE(dialog()->searchField()->text(), QStringLiteral("Пункт"));
        QCOMPARE(namesOf(*dialog()->model()), QStringList{QStringLiteral("Container Port / Контейнерный Пункт")});
    }

    // A tile sends its file and name and closes the dialog; it is highlighted next time; the
    // backdrop closes the dialog without a choice.
    void choosingATile() {
        // Clicking a tile stores the catalogue file in logoImage and the display name in logoName,
        // and the button then shows that name.
        QVERIFY(open());
        openDialog();
        clickTile(QStringLiteral("Associated Nordic Ports"));
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(settings().logoImage, std::optional<QString>(QStringLiteral("companies/associated-nordic-ports.png")));
        QCOMPARE(settings().logoName, std::optional<QString>(QStringLiteral("Associated Nordic Ports")));
        QCOMPARE(button()->nameText(), QStringLiteral("Associated Nordic Ports"));

        openDialog();
        LogoPickerModel* model = dialog()->model();
        // rowOf finds the row by file path. Only that row reports CurrentRole; the check on the
        // next row would also pass if the chosen entry were the last one, since an invalid index
        // returns no data.
        const int current = model->rowOf(QStringLiteral("companies/associated-nordic-ports.png"));
        QVERIFY(model->index(current).data(LogoPickerModel::CurrentRole).toBool());
        QVERIFY(!model->index(current + 1).data(LogoPickerModel::CurrentRole).toBool());
        QCOMPARE(model->index(current).data(Qt::ToolTipRole).toString(), QStringLiteral("Associated Nordic Ports"));
        // (4, 4) is on the darkened backdrop outside the panel. The click closes the dialog and
        // leaves the earlier choice in place.
        QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(settings().logoName, std::optional<QString>(QStringLiteral("Associated Nordic Ports")));
    }

    // The dialog covers the window, darkened and blurred beneath, no wider than 768 and no
    // higher than 80 % of the window; the grid has 3, 4 or 5 columns by the window's width.
    void theDialogFitsTheWindow_data() {
        // The rows probe both sides of the breakpoints: below 640 gives 3 columns, 640 up to 767
        // gives 4, and 768 or more gives 5.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 600 << 3;
        QTest::newRow("640") << 640 << 4;
        QTest::newRow("767") << 767 << 4;
        QTest::newRow("768") << 768 << 5;
        QTest::newRow("wide") << 1400 << 5;
    }
    // The window height is fixed at 700, so the panel may be at most 560 high.
    void theDialogFitsTheWindow() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QVERIFY(open({width, 700}));
        openDialog();
        // The dialog is an overlay sized to the whole view, and the header beneath carries a
        // graphics effect while it is open.
        QCOMPARE(dialog()->geometry(), m_view->rect());
        QVERIFY(m_view->header()->graphicsEffect());
        QVERIFY(dialog()->panel()->width() <= 768);
        QVERIFY(dialog()->panel()->height() <= 700 * 0.8);
        QCOMPARE(LogoPickerDialog::columnsFor(width), columns);
        // The side columns keep the window from becoming as narrow as the first row asks; the
        // grid follows the width the window really has.
        QCOMPARE(columnCount(), LogoPickerDialog::columnsFor(m_view->width()));
    }

    // Tiles ask for their picture only once they are painted, and the pictures are made away
    // from the UI thread; scrolling to the end brings the last one in.
    void tilesLoadTheirLogosWhenTheyComeIntoView() {
        // The thumbnail cache is shared across the run, so it is cleared and the load counter is
        // read as a baseline to count only this test's loads.
        QVERIFY(open());
        LogoThumbnails& thumbnails = LogoThumbnails::instance();
        thumbnails.clear();
        const int before = thumbnails.loadsStarted();
        openDialog();
        QListView* grid = dialog()->grid();
        LogoPickerModel* model = dialog()->model();
        const QString first = model->logoAt(0).file;
        const QString last = model->logoAt(model->rowCount() - 1).file;
        // Thumbnails are made off the UI thread, so readiness is polled for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.isReady(first), 10000);
        const int started = thumbnails.loadsStarted() - before;
        // Between 1 and 59 loads means only tiles near the visible area asked for pictures, not
        // all 229. The last tile must still be unloaded at this point.
        QVERIFY2(started > 0 && started < 60, qPrintable(QString::number(started)));
        QVERIFY(!thumbnails.isReady(last));

        // Scrolling to the maximum paints the final row, and painting is what triggers its load.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.isReady(last), 10000);
        // The tile shows it: the white box is no longer white all over.
        const QModelIndex lastIndex = model->index(model->rowCount() - 1);
        // The lambda is called again on each retry. It grabs the viewport and walks the middle
        // line of the logo box, 8 pixels in from each side, passing as soon as one pixel is not
        // pure white.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = grid->viewport()->grab().toImage();
                const QRect box = LogoTileDelegate::logoBox(grid->visualRect(lastIndex)).toRect();
                for (int x = box.left() + 8; x < box.right() - 8; ++x)
                    if (shot.pixelColor(x, box.center().y()) != QColor(Qt::white))
                        return true;
                return false;
            }(),
            5000);
    }

    // "上传自定义" keeps the picture's bytes under a handle for the rest of the run, with the
    // file's name; a file that is no picture changes nothing.
    void uploadingAPicture() {
        // Writes a green 64×40 picture, plus a file with a .png name that holds plain text.
        QVERIFY(open());
        const QString picture = writePicture(QDir(m_dir.path()), QStringLiteral("our badge.png"), 64, 40, Qt::green);
        const QString text = QDir(m_dir.path()).filePath(QStringLiteral("notes.png"));
        {
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just text");
        }
        QString chosen = text;
        // The chooser captures `chosen` by reference, so changing the variable changes what the
        // next click picks, without a native file dialog.
        dialog()->setImageChooser([&](QWidget*) { return chosen; });
        openDialog();
        QTest::mouseClick(dialog()->uploadButton(), Qt::LeftButton);
        // A file that is not a picture leaves the dialog open and sets no logo image.
        QVERIFY(dialog()->isVisible());
        QVERIFY(!settings().logoImage);

        chosen = picture;
        QTest::mouseClick(dialog()->uploadButton(), Qt::LeftButton);
        QVERIFY(!dialog()->isVisible());
        // An uploaded picture is stored as a blob handle rather than a path, and readSource
        // resolves that handle back to decodable bytes.
        QVERIFY(settings().logoImage && isBlob(*settings().logoImage));
        QCOMPARE(settings().logoName, std::optional<QString>(QStringLiteral("our badge.png")));
        QVERIFY(!decodeImage(*readSource(*settings().logoImage)).isNull());
        QCOMPARE(button()->nameText(), QStringLiteral("our badge.png"));
        // The button shows the picture, fitted in its box.
        QTRY_VERIFY_WITH_TIMEOUT(LogoThumbnails::instance().isReady(*settings().logoImage), 10000);
        // Once the thumbnail is ready, the centre of the button's logo box must show the green
        // picture.
        QTRY_COMPARE_WITH_TIMEOUT(button()->grab().toImage().pixelColor(button()->logoBox().center()),
                                  QColor(Qt::green), 5000);

        // "改用文字" takes both fields away.
        openDialog();
        // The text button clears both the image and the name, returning the button to its
        // text-logo label.
        QCOMPARE(dialog()->textButton()->text(), QStringLiteral("改用文字"));
        QTest::mouseClick(dialog()->textButton(), Qt::LeftButton);
        QVERIFY(!dialog()->isVisible());
        QVERIFY(!settings().logoImage);
        QVERIFY(!settings().logoName);
        QCOMPARE(button()->nameText(), QStringLiteral("文字徽标"));
    }

    // The export of a map after a catalogue logo was chosen shows that logo in the banner.
    void theExportShowsTheChosenLogo() {
        // Importing a 1920×1080 picture gives the controller an active image whose settings the
        // export reads.
        QVERIFY(open());
        QVERIFY(importAndWait(*m_controller,
                              {writePicture(QDir(m_dir.path()), QStringLiteral("yard.png"), 1920, 1080, Qt::black)}));
        openDialog();
        search(QStringLiteral("volvo"));
        clickTile(QStringLiteral("Volvo Trucks"));
        MapSettingsPatch plain;
        // A black header and no activity name keep the banner plain, so the sampled area can only
        // match if the logo is drawn there.
        plain.headerColor = plain.headerColorEnd = QStringLiteral("#000000");
        plain.activityName = QString();
        m_controller->updateSettings(plain);

        const ImageDocument& doc = *m_controller->activeImage();
        const QImage map = renderMapImage(doc, doc.settings);
        const QImage logo = decodeImage(*readSource(QStringLiteral("/companies/volvo-trucks.png")));
        QVERIFY(!logo.isNull());
        // Where the banner puts it: 74 % of the banner's height, 16 units from the left.
        const double hb = bannerHeight(doc.width);
        const double lh = hb * 0.74;
        const double lw = lh * logo.width() / logo.height();
        const QRectF box(16 * unitScale(doc.width), (hb - lh) / 2, lw, lh);
        const QImage expected = logo.scaled(box.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int compared = 0, close = 0;
        // Samples every third pixel, skipping a 4-pixel border where scaling blurs edges, and
        // compares only pixels that are fully opaque in the expected logo.
        for (int y = 4; y < expected.height() - 4; y += 3)
            for (int x = 4; x < expected.width() - 4; x += 3) {
                const QColor want = expected.pixelColor(x, y);
                if (want.alpha() < 255)
                    continue;
                const QColor got = map.pixelColor(int(box.left()) + x, int(box.top()) + y);
                ++compared;
                if (std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40
                    && std::abs(got.blue() - want.blue()) < 40)
                    ++close;
            }
        // At least 200 samples must be taken, and more than 90 % must lie within 40 on every
        // channel; the tolerance absorbs smoothing and scaling differences.
        QVERIFY(compared > 200);
        QVERIFY2(close > compared * 0.9, qPrintable(QStringLiteral("%1 of %2").arg(close).arg(compared)));
    }

    // The dialog over the whole window, kept as an artefact.
    void dialogScreenshot() {
        // A tile is chosen first so that the shot includes a highlighted current tile. The search
        // is then cleared to show the full grid.
        QVERIFY(open());
        openDialog();
        search(QStringLiteral("a"));
        clickTile(QStringLiteral("Balkan Loco"));
        openDialog();
        search(QString());
        QListView* grid = dialog()->grid();
        LogoPickerModel* model = dialog()->model();
        // Every tile in view has its picture before the shot.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The check passes only when every tile that intersects the viewport has its
                // thumbnail ready.
                for (int row = 0; row < model->rowCount(); ++row)
                    if (grid->viewport()->rect().intersects(grid->visualRect(model->index(row)))
                        && !LogoThumbnails::instance().isReady(model->logoAt(row).file))
                        return false;
                return true;
            }(),
            10000);
        // Lets pending repaints run, so the grab shows the loaded pictures.
        QApplication::processEvents();
        // The shot is saved to the directory named by TARMELO_ARTEFACTS, or to the working
        // directory when that variable is unset.
        const QString dir = qEnvironmentVariable("TARMELO_ARTEFACTS", QDir::currentPath());
        QVERIFY(m_view->grab().save(QDir(dir).filePath(QStringLiteral("logo_picker_dialog.png"))));
    }
};

// Creates the application and runs every private slot in order, with init and cleanup around each
// one. The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLogoPicker)
#include "test_logo_picker.moc"
