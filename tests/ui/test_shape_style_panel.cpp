/*
 * Drives the shape style panel through a real workspace controller: pictures are imported, shapes
 * are appended and selected, and the panel's buttons, sliders and colour fields are checked
 * against the shape data the controller keeps. The Fixture owns the controller, a window and the
 * panel inside it, and finds the panel's widgets by object name or button text. Each slot builds
 * its own Fixture, so no state passes between tests. A shape needs an active image before it can
 * be added, so every test loads pictures first and then adds and selects a shape.
 */
#include "editor/editor_view.h"
#include "support/picture_files.h"
#include "ui/panels/color_pair.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/shape_style_panel.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tarmelo;

namespace {

// The panel in a right-column-wide window over a controller holding one image.
struct Fixture {
    WorkspaceController controller;
    QWidget window;
    ShapeStylePanel* panel = nullptr;

    // A 340 px wide column with the panel on top and a stretch below, so the panel keeps its own
    // height instead of filling the window.
    Fixture() {
        window.resize(340, 640);
        auto* column = new QVBoxLayout(&window);
        panel = new ShapeStylePanel(controller);
        column->addWidget(panel);
        column->addStretch(1);
    }

    // Returns null when no image is active or the id is not in its shapes, so tests can check for
    // removal by testing the pointer.
    const Shape* shape(const QString& id) const {
        const ImageDocument* doc = controller.activeImage();
        return doc ? findById(doc->shapes, id) : nullptr;
    }
    // Appends a 30 × 20 shape at (10, 10) in the default style to the active image and returns its
    // new id; the default opacity of 0 makes it hollow.
    QString addShape(const QString& kind, double fillOpacity = 0) {
        Shape s;
        s.id = newId();
        s.kind = kind;
        s.x = 10;
        s.y = 10;
        s.width = 30;
        s.height = 20;
        s.strokeColor = defaultShapeStyle.strokeColor;
        s.strokeWidth = defaultShapeStyle.strokeWidth;
        s.fillColor = defaultShapeStyle.fillColor;
        s.fillOpacity = fillOpacity;
        // The lambda takes the list by value and returns it with the shape appended, so the new
        // list is handed back whole.
        controller.changeShapes(controller.activeId(), [&](QList<Shape> list) { return list << s; });
        return s.id;
    }

    QString title() const { return panel->findChild<QLabel*>(QStringLiteral("panelTitle"))->text(); }
    ColorPair* pair(const char* name) const { return panel->findChild<ColorPair*>(QLatin1String(name)); }
    LabeledSlider* slider(const char* name) const { return panel->findChild<LabeledSlider*>(QLatin1String(name)); }
    // Linear search by visible caption; returns null when no push button carries that text.
    QPushButton* button(const QString& text) const {
        for (auto* b : panel->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QPushButton* hollow() const { return button(QStringLiteral("空心 (无填充)")); }
    QPushButton* solid() const { return button(QStringLiteral("实心 (半透明)")); }
    // Null-safe, and judged relative to the window, so it reports the panel's own show/hide logic
    // even before or apart from the window being shown.
    bool shows(QWidget* w) const { return w && w->isVisibleTo(&window); }
    // The fill colour, the fill-mode bar and the opacity slider are wrapped with their captions.
    bool showsFillColor() const { return shows(pair("fillColor")->parentWidget()); }
    // The hollow button sits in a bar that is itself wrapped with its caption, hence two steps up
    // to the widget that is shown or hidden.
    bool showsFillMode() const { return shows(hollow()->parentWidget()->parentWidget()); }
};

}  // namespace

class TestShapeStylePanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Imports two pictures (the first becomes active) and waits until the batch has ended; fails the test when it does
    // not.
    bool loadImage(WorkspaceController& c) {
        // The spy is attached before the import starts so a quickly emitted importFinished is not
        // missed.
        QSignalSpy done(&c, &WorkspaceController::importFinished);
        const QDir dir(m_dir.path());
        c.importImages({writePicture(dir, QStringLiteral("yard.png"), 200, 150),
                        writePicture(dir, QStringLiteral("other.png"), 200, 150)});
        // Up to ten seconds for the batch; an empty active id means nothing was imported, which
        // also counts as failure.
        return done.wait(10000) && !c.activeId().isEmpty();
    }

private Q_SLOTS:
    // The theme is applied once for the whole run, before any panel is built.
    void initTestCase() { applyTheme(*qApp); }

