#include "core/blobs_and_pictures.h"
#include "model/document.h"
#include "support/picture_files.h"
#include "ui/icons.h"
#include "ui/main_view.h"
#include "ui/panels/color_pair.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/layers_detail.h"
#include "ui/panels/layers_model.h"
#include "ui/panels/layers_panel.h"
#include "ui/panels/layers_reading.h"
#include "ui/panels/layers_row_delegate.h"
#include "ui/panels/layers_view.h"
#include "ui/small_copies.h"
#include "ui/theme.h"
#include "workspace/icon_presets.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <array>
#include <memory>

using namespace tarmelo;

namespace {

// A picture with transparency: a coloured disc with a white ring, or an arrow.
QString writeLogo(const QDir& dir, const QString& name, QColor color) {
    QImage picture(160, 160, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 10));
    p.setBrush(color);
    p.drawEllipse(QRectF(10, 10, 140, 140));
    p.end();
    const QString path = dir.filePath(name);
    picture.save(path);
    return path;
}

QString writeArrow(const QDir& dir, const QString& name) {
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(10, 35);
    arrow.lineTo(130, 35);
    arrow.lineTo(130, 10);
    arrow.lineTo(190, 50);
    arrow.lineTo(130, 90);
    arrow.lineTo(130, 65);
    arrow.lineTo(10, 65);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(0xff, 0xd2, 0x3f));
    p.end();
    const QString path = dir.filePath(name);
    picture.save(path);
    return path;
}

QString writeBytes(const QDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

}  // namespace

class TestLayersPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<ProjectKeeper> m_project;
    std::unique_ptr<MainView> m_view;
    QStringList m_chosen;  // what the file chooser answers
    int m_chooserCalls = 0;

    QDir dir() const { return QDir(m_dir.path()); }

    // The real main view, 1400 × 900, with `screenshots` imported and the first one active.
    bool open(int screenshots = 1) {
        m_controller = std::make_unique<WorkspaceController>();
        m_project = std::make_unique<ProjectKeeper>(*m_controller);
        m_view = std::make_unique<MainView>(*m_controller, *m_project);
        m_chooserCalls = 0;
        m_view->setFileChooser([this](QWidget*) {
            ++m_chooserCalls;
            return m_chosen;
        });
        m_view->resize(1400, 900);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return false;
        if (screenshots == 0)
            return true;
        QStringList files;
        for (int i = 0; i < screenshots; ++i)
            files << writePicture(dir(), QStringLiteral("yard_%1.png").arg(i + 1), 1024, 600,
                                  QColor(70 + 30 * i, 90, 110 - 20 * i));
        QSignalSpy done(m_controller.get(), &WorkspaceController::importFinished);
        m_controller->importImages(files);
        if (!done.wait(10000) || !m_controller->activeImage())
            return false;
        m_controller->setActiveImage(m_controller->images().first().id);
        return true;
    }

    // Adds `files` through "添加图片" and the file chooser, as the user does; the number added.
    int addThroughButton(const QStringList& files) {
        m_chosen = files;
        QSignalSpy added(m_controller.get(), &WorkspaceController::layersAdded);
        QTest::mouseClick(panel()->addButton(), Qt::LeftButton);
        if (!added.wait(10000))
            return -1;
        return added.first().first().toInt();
    }

    LayersPanel* panel() const { return m_view->layersPanel(); }
    LayersView* list() const { return panel()->view(); }
    QList<Layer> layers() const { return m_controller->activeImage()->overlays; }
    const Layer* layer(const QString& id) const { return findById(m_controller->activeImage()->overlays, id); }
    QString idNamed(const QString& name) const {
        for (const Layer& l : layers())
            if (l.name == name)
                return l.id;
        return {};
    }

    // The names as the list shows them, top row first.
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < panel()->model()->rowCount(); ++row)
            names << panel()->model()->index(row).data().toString();
        return names;
    }
    QRect rowRect(int row) const { return list()->visualRect(panel()->model()->index(row)); }
    void clickRow(int row, QRect (*part)(const QRect&)) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, part(rowRect(row)).center());
    }
    QString toolTipOver(int row, QRect (*part)(const QRect&)) {
        const QPoint at = part(rowRect(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // Gives `field` the keyboard focus and waits until it has it: without it the editor's key
    // filter would not see the keys as typing.
    static bool focus(QWidget* field) {
        field->activateWindow();
        field->setFocus();
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        applyTheme(*qApp);
    }

    void cleanup() {
        m_view.reset();
        m_project.reset();
        m_controller.reset();
    }

    // The map icons are ours, drawn at build time: round badges, square, transparent around the
    // badge, each one different.
    void presetPictures() {
        QList<QImage> pictures;
        for (const IconPreset& preset : iconPresets()) {
            const QImage picture = decodeImage(readSource(QLatin1Char('/') + preset.file).value_or(QByteArray()));
            QVERIFY2(!picture.isNull(), qPrintable(preset.file));
            // Square, and large enough to stay sharp as a layer on a 4K screenshot.
            const int side = picture.width();
            QCOMPARE(picture.height(), side);
            QVERIFY(side >= 307);
            QVERIFY(picture.hasAlphaChannel());
            const int last = side - 1;
            for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
                QCOMPARE(picture.pixelColor(corner).alpha(), 0);
            QCOMPARE(picture.pixelColor(side / 2, side / 26).alpha(), 255);  // the ring
            for (const QImage& other : pictures)
                QVERIFY2(other != picture, qPrintable(preset.file));
            pictures << picture.convertToFormat(QImage::Format_ARGB32);
        }
        QCOMPARE(pictures.size(), 7);
    }

    // The strip's icons come from the build's copy; they must be the very pixels the panel would
    // draw from the full pictures, in both modes and in table order, and the panel must show them.
    void presetStripMatchesDrawing() {
        const QByteArray copy = readSource(QLatin1String(kPresetStripFile)).value_or(QByteArray());
        const QList<IconPreset>& presets = iconPresets();
        QCOMPARE(copy.size(), presets.size() * 2 * kPresetStripBytes);
        QVERIFY(open(0));
        for (int i = 0; i < presets.size(); ++i) {
            const QImage picture =
                readBundledPng(readSource(QLatin1Char('/') + presets[i].file).value_or(QByteArray()));
            QVERIFY(!picture.isNull());
            const QIcon shown = panel()->presetButtons()[i]->icon();
            for (const int mode : {0, 1}) {
                const QImage drawn = drawPresetStripIcon(picture, kPresetStripIcon, kPresetStripOpacity[mode]);
                QCOMPARE(presetStripIconFromCopy(copy, i, mode), drawn);
                const QImage onButton = shown.pixmap(QSize(20, 20), mode == 0 ? QIcon::Normal : QIcon::Disabled)
                                            .toImage()
                                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QCOMPARE(onButton, drawn);
            }
        }
        // A copy too short for a picture gives none, and the panel draws that one itself.
        QVERIFY(presetStripIconFromCopy(copy.left(copy.size() - 1), int(presets.size()) - 1, 1).isNull());
        QVERIFY(presetStripIconFromCopy(copy, int(presets.size()), 0).isNull());
        QVERIFY(presetStripIconFromCopy(copy, 0, 2).isNull());
    }

    // Without an active image nothing can be added, and the strip shows it; with one, a preset
    // button adds its icon.
    void inactiveWithoutImageThenPresetsAdd() {
        QVERIFY(open(0));
        const QString hint = QStringLiteral("暂无图层。点「添加图片」可在底图上叠加 logo / 箭头 / 截图，\n"
                                            "然后用「选择」工具拖动或拖角缩放。");
        QCOMPARE(panel()->hint()->text(), hint);
        QVERIFY(panel()->hint()->isVisible());
        QVERIFY(!panel()->addButton()->isEnabled());
        QCOMPARE(panel()->presetButtons().size(), 7);
        for (QToolButton* button : panel()->presetButtons())
            QVERIFY(!button->isEnabled());
        QTest::mouseClick(panel()->addButton(), Qt::LeftButton);
        QTest::mouseClick(panel()->presetButtons().first(), Qt::LeftButton);
        QCOMPARE(m_chooserCalls, 0);
        QVERIFY(m_controller->images().isEmpty());

        // Dimmed: the white buttons read grey against the column while inactive.
        QToolButton* garage = panel()->presetButtons().first();
        const auto background = [&] {
            return m_view->grab().toImage().pixelColor(garage->mapTo(m_view.get(), QPoint(2, 14)));
        };
        QVERIFY2(background().lightness() < 160, qPrintable(background().name()));

        QSignalSpy done(m_controller.get(), &WorkspaceController::importFinished);
        m_controller->importImages({writePicture(dir(), QStringLiteral("yard.png"), 1000, 500)});
        QVERIFY(done.wait(10000));
        QVERIFY(panel()->addButton()->isEnabled());
        QTRY_VERIFY(background().lightness() > 240);

        const QList<IconPreset>& presets = iconPresets();
        for (int i = 0; i < presets.size(); ++i) {
            QToolButton* button = panel()->presetButtons()[i];
            QVERIFY(button->isEnabled());
            QCOMPARE(button->size(), QSize(28, 28));
            QCOMPARE(button->iconSize(), QSize(20, 20));
            QCOMPARE(button->toolTip(), QStringLiteral("添加") + presets[i].name);
        }
        QCOMPARE(panel()->presetButtons()[0]->toolTip(), QStringLiteral("添加车库 (Garage)"));
        QTest::mouseClick(panel()->presetButtons()[4], Qt::LeftButton);
        QCOMPARE(layers().size(), 1);
        QCOMPARE(layers()[0].name, QStringLiteral("加油站 (Gas Station)"));
        QCOMPARE(layers()[0].width, 80.0);
        QCOMPARE(m_controller->selectedLayerId(), layers()[0].id);
        QVERIFY(panel()->hint()->isHidden());
        QCOMPARE(shownNames(), QStringList{QStringLiteral("加油站 (Gas Station)")});
    }

    // Topmost first; the row's buttons act without selecting the row, a click elsewhere selects.
    void orderButtonsAndSelection() {
        QVERIFY(open());
        QCOMPARE(addThroughButton({writeLogo(dir(), "Logo.png", Qt::red), writeArrow(dir(), "Arrow.png"),
                                   writeLogo(dir(), "Icon.png", Qt::blue)}),
                 3);
        QCOMPARE(shownNames(), (QStringList{"Icon", "Arrow", "Logo"}));
        const QString icon = idNamed("Icon"), arrow = idNamed("Arrow"), logo = idNamed("Logo");
        QCOMPARE(m_controller->selectedLayerId(), icon);

        clickRow(2, LayersRowDelegate::upRect);  // Logo up
        QCOMPARE(shownNames(), (QStringList{"Icon", "Logo", "Arrow"}));
        QCOMPARE(m_controller->selectedLayerId(), icon);
        clickRow(0, LayersRowDelegate::upRect);  // Icon is on top already
        QCOMPARE(shownNames(), (QStringList{"Icon", "Logo", "Arrow"}));
        clickRow(0, LayersRowDelegate::downRect);
        QCOMPARE(shownNames(), (QStringList{"Logo", "Icon", "Arrow"}));
        QCOMPARE(m_controller->selectedLayerId(), icon);

        QCOMPARE(toolTipOver(2, LayersRowDelegate::eyeRect), QStringLiteral("隐藏"));
        clickRow(2, LayersRowDelegate::eyeRect);  // Arrow
        QVERIFY(!layer(arrow)->visible);
        QCOMPARE(toolTipOver(2, LayersRowDelegate::eyeRect), QStringLiteral("显示"));
        QCOMPARE(toolTipOver(2, LayersRowDelegate::upRect), QStringLiteral("上移一层"));
        QCOMPARE(toolTipOver(2, LayersRowDelegate::downRect), QStringLiteral("下移一层"));
        QCOMPARE(toolTipOver(2, LayersRowDelegate::trashRect), QStringLiteral("删除图层"));
        QCOMPARE(toolTipOver(2, LayersRowDelegate::nameRect), QStringLiteral("Arrow"));
        clickRow(2, LayersRowDelegate::eyeRect);
        QVERIFY(layer(arrow)->visible);
        QCOMPARE(m_controller->selectedLayerId(), icon);

        clickRow(2, LayersRowDelegate::thumbnailRect);
        QCOMPARE(m_controller->selectedLayerId(), arrow);
        QVERIFY(panel()->model()->index(2).data(LayersModel::SelectedRole).toBool());
        QVERIFY(panel()->detail()->isVisible());
        QVERIFY(rowRect(2).contains(panel()->detail()->geometry()));
        // A press inside the detail block selects nothing: a slot chosen in the slot list, which
        // leaves the layer selected, stays chosen.
        m_controller->changeSlots(m_controller->activeId(), [](const QList<Slot>&) {
            return QList<Slot>{Slot{QStringLiteral("slot"), QStringLiteral("SOLT 1"), {{1, 1}, {9, 1}, {9, 9}}, {}}};
        });
        m_controller->selectSlotOnly(QStringLiteral("slot"));
        QTest::mouseClick(panel()->detail(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(m_controller->selectedSlotId(), QStringLiteral("slot"));
        QCOMPARE(m_controller->selectedLayerId(), arrow);

        clickRow(0, LayersRowDelegate::trashRect);  // Logo
        QCOMPARE(shownNames(), (QStringList{"Icon", "Arrow"}));
        QVERIFY(!layer(logo));
        QCOMPARE(m_controller->selectedLayerId(), arrow);
        clickRow(1, LayersRowDelegate::trashRect);  // the selected one: the detail goes with it
        QCOMPARE(shownNames(), QStringList{"Icon"});
        QVERIFY(m_controller->selectedLayerId().isEmpty());
        QVERIFY(!panel()->detail()->isVisible());
    }

    void numberFields_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");  // empty: the field is cleared
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("width 5 is raised to 12") << int(LayersDetail::Width) << "5" << 12.0 << "12";
        QTest::newRow("cleared width is 12") << int(LayersDetail::Width) << "" << 12.0 << "12";
        QTest::newRow("height 30.9 drops the fraction") << int(LayersDetail::Height) << "30.9" << 30.0 << "30";
        QTest::newRow("cleared X is 0") << int(LayersDetail::X) << "" << 0.0 << "0";
        QTest::newRow("X 12.7 is 12") << int(LayersDetail::X) << "12.7" << 12.0 << "12";
        QTest::newRow("Y -8.5 is -8") << int(LayersDetail::Y) << "-8.5" << -8.0 << "-8";
        QTest::newRow("Y takes no letters") << int(LayersDetail::Y) << "a7b" << 7.0 << "7";
        QTest::newRow("Y alone minus is 0") << int(LayersDetail::Y) << "-" << 0.0 << "0";
    }

    // Each keystroke stores the field by its reading rule and touches no other field; leaving the
    // field shows what was stored.
    void numberFields() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shownAfter);
        QVERIFY(open());
        QCOMPARE(addThroughButton({writePicture(dir(), QStringLiteral("logo.png"), 200, 100)}), 1);
        const Layer before = layers()[0];
        QCOMPARE(QRectF(before.x, before.y, before.width, before.height), QRectF(412, 250, 200, 100));

        QLineEdit* edit = panel()->detail()->field(static_cast<LayersDetail::Field>(field));
        const QString captions[4] = {"X:", "Y:", "宽:", "高:"};
        QCOMPARE(edit->accessibleName(), captions[field]);
        QCOMPARE(edit->text(), QString::number(std::array{412, 250, 200, 100}[field]));
        QVERIFY(focus(edit));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);

        const Layer after = layers()[0];
        const double values[4] = {after.x, after.y, after.width, after.height};
        const double old[4] = {before.x, before.y, before.width, before.height};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(values[i], i == field ? stored : old[i]);
        QVERIFY(edit->hasFocus());

        edit->clearFocus();
        QTRY_COMPARE(edit->text(), shownAfter);
    }

    void readingRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("side");
        QTest::newRow("whole") << "40" << 40.0 << 40.0;
        QTest::newRow("fraction") << "12.7" << 12.0 << 12.0;
        QTest::newRow("negative fraction") << "-8.5" << -8.0 << 12.0;
        QTest::newRow("negative zero") << "-0.5" << 0.0 << 12.0;
        QTest::newRow("empty") << "" << 0.0 << 12.0;
        QTest::newRow("letters") << "abc" << 0.0 << 12.0;
        QTest::newRow("digits then letters") << "7px" << 7.0 << 12.0;
        QTest::newRow("leading point") << ".5" << 0.0 << 12.0;
        QTest::newRow("blanks and plus") << "  +25" << 25.0 << 25.0;
    }

    // Text reaching the fields by other means than typing (a paste the validator let through in
    // part) keeps the same rules.
    void readingRules() {
        QFETCH(QString, text);
        QFETCH(double, position);
        QFETCH(double, side);
        QCOMPARE(readPosition(text), position);
        QCOMPARE(readSide(text), side);
    }

    // A new layer shows 100 % and no outline; the opacity stops at 10 %; the first outline width
    // brings white, which the colour row shows in capitals and a monospaced face.
    void opacityAndOutline() {
        QVERIFY(open());
        QCOMPARE(addThroughButton({writeLogo(dir(), "logo.png", Qt::red)}), 1);
        const QString id = layers()[0].id;
        LayersDetail* detail = panel()->detail();
        QCOMPARE(detail->opacitySlider()->valueText(), QStringLiteral("100%"));
        QCOMPARE(detail->outlineSlider()->valueText(), QStringLiteral("0px"));
        QVERIFY(!detail->outlineColorRow()->isVisible());
        QVERIFY(!layer(id)->strokeColor.has_value());

        QSlider* opacity = detail->opacitySlider()->slider();
        QVERIFY(focus(opacity));
        QTest::keyClick(opacity, Qt::Key_Left);
        QCOMPARE(layer(id)->opacity.value_or(-1), 0.95);
        QCOMPARE(detail->opacitySlider()->valueText(), QStringLiteral("95%"));
        QTest::keyClick(opacity, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(opacity, Qt::Key_PageDown);
        QCOMPARE(layer(id)->opacity.value_or(-1), 0.1);
        QCOMPARE(detail->opacitySlider()->valueText(), QStringLiteral("10%"));
        QCOMPARE(layers().size(), 1);  // keys in the slider never reach the editor

        QSlider* outline = detail->outlineSlider()->slider();
        QVERIFY(focus(outline));
        QTest::keyClick(outline, Qt::Key_Right);
        QCOMPARE(layer(id)->strokeWidth.value_or(-1), 1.0);
        QCOMPARE(layer(id)->strokeColor.value_or(QString()), QStringLiteral("#ffffff"));
        QTRY_VERIFY(detail->outlineColorRow()->isVisible());
        QLineEdit* colorText = detail->outlineColor()->textField();
        QCOMPARE(colorText->text(), QStringLiteral("#FFFFFF"));
        QVERIFY(QFontInfo(colorText->font()).fixedPitch());
        // The detail block grew, and its row with it.
        QVERIFY(rowRect(0).contains(detail->geometry()));

        // A colour picked later stays through further width changes, and back at 0 the row hides.
        LayerPatch red;
        red.strokeColor = QStringLiteral("#e11d2a");
        m_controller->patchLayer(id, red);
        QCOMPARE(colorText->text(), QStringLiteral("#E11D2A"));
        QTest::keyClick(outline, Qt::Key_End);
        QCOMPARE(layer(id)->strokeWidth.value_or(-1), 16.0);
        QCOMPARE(layer(id)->strokeColor.value_or(QString()), QStringLiteral("#e11d2a"));
        QCOMPARE(detail->outlineSlider()->valueText(), QStringLiteral("16px"));
        QTest::keyClick(outline, Qt::Key_Home);
        QCOMPARE(layer(id)->strokeWidth.value_or(-1), 0.0);
        QTRY_VERIFY(!detail->outlineColorRow()->isVisible());
    }

    void undecodableFileSkipped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .png") << QByteArray("just some notes\n");
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(300, 200, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        QTest::newRow("cut-off png") << png.left(png.size() / 2);
    }

    // The pictures that decode become layers; the other one leaves no trace in the list.
    void undecodableFileSkipped() {
        QFETCH(QByteArray, bytes);
        QVERIFY(open());
        const QString broken = writeBytes(dir(), QStringLiteral("broken.png"), bytes);
        QVERIFY(!broken.isEmpty());
        QCOMPARE(addThroughButton({writeLogo(dir(), "first.png", Qt::red), broken, writeArrow(dir(), "last.png")}), 2);
        QCOMPARE(shownNames(), (QStringList{"last", "first"}));
        for (const Layer& l : layers()) {
            QVERIFY(!l.bitmap.isNull());
            QVERIFY(readSource(l.src).has_value());
        }
        QCOMPARE(m_controller->selectedLayerId(), idNamed("last"));

        // Alone, it adds nothing and the list stays as it was.
        QCOMPARE(addThroughButton({broken}), 0);
        QCOMPARE(shownNames(), (QStringList{"last", "first"}));
    }

    // Delete and Backspace typed in the name field or a number field edit the text and never delete
    // the layer, even while it is the selection.
    void typingKeepsTheLayer() {
        QVERIFY(open());
        QCOMPARE(addThroughButton({writeLogo(dir(), "Logo.png", Qt::red), writeArrow(dir(), "Arrow.png")}), 2);
        const QString logo = idNamed("Logo"), arrow = idNamed("Arrow");
        QCOMPARE(shownNames(), (QStringList{"Arrow", "Logo"}));
        m_controller->selectLayer(logo);

        clickRow(0, LayersRowDelegate::nameRect);  // Arrow's name
        auto* name = qobject_cast<QLineEdit*>(list()->indexWidget(panel()->model()->index(0)));
        QVERIFY(name);
        QCOMPARE(m_controller->selectedLayerId(), logo);  // the click in the field selected nothing
        QCOMPARE(name->text(), QStringLiteral("Arrow"));
        QVERIFY(focus(name));
        name->setCursorPosition(0);
        QTest::keyClick(name, Qt::Key_Delete);
        QCOMPARE(layer(arrow)->name, QStringLiteral("rrow"));
        name->end(false);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(layer(arrow)->name, QString());
        QTest::keyClicks(name, QStringLiteral("Pfeil"));
        QCOMPARE(layer(arrow)->name, QStringLiteral("Pfeil"));
        QCOMPARE(layers().size(), 2);
        QCOMPARE(list()->indexWidget(panel()->model()->index(0)), name);  // still open while typing

        QLineEdit* x = panel()->detail()->field(LayersDetail::X);
        QVERIFY(focus(x));
        x->end(false);
        QTest::keyClick(x, Qt::Key_Backspace);
        QTest::keyClick(x, Qt::Key_Delete);
        QCOMPARE(layers().size(), 2);

        // Control: outside a field the same key deletes the selected layer, so the editor's key
        // handling was live above.
        x->clearFocus();
        QTRY_VERIFY(QApplication::focusWidget() != x);
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        QCOMPARE(layers().size(), 1);
        QVERIFY(!layer(logo));
    }

    // The layers panel keeps its content height; when the window is too short for it and the
    // queue's top, the column scrolls instead of squeezing the panel.
    void columnScrollsWhenCrowded() {
        QVERIFY(open(3));
        QCOMPARE(addThroughButton({writeLogo(dir(), "a.png", Qt::red), writeLogo(dir(), "b.png", Qt::green),
                                   writeLogo(dir(), "c.png", Qt::blue)}),
                 3);
        auto* column = qobject_cast<QScrollArea*>(m_view->leftColumn());
        QVERIFY(column);
        QTRY_COMPARE(panel()->height(), panel()->sizeHint().height());

        m_view->resize(1400, 520);
        QTRY_VERIFY(column->verticalScrollBar()->maximum() > 0);
        QCOMPARE(panel()->height(), panel()->sizeHint().height());
        QCOMPARE(column->width(), 288);
    }

    // The left column with three screenshots and four layers, the selected one outlined, kept as
    // an artefact to look at.
    void leftColumnScreenshot() {
        QVERIFY(open(3));
        QCOMPARE(addThroughButton({writeLogo(dir(), "company-logo.png", QColor(0x1d, 0x4e, 0xd8)),
                                   writeArrow(dir(), "direction_arrow_long_name.png")}),
                 2);
        QTest::mouseClick(panel()->presetButtons()[0], Qt::LeftButton);
        QTest::mouseClick(panel()->presetButtons()[5], Qt::LeftButton);
        const QString arrow = idNamed("direction_arrow_long_name");
        m_controller->selectLayer(arrow);
        LayerPatch patch;
        patch.strokeWidth = 3;
        patch.strokeColor = QStringLiteral("#ffd23f");
        patch.opacity = 0.85;
        m_controller->patchLayer(arrow, patch);
        patch = {};
        patch.visible = false;
        m_controller->patchLayer(idNamed("company-logo"), patch);
        m_controller->changeSlots(m_controller->activeId(), [](const QList<Slot>&) {
            return QList<Slot>{Slot{newId(), QStringLiteral("SOLT 1"), {{10, 10}, {40, 10}, {40, 30}}, {}}};
        });

        QTRY_VERIFY(panel()->detail()->isVisible());
        QTRY_COMPARE(panel()->height(), panel()->sizeHint().height());
        QVERIFY(rowRect(panel()->model()->selectedRow()).contains(panel()->detail()->geometry()));
        QWidget* column = m_view->leftColumn();
        const QImage shot =
            m_view->grab().toImage().copy(QRect(column->mapTo(m_view.get(), QPoint(0, 0)), column->size()));
        const QString dir = qEnvironmentVariable("TARMELO_ARTEFACTS", QDir::currentPath());
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("layers_left_column.png"))));
    }
};

QTEST_MAIN(TestLayersPanel)
#include "test_layers_panel.moc"
