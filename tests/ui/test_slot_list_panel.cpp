#include "model/document.h"
#include "support/picture_files.h"
#include "ui/main_view.h"
#include "ui/panels/slot_list_model.h"
#include "ui/panels/slot_list_panel.h"
#include "ui/panels/slot_list_view.h"
#include "ui/panels/slot_numbering.h"
#include "ui/panels/slot_row_delegate.h"
#include "ui/theme.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarmelo;

namespace {

// A 30 × 20 box whose centroid is (cx, cy).
Slot boxAt(double cx, double cy, const QString& label, const QString& id = {}) {
    return Slot{id.isEmpty() ? newId() : id,
                label,
                {{cx - 15, cy - 10}, {cx + 15, cy - 10}, {cx + 15, cy + 10}, {cx - 15, cy + 10}},
                {}};
}

QStringList labelsOf(const QList<Slot>& slots) {
    QStringList out;
    for (const Slot& s : slots)
        out << s.label;
    return out;
}

}  // namespace

class TestSlotListPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<ProjectKeeper> m_project;
    std::unique_ptr<MainView> m_view;

    // The real main view with one active 1024 × 600 screenshot holding `slots`.
    bool openWith(const QList<Slot>& slots) {
        m_controller = std::make_unique<WorkspaceController>();
        m_project = std::make_unique<ProjectKeeper>(*m_controller);
        m_view = std::make_unique<MainView>(*m_controller, *m_project);
        m_view->resize(1400, 900);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return false;
        QSignalSpy done(m_controller.get(), &WorkspaceController::importFinished);
        m_controller->importImages({writePicture(QDir(m_dir.path()), QStringLiteral("yard.png"), 1024, 600)});
        if (!done.wait(10000) || !m_controller->activeImage())
            return false;
        m_controller->changeSlots(m_controller->activeId(), [&](const QList<Slot>&) { return slots; });
        return true;
    }

    SlotListPanel* panel() const { return m_view->slotListPanel(); }
    QList<Slot> slots() const { return m_controller->activeImage()->slots; }

    QRect rowRect(int row) const {
        SlotListView* v = panel()->view();
        return v->visualRect(v->model()->index(row, 0));
    }

    // Opens the label field of `row` with a click, as the user does.
    QLineEdit* openField(int row) {
        SlotListView* v = panel()->view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, SlotRowDelegate::labelRect(rowRect(row)).center());
        auto* field = qobject_cast<QLineEdit*>(v->indexWidget(v->model()->index(row, 0)));
        if (!field)
            return nullptr;
        field->setFocus();
        // Without the focus the editor's key filter would not see the keys as typing.
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000) ? field : nullptr;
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

    void badgeAndHintFollowTheSlots() {
        m_controller = std::make_unique<WorkspaceController>();
        m_project = std::make_unique<ProjectKeeper>(*m_controller);
        SlotListPanel bare(*m_controller);
        QCOMPARE(bare.badge()->text(), QStringLiteral("0"));
        QVERIFY(!bare.hint()->isHidden());
        QCOMPARE(bare.hint()->text(), QStringLiteral("使用工具栏的「自动识别」「魔棒」或「多边形」勾勒车位"));

        QVERIFY(openWith({boxAt(100, 100, "SOLT 1"), boxAt(200, 100, "SOLT 2"), boxAt(300, 100, "SOLT 3")}));
        QCOMPARE(panel()->badge()->text(), QStringLiteral("3"));
        QVERIFY(panel()->hint()->isHidden());
        QCOMPARE(panel()->view()->model()->rowCount(), 3);
        QVERIFY(panel()->view()->height() >= 3 * SlotRowDelegate::kRowHeight);

        m_controller->removeSlot(slots().first().id);
        QCOMPARE(panel()->badge()->text(), QStringLiteral("2"));
        m_controller->clearSlots();
        QCOMPARE(panel()->badge()->text(), QStringLiteral("0"));
        QVERIFY(!panel()->hint()->isHidden());
        QVERIFY(panel()->renumberButton()->isHidden());
    }

    // The field sends the text as typed; Delete and Backspace edit it and never remove the slot,
    // even while that slot is the editor's selection.
    void typingEditsTheLabelOnly() {
        QVERIFY(openWith({boxAt(100, 100, "SOLT 1"), boxAt(200, 100, "SOLT 2"), boxAt(300, 100, "SOLT 3")}));
        const QString id = slots()[1].id;
        m_controller->selectSlotOnly(id);
        QLineEdit* field = openField(1);
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("SOLT 2"));
        QCOMPARE(m_controller->selectedSlotId(), id);  // the click in the field left the selection as it was

        field->setCursorPosition(0);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(slots().size(), 3);
        QCOMPARE(slots()[1].label, QStringLiteral("OLT 2"));
        field->end(false);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(slots().size(), 3);
        QCOMPARE(slots()[1].label, QString());
        QCOMPARE(panel()->view()->indexWidget(panel()->model()->index(1)), field);  // still open while typing

        // An empty label still counts: the next label follows the number of slots.
        QCOMPARE(m_controller->makeLabel(), QStringLiteral("SOLT 4"));
        QTest::keyClicks(field, QStringLiteral(" A "));
        QCOMPARE(slots()[1].label, QStringLiteral(" A "));

        // Control: outside a field the same key does delete the selected slot, so the editor's key
        // handling was live above.
        field->clearFocus();
        QTRY_VERIFY(QApplication::focusWidget() != field);
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        QCOMPARE(slots().size(), 2);
    }

    void rowClicksSelectAloneAndTrashRemoves() {
        QVERIFY(openWith({boxAt(100, 100, "SOLT 1"), boxAt(200, 100, "SOLT 2"), boxAt(300, 100, "SOLT 3")}));
        Layer layer;
        layer.id = newId();
        m_controller->changeOverlays(m_controller->activeId(), [&](QList<Layer> l) { return l << layer; });
        m_controller->selectLayer(layer.id);

        SlotListView* v = panel()->view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, SlotRowDelegate::pinRect(rowRect(2)).center());
        QCOMPARE(m_controller->selectedSlotId(), slots()[2].id);
        QCOMPARE(m_controller->selectedLayerId(), layer.id);
        QVERIFY(panel()->model()->index(2).data(SlotListModel::SelectedRole).toBool());
        QVERIFY(!panel()->model()->index(0).data(SlotListModel::SelectedRole).toBool());

        // Removing another slot keeps the selection and the other labels.
        const QString selected = slots()[2].id;
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, SlotRowDelegate::trashRect(rowRect(0)).center());
        QCOMPARE(labelsOf(slots()), (QStringList{"SOLT 2", "SOLT 3"}));
        QCOMPARE(m_controller->selectedSlotId(), selected);
        // Removing the selected one clears the slot selection.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, SlotRowDelegate::trashRect(rowRect(1)).center());
        QCOMPARE(labelsOf(slots()), QStringList{"SOLT 2"});
        QCOMPARE(m_controller->selectedSlotId(), QString());
    }

    // Two rows of three, listed shuffled, with two repeated labels and an empty one; the lower row
    // sits a little higher on its left, within the row tolerance.
    void duplicatesMarkedAndRenumberedInReadingOrder() {
        QVERIFY(
            openWith({boxAt(300, 330, "SOLT 2", "b3"), boxAt(100, 100, "SOLT 2", "a1"), boxAt(200, 110, "SOLT 5", "a2"),
                      boxAt(100, 300, "", "b1"), boxAt(300, 95, "SOLT 4", "a3"), boxAt(200, 320, "SOLT 5", "b2")}));
        SlotListModel* model = panel()->model();
        const QList<bool> marked{true, true, true, false, false, true};
        for (int row = 0; row < model->rowCount(); ++row) {
            QCOMPARE(model->index(row).data(SlotListModel::DuplicateRole).toBool(), marked[row]);
            QCOMPARE(model->index(row).data(Qt::ToolTipRole).toString(),
                     marked[row] ? QStringLiteral("编号重复") : QString());
        }

        QSignalSpy changes(m_controller.get(), &WorkspaceController::documentChanged);
        QTest::mouseClick(panel()->renumberButton(), Qt::LeftButton);
        QCOMPARE(changes.size(), 1);
        QStringList ids;
        for (const Slot& s : slots())
            ids << s.id;
        QCOMPARE(ids, (QStringList{"a1", "a2", "a3", "b1", "b2", "b3"}));
        QCOMPARE(labelsOf(slots()), (QStringList{"SOLT 1", "SOLT 2", "SOLT 3", "SOLT 4", "SOLT 5", "SOLT 6"}));
        for (int row = 0; row < model->rowCount(); ++row) {
            QVERIFY(!model->index(row).data(SlotListModel::DuplicateRole).toBool());
            QCOMPARE(model->index(row).data().toString(), QStringLiteral("SOLT %1").arg(row + 1));
        }
    }

    void renumberRowTolerance_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");  // labels of the left box, then of the right box
        // The right box's centroid is 60 px higher: another row at 1024 px, the same row at 2048 px.
        QTest::newRow("1024 wide: two rows") << 1024 << "P" << QStringList{"P 2", "P 1"};
        QTest::newRow("2048 wide: one row") << 2048 << "P" << QStringList{"P 1", "P 2"};
        QTest::newRow("no prefix") << 2048 << "" << QStringList{"1", "2"};
    }

    void renumberRowTolerance() {
        QFETCH(int, width);
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        const QList<Slot> out =
            renumberInReadingOrder({boxAt(100, 160, "x", "left"), boxAt(400, 100, "x", "right")}, prefix, width);
        QCOMPARE(out.size(), 2);
        for (const Slot& s : out)
            QCOMPARE(s.label, expected[s.id == QLatin1String("left") ? 0 : 1]);
    }

    // The right column with a dozen slots, two sharing a label, one selected, kept as an artefact.
    void rightColumnScreenshot() {
        QList<Slot> twelve;
        for (int i = 0; i < 12; ++i)
            twelve << boxAt(80 + (i % 6) * 140, 120 + (i / 6) * 200, QStringLiteral("SOLT %1").arg(i == 7 ? 3 : i + 1));
        QVERIFY(openWith(twelve));
        m_controller->selectSlotOnly(twelve[4].id);
        QCOMPARE(panel()->badge()->text(), QStringLiteral("12"));
        // Let the layouts settle with the list scrolled into view below the map settings, then take
        // the column from the whole view so its translucent fill shows over the window's background
        // as on screen.
        auto* scroll = qobject_cast<QScrollArea*>(m_view->rightColumn());
        const auto listInView = [&] {
            scroll->ensureWidgetVisible(panel(), 0, 0);
            return panel()->view()->visibleRegion().boundingRect().height();
        };
        QTRY_COMPARE(listInView(), 12 * SlotRowDelegate::kRowHeight);
        QWidget* column = m_view->rightColumn();
        const QRect area(column->mapTo(m_view.get(), QPoint(0, 0)), column->size());
        // The selected row's pin is drawn in the brand light red; wait until the window shows it.
        SlotListView* list = panel()->view();
        const QRect pin(list->viewport()->mapTo(m_view.get(), SlotRowDelegate::pinRect(rowRect(4)).topLeft()),
                        QSize(16, 16));
        QImage shot;
        const auto pinIsBrandLight = [&] {
            shot = m_view->grab().toImage();
            for (int y = pin.top(); y <= pin.bottom(); ++y)
                for (int x = pin.left(); x <= pin.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.red() > 220 && c.green() < 110 && c.blue() < 120)
                        return true;
                }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pinIsBrandLight(), 5000);
        shot = shot.copy(area);
        const QString dir = qEnvironmentVariable("TARMELO_ARTEFACTS", QDir::currentPath());
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("slot_list_right_column.png"))));
    }
};

QTEST_MAIN(TestSlotListPanel)
#include "test_slot_list_panel.moc"
