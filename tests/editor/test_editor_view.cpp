// The canvas editor driven by real mouse and key events under the offscreen platform.
// Mouse events go through the window system, so double-clicks and context-menu requests arise as
// they do for a user.
#define QTEST_QPA_MOUSE_HANDLING
#include "editor/array_dialog.h"
#include "editor/array_tool.h"
#include "editor/editor_view.h"
#include "editor/polygon_tool.h"
#include "fake_context.h"
#include "support/settle.h"

#include "core/blobs_and_pictures.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

using namespace tarmelo;

// Registers the point type with Qt's meta-type system, so QTest::addColumn<Point> and QFETCH in
// the data-driven tests below can store and fetch it.
Q_DECLARE_METATYPE(tarmelo::Point)

namespace {

// An editor of 1000 × 600 on one document; a 952 × 552 picture fits at scale 1 with offsets 24.
class Fixture {
public:
    // Builds one document of w × h, an editor on it, a 1000 × 600 window and keyboard focus. Every
    // test here relies on this order: the window must be active and focused before key clicks
    // reach the view. With the default 952 × 552 picture, screen = image + 24 on both axes.
    explicit Fixture(int w = 952, int h = 552) {
        ctx.doc = makeDocument(w, h);
        // The magic-wand function never runs an engine. It only records the seed and tolerance and
        // keeps the completion callback, so each test decides when and with what reply the request
        // ends.
        view = std::make_unique<EditorView>(ctx, [this](const QImage&, Point seed, int tolerance, auto done) {
            wandSeed = seed;
            wandTolerance = tolerance;
            wandDone = std::move(done);
        });
        // The document reports changes through this hook. The null check matters once a test has
        // reset the view, because a late reply can still change the document.
        ctx.changed = [this] {
            if (view)
                view->refresh();
        };
        view->resize(1000, 600);
        view->show();
        // Waits for activation rather than bare exposure, because the key tests need the window to
        // own the keyboard.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->setFocus();
    }

    // The polygon being drawn and not yet turned into a slot, read straight from the editor's
    // polygon tool.
    const Polygon& pending() const { return view->tool<PolygonTool>(tools::polygon)->pending(); }
    // The array tool's base box and row/column parameters persist across tool switches, so tests
    // read them here.
    const ArrayTool& array() const { return *view->tool<ArrayTool>(tools::array); }
    // Maps an image point to a widget pixel through the current view transform, rounded to whole
    // pixels. At the default fit, (100, 50) becomes (124, 74).
    QPoint at(Point p) const { return view->viewTransform().toScreen(p).toPoint(); }
    void click(Point p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        QTest::mouseClick(view.get(), b, m, at(p));
    }
    // Drags in image coordinates. The press, the four intermediate moves and the release all
    // happen at mapped screen points, so the editor sees a real multi-step drag. Tests that count
    // change notifications depend on there being exactly four moves.
    void dragImage(Point from, Point to, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(view.get(), b, m, at(from));
        const QPoint a = at(from), z = at(to);
        // Moves land at 1/4, 2/4, 3/4 and 4/4 of the way. The last move is already at the target,
        // so the release adds no motion of its own.
        for (int i = 1; i <= 4; ++i)  // a few moves on the way, like a real hand
            mouseMove(a + (z - a) * i / 4);
        QTest::mouseRelease(view.get(), b, m, z);
    }
    void mouseMove(QPoint pos) { QTest::mouseMove(view.get(), pos); }
    // Changing the tool goes through the context, as the workspace would do it, not through the
    // view.
    void setTool(const QString& tool) { ctx.setTool(tool); }
    template <typename W>
    W* child(const char* name) const {
        return view->findChild<W*>(QLatin1String(name));
    }

    FakeContext ctx;
    std::unique_ptr<EditorView> view;
    // The completion callback handed over by the last wand request. It is empty until a wand click
    // has happened.
    std::function<void(EngineReply<Polygon>)> wandDone;
    Point wandSeed;
    int wandTolerance = 0;
};

// Sends a wheel event straight to the widget, with only a vertical angle delta and no pixel delta.
// An angle of 120 is one standard notch; 0 stands for a scroll with no vertical part.
void wheel(QWidget* w, QPoint pos, int angleY) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// Drives the editor as a user would and checks the view transform, the document, the calls it
// makes to the context, and its child widgets.
class TestEditorView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fit uses the area left after a 24 px margin: 952 × 552. Scale = min(952/2048, 552/1024)
    // = 0.46484375. The scaled height is 1024 × 0.46484375 = 476, so oy = (600 − 476) / 2 = 62.
    // The narrower axis keeps ox at the 24 px margin.
    void opensFitted() {
        Fixture f(2048, 1024);
        QCOMPARE(f.view->viewTransform().scale, 0.46484375);
        QCOMPARE(f.view->viewTransform().ox, 24.0);
        QCOMPARE(f.view->viewTransform().oy, 62.0);
        QVERIFY(f.pending().isEmpty());
        QVERIFY(!f.array().base());
        QCOMPARE(f.array().params(), ArrayParams{});
        QVERIFY(f.child<ArrayDialog>("arrayDialog")->isHidden());
    }

    // One notch up multiplies the scale by 1.12: 0.46484375 × 1.12 = 0.520625. The image point
    // under (524, 362) must stay put. It sits 500 and 300 screen px from the old origin, and those
    // become 560 and 336, so ox = 524 − 560 = −36 and oy = 362 − 336 = 26.
    void wheelZoomsAroundThePointer() {
        Fixture f(2048, 1024);
        wheel(f.view.get(), QPoint(524, 362), 120);
        QVERIFY(qAbs(f.view->viewTransform().scale - 0.520625) < 1e-12);
        QVERIFY(qAbs(f.view->viewTransform().ox + 36) < 1e-9);
        QVERIFY(qAbs(f.view->viewTransform().oy - 26) < 1e-9);
        wheel(f.view.get(), QPoint(524, 362), -120);
        // After the −120 notch undoes the zoom, this zero-delta event divides by 1.12 once more.
        // The check below therefore expects one step below the fitted scale.
        wheel(f.view.get(), QPoint(524, 362), 0);  // a sideways scroll zooms out too
        QVERIFY(qAbs(f.view->viewTransform().scale - 0.46484375 / 1.12) < 1e-12);
    }