    // One row per shape kind: its expected panel title and whether the fill colour, fill mode and
    // opacity rows show; only rect and ellipse have a fill.
    void showsOnlyForASelectedShape_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fillRows");
        QTest::newRow("rect") << "rect"
                              << "图形样式 · 矩形" << true;
        QTest::newRow("ellipse") << "ellipse"
                                 << "图形样式 · 椭圆 / 圆" << true;
        QTest::newRow("line") << "line"
                              << "图形样式 · 直线" << false;
        QTest::newRow("arrow") << "arrow"
                               << "图形样式 · 箭头" << false;
    }
    void showsOnlyForASelectedShape() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(bool, fillRows);
        Fixture f;
        f.window.show();
        // The window is shown, so this hidden state is the panel's own choice while no image
        // exists.
        QVERIFY(!f.panel->isVisible());  // no image at all
        QVERIFY(loadImage(f.controller));
        // Solid, so that a line's fill fields would show if the kind were not checked.
        const QString id = f.addShape(kind, 0.4);
        QVERIFY(!f.panel->isVisible());  // a shape exists but is not selected

        // Selecting the shape is what shows the panel; adding it alone did not.
        f.controller.selectShape(id);
        QVERIFY(f.panel->isVisible());
        QCOMPARE(f.title(), title);
        QVERIFY(f.shows(f.pair("strokeColor")));
        QVERIFY(f.shows(f.slider("strokeWidth")));
        QCOMPARE(f.showsFillColor(), fillRows);
        QCOMPARE(f.showsFillMode(), fillRows);
        QCOMPARE(f.shows(f.slider("fillOpacity")), fillRows);
        QCOMPARE(f.panel->findChild<QToolButton*>(QStringLiteral("shapeDelete"))->toolTip(),
                 QStringLiteral("删除图形"));