    // Resizing discards any user zoom or pan and refits. The expected values come from the same
    // fitView the editor is assumed to use, for the new 1200 × 700 size.
    void resizeRefitsAfterZoomAndPan() {
        Fixture f(2048, 1024);
        wheel(f.view.get(), QPoint(100, 100), 120);
        // A middle-button drag pans the view. Its effect must not survive the resize either.
        f.dragImage({500, 500}, {700, 600}, {}, Qt::MiddleButton);
        f.view->resize(1200, 700);
        const ViewTransform expected = fitView(QSizeF(1200, 700), 2048, 1024);
        QCOMPARE(f.view->viewTransform().scale, expected.scale);
        QCOMPARE(f.view->viewTransform().ox, expected.ox);
        QCOMPARE(f.view->viewTransform().oy, expected.oy);
    }

    // Ctrl+0 fits again after zoom and pan; a plain 0 does not; a picture past the old 5 % limit
    // fits whole.
    void ctrlZeroFits() {
        // A 20000 × 100 picture fits at 952/20000 = 0.0476, below 0.05, and its scaled width stays
        // within the 952 px that the two 24 px margins leave.
        Fixture f(20000, 100);
        const ViewTransform fitted = fitView(QSizeF(1000, 600), 20000, 100);
        QCOMPARE(f.view->viewTransform().scale, fitted.scale);
        QVERIFY(fitted.scale < 0.05 && 20000 * fitted.scale <= 1000 - 48 + 1e-6);
        wheel(f.view.get(), QPoint(100, 100), 120);
        f.dragImage({5000, 50}, {7000, 60}, {}, Qt::MiddleButton);
        // Without Ctrl, the 0 key must leave the zoomed and panned transform alone.
        QTest::keyClick(f.view.get(), Qt::Key_0);
        QVERIFY(f.view->viewTransform().scale != fitted.scale);
        QTest::keyClick(f.view.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(f.view->viewTransform().scale, fitted.scale);
        QCOMPARE(f.view->viewTransform().ox, fitted.ox);
        QCOMPARE(f.view->viewTransform().oy, fitted.oy);
    }

    // Panning is checked with the middle button in tools that use the left button for other work,
    // and with both left and right buttons in the pan tool itself.
    void middleButtonPansInAnyTool_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("select, middle") << "select" << Qt::MiddleButton;
        QTest::newRow("polygon, middle") << "polygon" << Qt::MiddleButton;
        QTest::newRow("pan, left") << "pan" << Qt::LeftButton;
        QTest::newRow("pan, right") << "pan" << Qt::RightButton;
    }
    // A slot lies under the press point. The check is that panning wins over selecting, drawing or
    // moving it.
    void middleButtonPansInAnyTool() {
        QFETCH(QString, tool);
        QFETCH(Qt::MouseButton, button);
        Fixture f;
        f.ctx.doc.slots = {makeSlot(QStringLiteral("SOLT 1"), {{0, 0}, {300, 0}, {300, 300}, {0, 300}})};
        f.setTool(tool);
        QTest::mousePress(f.view.get(), button, {}, QPoint(100, 100));
        f.mouseMove(QPoint(130, 90));
        f.mouseMove(QPoint(150, 80));
        QTest::mouseRelease(f.view.get(), button, {}, QPoint(150, 80));
        // The pointer moved from (100, 100) to (150, 80), so the offsets shift by +50 and −20 from
        // the default 24. No slot change or selection may come out of the gesture.
        QCOMPARE(f.view->viewTransform().ox, 24.0 + 50);
        QCOMPARE(f.view->viewTransform().oy, 24.0 - 20);
        QVERIFY(f.pending().isEmpty());
        QCOMPARE(f.ctx.count(QStringLiteral("changeSlots")), 0);
        QVERIFY(f.ctx.slotId.isEmpty());
    }