        // Selecting a slot in the editor clears the shape selection, and the panel goes.
        f.controller.changeSlots(f.controller.activeId(), [](QList<Slot> s) {
            // A slot whose outline is a three-point triangle, appended the same way shapes are.
            return s << Slot{newId(), QStringLiteral("A1"), {{0, 0}, {10, 0}, {10, 10}}, {}};
        });
        f.controller.selectSlot(f.controller.activeImage()->slots[0].id);
        QVERIFY(!f.panel->isVisible());
        // So does another image becoming active.
        f.controller.selectShape(id);
        QVERIFY(f.panel->isVisible());
        // Switching to the second imported image hides the panel even though the shape id is
        // unchanged.
        f.controller.setActiveImage(f.controller.images()[1].id);
        QVERIFY(!f.panel->isVisible());
        // A line's fill fields stay as they were created.
        f.controller.setActiveImage(f.controller.images()[0].id);
        // Back on the first image, the line keeps the 0.4 opacity and default fill it was created
        // with; the panel never altered them.
        QCOMPARE(f.shape(id)->fillOpacity, 0.4);
        QCOMPARE(f.shape(id)->fillColor, defaultShapeStyle.fillColor);
    }

    void hollowAndSolid() {
        Fixture f;
        f.window.show();
        QVERIFY(loadImage(f.controller));
        const QString id = f.addShape(QStringLiteral("rect"));
        f.controller.selectShape(id);

        // A new rectangle is hollow.
        QVERIFY(f.hollow()->isChecked());
        // With opacity 0 the opacity slider stays hidden, so a hollow shape offers no opacity to
        // edit.
        QVERIFY(!f.solid()->isChecked());
        QVERIFY(!f.shows(f.slider("fillOpacity")));

        // From hollow, solid writes the panel's solidFillOpacity, which is 0.6, and the slider
        // shows 60%.
        QTest::mouseClick(f.solid(), Qt::LeftButton);
        QCOMPARE(f.shape(id)->fillOpacity, ShapeStylePanel::solidFillOpacity);
        QCOMPARE(f.shape(id)->fillOpacity, 0.6);
        QVERIFY(f.solid()->isChecked() && !f.hollow()->isChecked());
        QVERIFY(f.shows(f.slider("fillOpacity")));
        QCOMPARE(f.slider("fillOpacity")->valueText(), QStringLiteral("60%"));

        // Only when the variable is set, the panel is saved as a picture into that directory; the
        // test passes the same either way.
        if (qEnvironmentVariableIsSet("TARMELO_SCREENSHOT_DIR"))
            f.panel->grab().save(QDir(qEnvironmentVariable("TARMELO_SCREENSHOT_DIR")).filePath("shape-style-rect.png"));

        // Already solid: the present opacity stays.
        ShapePatch patch;
        // Patching through the controller, not the panel, still updates the slider text to 35%.
        patch.fillOpacity = 0.35;
        f.controller.patchShape(id, patch);
        QCOMPARE(f.slider("fillOpacity")->valueText(), QStringLiteral("35%"));
        QTest::mouseClick(f.solid(), Qt::LeftButton);
        QCOMPARE(f.shape(id)->fillOpacity, 0.35);

        // Through hollow, solid starts over at 0.6.
        QTest::mouseClick(f.hollow(), Qt::LeftButton);
        // Hollow writes exactly 0, hides the slider, and forgets the 0.35, so the next solid click
        // starts again at 0.6.
        QCOMPARE(f.shape(id)->fillOpacity, 0.0);
        QVERIFY(f.hollow()->isChecked() && !f.solid()->isChecked());
        QVERIFY(!f.shows(f.slider("fillOpacity")));
        QTest::mouseClick(f.solid(), Qt::LeftButton);
        QCOMPARE(f.shape(id)->fillOpacity, 0.6);
    }

    void sliders() {
        Fixture f;
        f.window.show();
        QVERIFY(loadImage(f.controller));
        // Created solid at 0.6, so the opacity slider is visible from the start.
        const QString id = f.addShape(QStringLiteral("ellipse"), 0.6);
        f.controller.selectShape(id);

        LabeledSlider* width = f.slider("strokeWidth");
        // Stroke width runs from 0 to 24 px; 0 is shown as "无" rather than "0px".
        QCOMPARE(width->valueText(), QStringLiteral("5px"));
        width->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(f.shape(id)->strokeWidth, 0.0);
        QCOMPARE(width->valueText(), QStringLiteral("无"));
        width->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(f.shape(id)->strokeWidth, 24.0);
        QCOMPARE(width->valueText(), QStringLiteral("24px"));

        // The opacity slider stops at 10 %: it never makes a solid shape hollow.
        LabeledSlider* opacity = f.slider("fillOpacity");
        opacity->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
        // The minimum of 0.1 keeps the shape solid, as the still-checked solid button confirms.
        QCOMPARE(f.shape(id)->fillOpacity, 0.1);
        QCOMPARE(opacity->valueText(), QStringLiteral("10%"));
        QVERIFY(f.solid()->isChecked());
        opacity->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // One step of 0.05 above 0.1 lands on the grid value exactly, so the comparison holds with
        // plain equality.
        QCOMPARE(f.shape(id)->fillOpacity, 0.15);  // on the step grid, not 0.15000000000000002
        opacity->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(f.shape(id)->fillOpacity, 1.0);
        QCOMPARE(opacity->valueText(), QStringLiteral("100%"));
    }

    // Each row gives a slider's range, step, format and the value shown; clamped rows check that
    // out-of-range values are pulled into range, and the last row that 33 snaps to 34 on a grid of
    // 2 from 16.
    void labeledSliderFormats_data() {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<bool>("noneAtZero");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("px at 0 without none") << 0.0 << 12.0 << 1.0 << false << false << 0.0 << "0px";
        QTest::newRow("none at 0") << 0.0 << 40.0 << 1.0 << false << true << 0.0 << "无";
        QTest::newRow("percent rounded") << 0.1 << 0.9 << 0.05 << true << false << 0.55 << "55%";
        QTest::newRow("clamped to the maximum") << 0.1 << 0.9 << 0.05 << true << false << 1.0 << "90%";
        QTest::newRow("clamped to the minimum") << 16.0 << 96.0 << 2.0 << false << false << 3.0 << "16px";
        QTest::newRow("nearest step") << 16.0 << 96.0 << 2.0 << false << false << 33.0 << "34px";
    }
    void labeledSliderFormats() {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        QFETCH(bool, percent);
        QFETCH(bool, noneAtZero);
        QFETCH(double, value);
        QFETCH(QString, text);
        // A standalone slider with the caption "x", formatted either as a percentage or with a px
        // suffix.
        LabeledSlider s(QStringLiteral("x"), minimum, maximum, step,
                        percent ? LabeledSlider::percent() : LabeledSlider::suffixed(QStringLiteral("px")), noneAtZero);
        QSignalSpy sent(&s, &LabeledSlider::valueChanged);
        s.setValue(value);
        QCOMPARE(s.valueText(), text);
        QVERIFY(sent.isEmpty());  // showing a value is not an edit
    }

    void colours() {
        Fixture f;
        f.window.show();
        QVERIFY(loadImage(f.controller));
        const QString id = f.addShape(QStringLiteral("rect"));
        f.controller.selectShape(id);

        // Typed text is sent exactly as typed, upper case and all, even while incomplete.
        QLineEdit* stroke = f.pair("strokeColor")->textField();
        // The default stroke colour as written in the field before any edit.
        QCOMPARE(stroke->text(), QStringLiteral("#ffd23f"));
        stroke->clear();
        QTest::keyClicks(stroke, QStringLiteral("#AB"));
        // Each keystroke reaches the shape at once, so the incomplete "#AB" is stored as it
        // stands.
        QCOMPARE(f.shape(id)->strokeColor, QStringLiteral("#AB"));
        QTest::keyClicks(stroke, QStringLiteral("CDEF"));
        QCOMPARE(f.shape(id)->strokeColor, QStringLiteral("#ABCDEF"));
        QCOMPARE(stroke->text(), QStringLiteral("#ABCDEF"));

        // The picker writes lower case, into the shape and the text field.
        ColorPair* fill = f.pair("fillColor");
        QTest::mouseClick(fill->swatch(), Qt::LeftButton);
        // The swatch click opens a colour dialog parented under the pair, so it can be found and
        // driven without a real user.
        auto* dialog = fill->findChild<QColorDialog*>();
        QVERIFY(dialog);
        dialog->setCurrentColor(QColor(0xAB, 0x12, 0xEF));
        dialog->accept();
        // Accepting writes the chosen colour in lower-case hex to the shape's fill and to the
        // pair's text field.
        QCOMPARE(f.shape(id)->fillColor, QStringLiteral("#ab12ef"));
        QCOMPARE(fill->textField()->text(), QStringLiteral("#ab12ef"));
        QCOMPARE(f.shape(id)->strokeColor, QStringLiteral("#ABCDEF"));  // one field per edit
    }

    void deleteButtonRemovesTheShape() {
        Fixture f;
        f.window.show();
        QVERIFY(loadImage(f.controller));
        // A second shape that is not selected, to show the button removes only the selected one.
        const QString kept = f.addShape(QStringLiteral("line"));
        const QString id = f.addShape(QStringLiteral("arrow"));
        f.controller.selectShape(id);
        QTest::mouseClick(f.panel->findChild<QToolButton*>(QStringLiteral("shapeDelete")), Qt::LeftButton);
        QVERIFY(!f.shape(id));
        QVERIFY(f.shape(kept));
        // After the removal nothing is selected and the panel hides with it.
        QVERIFY(f.controller.selectedShapeId().isEmpty());
        QVERIFY(!f.panel->isVisible());
    }

    // Backspace and Delete typed into a colour field edit the text; the editor beside it must
    // not take them as "delete the selection".
    void deleteKeysInAFieldStayInTheField() {
        Fixture f;
        // A real editor beside the panel, sharing the controller, so its Delete handling is live
        // during the test.
        auto* editor = new EditorView(f.controller, f.controller.vision());
        editor->setMinimumSize(300, 300);
        editor->setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout;
        row->addWidget(editor, 1);
        // The Fixture gave the window a QVBoxLayout, so the cast holds; index 0 puts the editor
        // row above the panel.
        static_cast<QVBoxLayout*>(f.window.layout())->insertLayout(0, row);
        f.window.resize(700, 900);
        f.window.show();
        // An active window is needed before widgets can take keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QVERIFY(loadImage(f.controller));
        const QString id = f.addShape(QStringLiteral("rect"));
        f.controller.selectShape(id);

        QLineEdit* field = f.pair("fillColor")->textField();
        field->setFocus();
        // Focus is waited for, since keys sent before it arrives would not count as typing in the
        // field.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, 5000);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(f.shape(id));
        // Backspace at the end drops the last hex digit; the shape survives and the fill text
        // follows.
        QCOMPARE(f.shape(id)->fillColor, QStringLiteral("#ffd23"));
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Delete);
        QVERIFY(f.shape(id));
        // Home then Delete removes the leading "#", again editing only the text.
        QCOMPARE(f.shape(id)->fillColor, QStringLiteral("ffd23"));
        QVERIFY(f.panel->isVisible());

        // The same key with the editor focused does delete: the filter was listening all along.
        editor->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), editor, 5000);
        // With the editor focused, Delete removes the selected shape and the panel hides.
        QTest::keyClick(editor, Qt::Key_Delete);
        QVERIFY(!f.shape(id));
        QVERIFY(!f.panel->isVisible());
    }
};

// Creates the application object and runs every private slot of the test class in order.
QTEST_MAIN(TestShapeStylePanel)
#include "test_shape_style_panel.moc"