    // Closing is judged in screen pixels. 8 px from the first point closes, 10 px adds a fourth
    // point. At half scale (1904 × 1104 fits at 0.5), 8 screen px is still close enough, although
    // it is 16 image px.
    void polygonClosesNearTheFirstPoint_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("offset");    // screen pixels from the first point
        QTest::addColumn<int>("vertices");  // of the new slot; 0 for none
        QTest::addColumn<int>("pending");
        QTest::newRow("8 px closes") << QSize(952, 552) << 8 << 3 << 0;
        QTest::newRow("10 px adds a point") << QSize(952, 552) << 10 << 0 << 4;
        QTest::newRow("8 screen px at half scale") << QSize(1904, 1104) << 8 << 3 << 0;
    }
    void polygonClosesNearTheFirstPoint() {
        QFETCH(QSize, picture);
        QFETCH(int, offset);
        QFETCH(int, vertices);
        QFETCH(int, pending);
        Fixture f(picture.width(), picture.height());
        f.setTool(tools::polygon);
        for (QPoint p : {QPoint(100, 100), QPoint(300, 100), QPoint(300, 300)})
            QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, p);
        // The fourth click lands offset screen px to the right of the first point, at (100, 100).
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(100 + offset, 100));
        QCOMPARE(f.ctx.doc.slots.size(), vertices ? 1 : 0);
        QCOMPARE(f.pending().size(), pending);
        if (vertices) {
            const Slot& s = f.ctx.doc.slots.first();
            QCOMPARE(s.points.size(), vertices);
            // When the polygon closes, the near click is not stored. The first vertex stays where
            // the first click put it.
            QCOMPARE(s.points.first(), f.view->viewTransform().toImage(QPointF(100, 100)));
            QCOMPARE(s.label, QStringLiteral("SOLT 1"));
            QCOMPARE(f.ctx.slotId, s.id);
        }
    }

    // Return finishes a polygon only when it has at least three points; with fewer, the pending
    // points are thrown away. A double-click adds its own point before closing, which gives four
    // points ending at (10, 100).
    void polygonFinishing() {
        Fixture f;
        f.setTool(tools::polygon);
        f.click({10, 10});
        f.click({100, 10});
        QTest::keyClick(f.view.get(), Qt::Key_Return);  // two points: dropped without a slot
        QVERIFY(f.pending().isEmpty());
        QVERIFY(f.ctx.doc.slots.isEmpty());

        f.click({10, 10});
        f.click({100, 10});
        f.click({100, 100});
        QTest::mouseDClick(f.view.get(), Qt::LeftButton, {}, f.at({10, 100}));
        QCOMPARE(f.ctx.doc.slots.size(), 1);
        QCOMPARE(f.ctx.doc.slots.first().points.size(), 4);
        QCOMPARE(f.ctx.doc.slots.first().points.last(), (Point{10, 100}));
    }

    // Each right click removes the latest pending point. On an empty polygon it does nothing and
    // creates no slot.
    void secondaryClickTakesBackAPoint() {
        Fixture f;
        f.setTool(tools::polygon);
        f.click({10, 10});
        f.click({100, 10});
        // The position of the right click plays no part: it is far from both points and still
        // removes the last one.
        f.click({200, 200}, Qt::RightButton);
        QCOMPARE(f.pending(), (Polygon{{10, 10}}));
        f.click({200, 200}, Qt::RightButton);
        f.click({200, 200}, Qt::RightButton);  // nothing left: nothing happens
        QVERIFY(f.pending().isEmpty());
        QVERIFY(f.ctx.doc.slots.isEmpty());
    }

    void escapeAndToolChangesEmptyThePendingPolygon() {
        Fixture f;
        f.setTool(tools::polygon);
        f.click({10, 10});
        f.click({100, 10});
        QTest::keyClick(f.view.get(), Qt::Key_Escape);
        QVERIFY(f.pending().isEmpty());
        f.click({10, 10});
        // Switching to another tool and back clears the pending polygon, just as Escape does.
        f.setTool(tools::wand);
        f.setTool(tools::polygon);
        QVERIFY(f.pending().isEmpty());
    }

    // A shape is only made when the drag is big enough. A 6-px-wide box is dropped and a 7 × 7 box
    // is kept. A zero-height line is kept, so the size rule is not the same for every kind.
    void shapeDrags_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<Point>("from");
        QTest::addColumn<Point>("to");
        QTest::addColumn<bool>("made");
        QTest::newRow("rect 6 x 50") << "rect" << Point{100, 100} << Point{106, 150} << false;
        QTest::newRow("rect 7 x 7") << "rect" << Point{100, 100} << Point{107, 107} << true;
        // Dragging toward the top-left still gives a box normalised from both corners, and diag
        // stays "tlbr".
        QTest::newRow("arrow up-left") << "arrow" << Point{300, 200} << Point{100, 50} << true;
        QTest::newRow("flat line") << "line" << Point{100, 100} << Point{150, 100} << true;
    }
    void shapeDrags() {
        QFETCH(QString, tool);
        QFETCH(Point, from);
        QFETCH(Point, to);
        QFETCH(bool, made);
        Fixture f;
        f.setTool(tool);
        f.dragImage(from, to);
        QCOMPARE(f.ctx.doc.shapes.size(), made ? 1 : 0);
        // A made shape switches the tool to select and selects the shape. A dropped one leaves the
        // drawing tool active.
        QCOMPARE(f.ctx.toolId, made ? tools::select : tool);
        QVERIFY(f.view->dragKind().isEmpty());
        if (!made)
            return;
        const Shape& s = f.ctx.doc.shapes.first();
        QCOMPARE(s.kind, tool);
        QCOMPARE(boxOf(s), boxFromCorners(from, to));
        QCOMPARE(s.diag, QStringLiteral("tlbr"));
        QCOMPARE(f.ctx.shapeId, s.id);
    }

    // A drag whose release never arrived ends at the next press instead of blocking every press.
    void aLostReleaseDoesNotWedgeTheEditor() {
        Fixture f;
        f.setTool(tools::rect);
        // Sends raw events with the left button reported as held in each one, so the view sees a
        // press and a move but never a release.
        const auto send = [&](QEvent::Type type, Point p, Qt::MouseButton button) {
            const QPointF pos = f.at(p);
            QMouseEvent e(type, pos, f.view->mapToGlobal(pos), button, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.view.get(), &e);
        };
        send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        send(QEvent::MouseMove, {150, 140}, Qt::NoButton);  // and no release after it
        QCOMPARE(f.view->dragKind(), QStringLiteral("shape-create"));
        // This second press first ends the stale drag at (400, 400). The shape grows to width and
        // height 300 from (100, 100). The tool has already changed to select, so the press then
        // lands on the new shape's bottom-right corner handle.
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, f.at({400, 400}));
        // The old drag ended where the pointer went and made its shape; the press then ran anew
        // in "select" and took the new shape's corner handle.
        QCOMPARE(f.ctx.doc.shapes.size(), 1);
        QCOMPARE(boxOf(f.ctx.doc.shapes.first()), (Box{100, 100, 300, 300}));
        QCOMPARE(f.view->dragKind(), QStringLiteral("shape-resize"));
        QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, f.at({400, 400}));
        QVERIFY(f.view->dragKind().isEmpty());
    }

    // With the slot selected, pressing on its vertex (300, 300) drags only that vertex. The label
    // offset is not changed.
    void draggingAVertexMovesOnlyIt() {
        Fixture f;
        Slot slot = makeSlot(QStringLiteral("SOLT 1"), {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
        slot.labelOffset = Point{5, -7};
        f.ctx.doc.slots = {slot};
        f.ctx.slotId = slot.id;
        f.view->refresh();
        f.ctx.calls.clear();
        f.dragImage({300, 300}, {400, 350});
        const Slot& moved = f.ctx.doc.slots.first();
        QCOMPARE(moved.points, (Polygon{{100, 100}, {300, 100}, {400, 350}, {100, 300}}));
        QCOMPARE(moved.labelOffset, std::optional<Point>(Point{5, -7}));
        // Each of the four moves in dragImage sends its own slot change. The release adds none.
        QCOMPARE(f.ctx.count(QStringLiteral("changeSlots")), 4);  // one per move
        QCOMPARE(f.ctx.slotId, slot.id);
    }

    // An unselected slot can be selected and moved in one drag.
    void draggingABodyAndALabel() {
        Fixture f;
        const Slot slot = makeSlot(QStringLiteral("SOLT 1"), {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
        f.ctx.doc.slots = {slot};
        f.view->refresh();
        f.dragImage({120, 120}, {160, 140});  // the body: selects and moves the polygon
        QCOMPARE(f.ctx.slotId, slot.id);
        QCOMPARE(f.ctx.doc.slots.first().points.first(), (Point{140, 120}));
        // After the move by (40, 20) the square spans (140, 120) to (340, 320), so its centroid,
        // where the label sits, is (240, 220). Dragging the label by (10, 40) changes only its
        // offset.
        f.dragImage({240, 220}, {250, 260});  // the label, now at the centroid (240, 220)
        QCOMPARE(f.ctx.doc.slots.first().labelOffset, std::optional<Point>(Point{10, 40}));
        QCOMPARE(f.ctx.doc.slots.first().points.first(), (Point{140, 120}));
    }

    void shiftResizeKeepsTheRatio_data() {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRectF>("box");
        // Dragging the top-left handle of 100, 100, 200 × 100 to (150, 130) keeps the bottom-right
        // corner at (300, 200): 150 × 70.
        QTest::newRow("free") << false << QRectF(150, 130, 150, 70);
        // With Shift the 2:1 ratio holds. The new width 150 gives a height of 75, so the top moves
        // to 200 − 75 = 125.
        QTest::newRow("shift") << true << QRectF(150, 125, 150, 75);
    }
    // The shape is selected before the drag, so the press at its corner lands on a resize handle.
    void shiftResizeKeepsTheRatio() {
        QFETCH(bool, shift);
        QFETCH(QRectF, box);
        Fixture f;
        const Shape shape = makeShape(QStringLiteral("rect"), 100, 100, 200, 100);
        f.ctx.doc.shapes = {shape};
        f.ctx.shapeId = shape.id;
        f.view->refresh();
        f.dragImage({100, 100}, {150, 130}, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const Shape& s = f.ctx.doc.shapes.first();
        QCOMPARE(QRectF(s.x, s.y, s.width, s.height), box);
    }

    // A layer that is hidden but selected still shows handles and can be resized.
    void resizingAHiddenSelectedLayer() {
        Fixture f;
        Layer layer;
        layer.id = newId();
        layer.x = 100, layer.y = 100, layer.width = 200, layer.height = 100;
        layer.visible = false;
        f.ctx.doc.overlays = {layer};
        f.ctx.layerId = layer.id;
        f.view->refresh();
        // The east handle sits at the middle of the right edge, (300, 150). It changes only the
        // width: 200 + 40. The vertical movement of 70 is ignored.
        f.dragImage({300, 150}, {340, 220});  // the "e" handle
        QCOMPARE(f.ctx.doc.overlays.first().width, 240.0);
        QCOMPARE(f.ctx.doc.overlays.first().height, 100.0);
    }

    // The workspace removes the selection (what goes first is its rule); the keys only ask.
    void deleteKeysAskTheWorkspace() {
        // Delete and Backspace both ask the context to delete the selection, once per key. The
        // shape list stays as it was.
        Fixture f;
        const Shape shape = makeShape(QStringLiteral("ellipse"), 100, 100, 50, 50);
        f.ctx.doc.shapes = {shape};
        f.ctx.shapeId = shape.id;
        f.view->refresh();
        f.ctx.calls.clear();
        QTest::keyClick(f.view.get(), Qt::Key_Delete);
        QTest::keyClick(f.view.get(), Qt::Key_Backspace);
        QCOMPARE(f.ctx.calls, QStringList({"deleteSelection", "deleteSelection"}));
        QCOMPARE(f.ctx.doc.shapes.size(), 1);  // the editor changes no list itself
    }

    // Every tool gets the keys and the secondary click first; what it does not take still works
    // in it, and none of them touches an array base the array tool left behind.
    void keysAndSecondaryClickInEveryTool_data() {
        // One row per tool, named after the tool id.
        QTest::addColumn<QString>("tool");
        for (const QString& tool : {tools::select, tools::polygon, tools::wand, tools::region, tools::array, tools::pan,
                                    tools::rect, tools::ellipse, tools::line, tools::arrow})
            QTest::newRow(qPrintable(tool)) << tool;
    }
    void keysAndSecondaryClickInEveryTool() {
        QFETCH(QString, tool);
        Fixture f;
        // An array base is laid first, so each row can check that the later tool leaves it and its
        // dialog in place.
        f.setTool(tools::array);
        f.dragImage({100, 100}, {140, 180});
        f.setTool(tool);
        f.ctx.calls.clear();
        const QPoint at = f.at({300, 300});
        // A context-menu event is sent directly, as a secondary click would produce, at a point
        // with nothing under it.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.view->mapToGlobal(at));
        QApplication::sendEvent(f.view.get(), &menu);
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete})
            QTest::keyClick(f.view.get(), Qt::Key(key));
        // Of Return, Escape and Delete, only Delete reaches the context, whatever the tool.
        QCOMPARE(f.ctx.calls, QStringList{QStringLiteral("deleteSelection")});
        QCOMPARE(f.array().base(), std::optional<Box>(Box{100, 100, 40, 80}));
        QVERIFY(f.child<ArrayDialog>("arrayDialog")->isVisible());
    }

    // The array tool shows a hint until a base exists. Then the dialog takes over and the hint bar
    // is hidden.
    void arrayBaseAndDialog() {
        Fixture f;
        f.setTool(tools::array);
        QCOMPARE(f.view->hintText(), QStringLiteral("先按住拖出「一个车位」的矩形作为基准，松手后设置行列数批量生成"));
        f.dragImage({100, 100}, {140, 180});
        QCOMPARE(f.array().base(), std::optional<Box>(Box{100, 100, 40, 80}));
        ArrayDialog* dialog = f.child<ArrayDialog>("arrayDialog");
        QVERIFY(dialog->isVisible());
        // QRect::right is inclusive, so 987 leaves a 12 px margin to the window's right edge,
        // matching the 12 px from the top.
        QCOMPARE(dialog->geometry().right(), 1000 - 12 - 1);
        QCOMPARE(dialog->geometry().top(), 12);
        QCOMPARE(dialog->width(), 240);
        QVERIFY(f.view->hintText().isEmpty());
        QVERIFY(f.child<QLabel>("hintBar")->isHidden());

        // Too small a base keeps the one there is.
        f.dragImage({300, 300}, {305, 400});
        // A 5 × 100 box is rejected with a timed message shown for 2000 ms, and the earlier 40 ×
        // 80 base stays.
        QCOMPARE(f.ctx.timed.last(), qMakePair(QStringLiteral("请拖出一个车位大小的矩形作为阵列基准"), 2000));
        QCOMPARE(f.array().base(), std::optional<Box>(Box{100, 100, 40, 80}));

        // Presses and wheel turns on the panel do not reach the canvas beneath it.
        f.setTool(tools::polygon);
        // The panel sits over the canvas. A click on it in the polygon tool must add no point, and
        // a wheel turn must not zoom.
        const ViewTransform before = f.view->viewTransform();
        QTest::mouseClick(f.child<QLabel>("arrayTip"), Qt::LeftButton);
        wheel(f.child<QLabel>("arrayTip"), QPoint(5, 5), 120);
        QVERIFY(f.pending().isEmpty());
        QCOMPARE(f.view->viewTransform().scale, before.scale);

        // The tool may change; the dialog stays until generate or cancel.
        f.setTool(tools::select);
        // Escape neither closes the dialog nor drops the base. Only the cancel button does both.
        QTest::keyClick(f.view.get(), Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QPushButton* cancel = f.child<QPushButton>("arrayCancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!f.array().base());
        QVERIFY(dialog->isHidden());
    }

    // The count label shows rows × cols, 3 × 5 = 15 by default. Values out of range are clamped as
    // they are typed; an empty field keeps the previous value.
    void arrayFieldsClampAndKeep() {
        Fixture f;
        f.setTool(tools::array);
        f.dragImage({100, 100}, {140, 180});
        auto* rows = f.child<QLineEdit>("rowsField");
        auto* gapX = f.child<QLineEdit>("gapXField");
        auto* count = f.child<QLabel>("arrayCount");
        QCOMPARE(count->text(), QStringLiteral("15 个车位"));
        rows->setFocus();
        rows->selectAll();
        // Typing "80" over the selection is clamped to 50 rows, and the field is rewritten to
        // "50". The count becomes 50 × 5 = 250.
        QTest::keyClicks(rows, QStringLiteral("80"));
        QCOMPARE(f.array().params().rows, 50);
        QCOMPARE(rows->text(), QStringLiteral("50"));
        QCOMPARE(count->text(), QStringLiteral("250 个车位"));
        rows->selectAll();
        QTest::keyClick(rows, Qt::Key_Backspace);  // empty: the last value stays
        QCOMPARE(f.array().params().rows, 50);
        QTest::keyClick(rows, Qt::Key_Return);
        QCOMPARE(rows->text(), QStringLiteral("50"));
        gapX->setFocus();
        gapX->selectAll();
        // A horizontal gap of −300 is clamped to −200.
        QTest::keyClicks(gapX, QStringLiteral("-300"));
        QCOMPARE(f.array().params().gapX, -200);
        auto* slider = f.child<QSlider>("angleSlider");
        slider->setValue(30);
        QCOMPARE(f.array().params().angle, 30);
        const QList<QLabel*> labels = f.child<ArrayDialog>("arrayDialog")->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("旋转角度 30°"); }));
    }

    // Backspace while a field has focus edits the text only. It must not delete the selected
    // shape, although Backspace on the canvas would.
    void backspaceInAFieldDeletesNothing() {
        Fixture f;
        const Shape shape = makeShape(QStringLiteral("rect"), 500, 100, 50, 50);
        f.ctx.doc.shapes = {shape};
        f.setTool(tools::array);
        f.dragImage({100, 100}, {140, 180});
        f.ctx.shapeId = shape.id;
        f.view->refresh();
        auto* cols = f.child<QLineEdit>("colsField");
        cols->setFocus();
        // Puts the cursor at the end of the default "5", so one Backspace empties the field.
        cols->end(false);
        QTest::keyClick(cols, Qt::Key_Backspace);  // "5" becomes empty: the value stays 5
        QTest::keyClicks(cols, QStringLiteral("7"));
        QCOMPARE(f.array().params().cols, 7);
        QCOMPARE(f.ctx.count(QStringLiteral("deleteSelection")), 0);
    }

    void generateAddsTheGridInOneStep_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("default 3 x 5") << 3 << 5;
        QTest::newRow("largest 50 x 50") << 50 << 50;
    }
    // The generated grid goes into the document as one slot change. Its labels continue the
    // existing numbering, and the tool goes back to select with nothing selected.
    void generateAddsTheGridInOneStep() {
        QFETCH(int, rows);
        QFETCH(int, cols);
        Fixture f;
        // Four existing slots, labelled SOLT 1 to SOLT 4, so the grid's numbering has to start at
        // 5.
        for (int i = 1; i <= 4; ++i)
            f.ctx.doc.slots.append(makeSlot(slotLabel(QStringLiteral("SOLT"), i), {{0, 0}, {5, 0}, {5, 5}}));
        f.setTool(tools::array);
        // The base is 10 × 6, which is accepted although a 5-wide base was rejected above.
        f.dragImage({100, 100}, {110, 106});
        // Fills rows and then cols by typing, as a user would. The later checks use both values.
        for (auto [name, value] : {std::pair{"rowsField", rows}, std::pair{"colsField", cols}}) {
            auto* field = f.child<QLineEdit>(name);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::number(value));
        }
        f.ctx.calls.clear();
        QTest::mouseClick(f.child<QPushButton>("arrayGenerate"), Qt::LeftButton);
        const int n = rows * cols;
        QCOMPARE(f.ctx.count(QStringLiteral("changeSlots")), 1);
        QCOMPARE(f.ctx.doc.slots.size(), 4 + n);
        QCOMPARE(f.ctx.doc.slots[4].label, QStringLiteral("SOLT 5"));
        // Labels go row by row, so the last slot of the first row is number 4 + cols.
        QCOMPARE(f.ctx.doc.slots[4 + cols - 1].label, QStringLiteral("SOLT %1").arg(4 + cols));
        QCOMPARE(f.ctx.doc.slots.last().label, QStringLiteral("SOLT %1").arg(4 + n));
        QCOMPARE(f.ctx.doc.slots.last().points.size(), 4);
        QCOMPARE(f.ctx.toolId, tools::select);
        QVERIFY(f.ctx.slotId.isEmpty());
        QCOMPARE(f.ctx.timed.last(), qMakePair(QStringLiteral("已生成 %1 个车位").arg(n), 1800));
        QVERIFY(!f.array().base());
        QVERIFY(f.child<ArrayDialog>("arrayDialog")->isHidden());
        QCOMPARE(f.array().params().rows, rows);  // kept for the next array
    }

    // The three replies: a polygon of three points, one of only two points, and an error.
    void wandClick_data() {
        QTest::addColumn<int>("outcome");  // 0 a polygon, 1 nothing found, 2 an engine failure
        QTest::addColumn<int>("slots");
        QTest::addColumn<QString>("message");
        QTest::newRow("found") << 0 << 1 << "";
        QTest::newRow("nothing") << 1 << 0
                                 << "未选中合适区域：请调整右上角「魔棒容差」（选区过大就调小，选不全就调大）后再点";
        QTest::newRow("failure") << 2 << 0 << "";
    }
    // A click goes out as a wand request with the context's tolerance, and the editor shows a busy
    // text. Only the reply decides whether a slot appears.
    void wandClick() {
        QFETCH(int, outcome);
        QFETCH(int, slots);
        QFETCH(QString, message);
        Fixture f;
        f.ctx.tolerance = 23;
        f.setTool(tools::wand);
        QCOMPARE(f.view->hintText(), QStringLiteral("点击货场区域自动勾勒轮廓"));
        // At the default fit, screen (124, 74) is image (100, 50), which is the seed checked
        // below.
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(124, 74));
        QCOMPARE(f.ctx.busy, std::optional<QString>(QStringLiteral("正在识别区域…")));
        QCOMPARE(f.wandSeed, (Point{100, 50}));
        QCOMPARE(f.wandTolerance, 23);
        QVERIFY(f.ctx.doc.slots.isEmpty());  // the request is still under way
        EngineReply<Polygon> reply;
        if (outcome == 0)
            reply.value = {{90, 40}, {110, 40}, {110, 60}};
        else if (outcome == 1)
            reply.value = {{90, 40}, {110, 40}};  // fewer than three points count as nothing
        else
            reply.error = QStringLiteral("引擎超时");
        // Runs the stored callback the way the engine would. A found polygon becomes a selected
        // slot. Two points produce the timed hint for 2800 ms. An error clears busy and adds no
        // timed message here.
        f.wandDone(reply);
        QCOMPARE(f.ctx.doc.slots.size(), slots);
        if (slots) {
            QCOMPARE(f.ctx.doc.slots.first().label, QStringLiteral("SOLT 1"));
            QCOMPARE(f.ctx.slotId, f.ctx.doc.slots.first().id);
        }
        if (message.isEmpty()) {
            QVERIFY(!f.ctx.busy);
            QVERIFY(f.ctx.timed.isEmpty());
        } else {
            QCOMPARE(f.ctx.timed.last(), qMakePair(message, 2800));
        }
    }

    // The wand reply is applied even after the editor that sent it has been destroyed. The slot is
    // added and busy cleared through the context alone.
    void wandResultOutlivesTheEditor() {
        Fixture f;
        f.setTool(tools::wand);
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(124, 74));
        // The view is gone from here on. The changed hook's null check keeps the refresh from
        // running.
        f.view.reset();  // another image became active meanwhile
        f.wandDone({Polygon{{0, 0}, {10, 0}, {10, 10}}, std::nullopt});
        QCOMPARE(f.ctx.doc.slots.size(), 1);
        QVERIFY(!f.ctx.busy);
    }

    // The hint depends on the tool, and for wand and region also on whether AI is on.
    void hints_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<QString>("hint");
        QTest::newRow("select") << "select" << false
                                << "点击选择车位/图层/图形 · 拖拽移动 · 拖角缩放(按住Shift锁比例) · Delete 删除";
        QTest::newRow("polygon") << "polygon" << false << "点击落点 · 双击/回车闭合 · 右键撤销点";
        QTest::newRow("wand ai") << "wand" << true << "AI 模式：点击车位/货场内部，自动精准抠出轮廓";
        QTest::newRow("region ai") << "region" << true << "按住拖出一个矩形框住多个车位，松手后 AI 自动批量识别";
        QTest::newRow("region classic") << "region" << false
                                        << "按住拖出一个矩形框住多个车位，松手后传统魔棒批量识别（AI 已关闭）";
        QTest::newRow("ellipse") << "ellipse" << false
                                 << "在图上按住拖拽即可画出图形，松手后自动切到选择工具调整大小/样式";
        QTest::newRow("pan") << "pan" << false << "拖拽平移 · 滚轮缩放";
    }
    void hints() {
        QFETCH(QString, tool);
        QFETCH(bool, ai);
        QFETCH(QString, hint);
        Fixture f;
        f.ctx.ai = ai;
        f.setTool(tool);
        auto* bar = f.child<QLabel>("hintBar");
        QCOMPARE(bar->text(), hint);
        QVERIFY(bar->isVisible());
        // The bar sits 12 px above the bottom edge (QRect::bottom is inclusive) and is centred on
        // x = 500 to within half a pixel.
        QCOMPARE(bar->geometry().bottom(), 600 - 12 - 1);
        // The bar lets mouse events through, so clicks under it still reach the canvas.
        QVERIFY(qAbs(bar->x() + bar->width() / 2.0 - 500) <= 0.5);
        QVERIFY(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The editing marks sit where they belong: vertex discs on the selected slot's corners, the
    // label frame's corner disc, handle squares on the selected shape's box, the array preview over
    // its base. TARMELO_EDITOR_SHOT names a PNG to keep the picture for a look.
    void marksSitOnTheirObjects() {
        // Fills the picture dark grey so the coloured marks can be told apart from it. A slot, a
        // shape and an array base sit in separate places.
        Fixture f;
        f.ctx.doc.bitmap.fill(QColor(0x30, 0x30, 0x30));
        f.view->refresh();
        const Slot slot = makeSlot(QStringLiteral("SOLT 1"), {{100, 300}, {260, 300}, {260, 420}, {100, 420}});
        const Shape shape = makeShape(QStringLiteral("rect"), 420, 260, 200, 120);
        f.ctx.doc.slots = {slot};
        f.ctx.doc.shapes = {shape};
        f.setTool(tools::array);
        // A 60 × 40 base with the array tool still active keeps its preview on screen while the
        // slot and shape are selected.
        f.dragImage({120, 120}, {180, 160});
        f.ctx.slotId = slot.id;
        f.ctx.shapeId = shape.id;  // both marked at once, as the workspace allows
        f.view->refresh();
        // Grabs the widget as RGB32, so pixel colours compare without alpha.
        const QImage shot = f.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const QString path = qEnvironmentVariable("TARMELO_EDITOR_SHOT"); !path.isEmpty())
            shot.save(path);

        // Samples at each object's own image coordinates mapped to the screen. A mark drawn
        // elsewhere would fail these checks.
        const auto colorAt = [&](Point p) { return QColor(shot.pixel(f.at(p))); };
        for (const Point& v : slot.points)
            QCOMPARE(colorAt(v), QColor(0x19, 0xc3, 0xff));
        for (const Point& h : handlePoints(boxOf(shape)))
            QCOMPARE(colorAt(h), QColor(Qt::white));
        // The label frame is placed from the slot, the document settings and the picture width.
        // Its top-left corner carries the marker disc.
        const LabelBox label = labelBox(slot, f.ctx.doc.settings, f.ctx.doc.width);
        QCOMPARE(colorAt({label.centre.x - label.halfWidth, label.centre.y - label.halfHeight}),
                 QColor(0xff, 0xd2, 0x3f));
        // The base is tinted more strongly than its neighbour to the right.
        const QColor base = colorAt({150, 140}), next = colorAt({150 + 60 + 8, 140});
        // The neighbour sample is 68 px right of the base sample, in the next preview cell. Both
        // must be reddish over the grey, with the base more strongly tinted.
        QVERIFY(base.red() > next.red() && next.red() > 0x30 + 20);
        QVERIFY(base.green() < 0x30 && next.green() < 0x30);
        // Outside the picture the editor's own background shows, not the picture.
        QVERIFY(QColor(shot.pixel(5, 5)) != QColor(0x30, 0x30, 0x30));
    }

    // Slots off screen are left out of the drawing, but never one whose label still shows.
    void aLabelShowsWhileItsSlotIsOffScreen() {
        // The slot lies wholly left of the picture, at x −500 to −400, but its label is moved on
        // screen.
        Fixture f;
        f.ctx.doc.bitmap.fill(Qt::black);
        Slot slot = makeSlot(QStringLiteral("SOLT 88"), {{-500, 200}, {-400, 200}, {-400, 260}, {-500, 260}});
        // The slot's centroid is (−450, 230). Adding the offset (900, 0) puts the label at (450,
        // 230).
        slot.labelOffset = Point{900, 0};  // the label sits at (450, 230)
        f.ctx.doc.slots = {slot};
        // With no stroke around the label, white pixels in the window around (450, 230) can only
        // come from the label.
        f.ctx.doc.settings.labelStrokeWidth = 0;
        f.view->refresh();
        const QImage shot = f.view->grab().toImage();
        int white = 0;
        // Counts white pixels in a 121 × 31 window around the label centre. More than 50 means the
        // label was drawn.
        for (int y = 230 - 15; y <= 230 + 15; ++y)
            for (int x = 450 - 60; x <= 450 + 60; ++x)
                white += QColor(shot.pixel(f.at({double(x), double(y)}))) == QColor(Qt::white);
        QVERIFY(white > 50);
    }

    // A document without a decoded picture is decoded from its source once; a source that does
    // not decode leaves the picture and its backdrop out and draws the rest.
    void decodesAPictureItWasNotGiven_data() {
        // One document carries a real PNG, the other bytes that do not decode.
        QTest::addColumn<bool>("decodable");
        QTest::newRow("png") << true;
        QTest::newRow("garbage") << false;
    }
    void decodesAPictureItWasNotGiven() {
        QFETCH(bool, decodable);
        // Without the PNG branch these bytes stay as they are and serve as the undecodable source.
        QByteArray bytes("not a picture");
        if (decodable) {
            QImage png(952, 552, QImage::Format_RGB32);
            png.fill(QColor(0x20, 0x80, 0x40));
            // The buffer writes into bytes, so after the clear the array holds exactly the encoded
            // PNG.
            QBuffer buffer(&bytes);
            bytes.clear();
            buffer.open(QIODevice::WriteOnly);
            png.save(&buffer, "PNG");
        }
        FakeContext ctx;
        ctx.doc = makeDocument(952, 552);
        ctx.doc.bitmap = QImage();
        ctx.doc.src = makeBlob(bytes);
        // No wand function is given, since this test never uses the wand.
        EditorView view(ctx, WandSelectFn{});
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint middle(500, 300);
        if (decodable) {
            // Decoding happens outside the first paint, so the test polls until the picture's
            // green shows in the middle.
            QTRY_COMPARE(QColor(view.grab().toImage().pixel(middle)), QColor(0x20, 0x80, 0x40));
        } else {
            // Waits for background work to finish. Then the middle must show neither the picture's
            // green nor a black backdrop.
            QVERIFY(settleBackground());  // the decoding has ended and been handed over
            const QColor c(view.grab().toImage().pixel(middle));
            QVERIFY(c != QColor(Qt::black) && c != QColor(0x20, 0x80, 0x40));  // no backdrop either
        }
        QVERIFY(ctx.doc.bitmap.isNull());  // the editor never writes into the document
        releaseBlob(ctx.doc.src);
    }

    // On a surface of twice the pixel density the picture covers the same logical rectangle.
    void drawsAtTheDevicePixelRatio() {
        // 952/3808 = 552/2208 = 0.25, so the picture fits exactly within the 24 px margins. At a
        // device ratio of 2, the picture is drawn at 0.5 device px per picture px.
        Fixture f(3808, 2208);  // fits at 0.25, 0.5 device pixels per picture pixel: a reduced copy
        f.ctx.doc.bitmap.fill(QColor(0x20, 0x80, 0x40));
        f.ctx.doc.settings.showHeader = false;
        f.view->refresh();
        // A 2000 × 1200 surface at ratio 2 is logically 1000 × 600, the size of the view.
        QImage surface(2000, 1200, QImage::Format_ARGB32_Premultiplied);
        surface.setDevicePixelRatio(2);
        surface.fill(Qt::transparent);
        // The first render can only start the reduction, so a second render is made once
        // drawingPending turns false.
        f.view->render(&surface);
        // A picture this large is reduced on a pool thread; the frame after that shows it.
        QTRY_VERIFY(!f.view->drawingPending());
        surface.fill(Qt::transparent);
        f.view->render(&surface);
        const QColor picture(0x20, 0x80, 0x40);
        // The picture spans logical (24, 24) to (976, 576).
        QCOMPARE(QColor(surface.pixel(2 * 25, 2 * 25)), picture);
        QCOMPARE(QColor(surface.pixel(2 * 975 - 1, 2 * 575 - 1)), picture);
        QVERIFY(QColor(surface.pixel(2 * 985, 2 * 300)) != picture);
        QVERIFY(QColor(surface.pixel(2 * 500, 2 * 585)) != picture);
    }

    // The rectangle spans (100, 100) to (300, 200) and is selected, so its handles and edges set
    // the cursor shape.
    void cursorFollowsTheHandles() {
        Fixture f;
        const Shape shape = makeShape(QStringLiteral("rect"), 100, 100, 200, 100);
        f.ctx.doc.shapes = {shape};
        f.ctx.shapeId = shape.id;
        f.view->refresh();
        // Moves the pointer, lets the events run and repaints before reading the cursor, so the
        // hover update has taken effect.
        const auto cursorAt = [&](Point p) {
            f.mouseMove(f.at(p));
            QCoreApplication::processEvents();
            f.view->repaint();
            return f.view->cursor().shape();
        };
        // (300, 200) is the bottom-right corner handle. (200, 100) is the top-middle handle, which
        // resizes vertically.
        QCOMPARE(cursorAt({300, 200}), Qt::SizeFDiagCursor);
        QCOMPARE(cursorAt({200, 100}), Qt::SizeVerCursor);
        // (150, 102) lies on the top edge but not on a handle, so the cursor offers a move. The
        // unfilled inside gives a plain arrow.
        QCOMPARE(cursorAt({150, 102}), Qt::SizeAllCursor);
        QCOMPARE(cursorAt({200, 150}), Qt::ArrowCursor);  // inside an unfilled rectangle
        f.setTool(tools::pan);
        QCOMPARE(cursorAt({200, 150}), Qt::OpenHandCursor);
    }

    // A region drag reports its own drag kind while it lasts and ends cleanly. It sends no change
    // call of any kind; recognition is not part of what this test checks.
    void regionDragShowsItsBoxAndAddsNothing() {
        Fixture f;
        f.setTool(tools::region);
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, f.at({100, 100}));
        f.mouseMove(f.at({200, 200}));
        QCOMPARE(f.view->dragKind(), QStringLiteral("region-select"));
        QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, f.at({200, 200}));
        QVERIFY(f.view->dragKind().isEmpty());
        QVERIFY(f.ctx.calls.filter(QStringLiteral("change")).isEmpty());
    }
};

// Creates the application and runs every slot of TestEditorView. The QPA mouse-handling define
// above routes QTest's mouse calls through the window system.
QTEST_MAIN(TestEditorView)
#include "test_editor_view.moc"
