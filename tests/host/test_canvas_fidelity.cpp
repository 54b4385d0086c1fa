// The canvas in the real window must show what plain drawing shows, wherever the editor sits in
// the window and whatever happened to the view before: everything the editor keeps between repaints
// may only skip work. At 100 % it must also show the pixels export writes.
//
// A seeded pseudo-random run of imports, items near every edge and corner, zooms, pans, window
// resizes, image switches and edits; after each step the editor's pixels as the window shows them
// (its backing store, partial repaints included) are compared with a repaint from scratch.
// TARMELO_FIDELITY_SEED and TARMELO_FIDELITY_STEPS replay or lengthen a run.
#include "editor/editor_view.h"
#include "host/host_window.h"
#include "render/map_export.h"
#include "render/map_measures.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace tarmelo;

namespace {

// Counts the editor's paint events, so a step is over once the window has stopped repainting it.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int paints = 0;
    QElapsedTimer sinceLast;

protected:
    // Returns the base filter's answer instead of true, so paint events are only counted and still
    // reach the editor.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // sinceLast stays invalid until the first paint; settle() reads an invalid timer as
            // "quiet".
            sinceLast.restart();
        }
        return QObject::eventFilter(watched, event);
    }
};

// A screenshot-like picture: gradients, noise and thin lines, so that reducing it is not trivial.
QImage yardPicture(QRandomGenerator& rng, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The same noise value, 0 to 39, goes into all three channels of a pixel.
            const int n = int(rng.bounded(40));
            // Red ramps across the width and green down the height; the & 0xff wraps ramp plus
            // noise, e.g. x = 1919 of 1920 gives 254 + 39 = 293, which wraps to 37. Blue is 0 to
            // 63 plus noise, at most 102, so it never wraps.
            line[x] = qRgb((x * 255 / w + n) & 0xff, (y * 255 / h + n) & 0xff, ((x ^ y) & 0x3f) + n);
        }
    }
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 3));
    // White lines every 97 pixels, each slanting right by a third of the height from top to
    // bottom.
    for (int x = 0; x < w; x += 97)
        p.drawLine(x, 0, x + h / 3, h);
    return image;
}

int channelDifference(QRgb a, QRgb b) {
    // The largest absolute difference over red, green and blue, 0 to 255; alpha is ignored.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

class TestCanvasFidelity : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // These point at the controller, window and counter that live on the test slot's stack; the
    // helpers below assume they are set.
    WorkspaceController* m_controller = nullptr;
    HostWindow* m_window = nullptr;
    PaintCounter* m_counter = nullptr;
    // Every random choice comes from this generator in call order, so adding or reordering a draw
    // changes every later step of a seeded run.
    QRandomGenerator m_rng;
    QString m_trail;  // the steps so far, printed on failure
    // Numbers both yard and badge files, so no saved file overwrites another.
    int m_pictures = 0;

    EditorView* editor() const { return m_window->mainView()->editorArea()->editor(); }

    // generateDouble() is in [0, 1), so the result is in [low, high).
    double uniform(double low, double high) { return low + m_rng.generateDouble() * (high - low); }

    // A coordinate near one end of [0, size], sometimes just past it.
    double nearEdge(double size) {
        // Reach is 8 % of the size: for 1000 the low end gives [-24, 80) and the high end [920,
        // 1024), half the time each.
        const double reach = size * 0.08;
        return m_rng.bounded(2) ? uniform(-reach * 0.3, reach) : uniform(size - reach, size + reach * 0.3);
    }
    // Near an edge in one direction, anywhere in the other.
    Point edgePoint(const ImageDocument& doc) {
        switch (m_rng.bounded(3)) {
        case 0:
            return {nearEdge(doc.width), uniform(0, doc.height)};
        case 1:
            return {uniform(0, doc.width), nearEdge(doc.height)};
        default:
            // Both coordinates near an edge: a corner.
            return {nearEdge(doc.width), nearEdge(doc.height)};
        }
    }

    // Waits until the window has no repaint of the editor pending and nothing is being reduced.
    bool settle() {
        QElapsedTimer limit;
        limit.start();
        // Gives up after 10 s and returns false, which the callers turn into a failure.
        while (limit.elapsed() < 10000) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Quiet means no paint yet, or none in the last 40 ms.
            const bool quiet = !m_counter->sinceLast.isValid() || m_counter->sinceLast.elapsed() > 40;
            // The 40 ms floor gives a just-posted repaint time to arrive before the editor is
            // called settled.
            if (quiet && (!editor() || !editor()->drawingPending()) && limit.elapsed() > 40)
                return true;
            QTest::qWait(5);
        }
        return false;
    }

    // The editor's pixels as the window shows them.
    QImage shownEditor() {
        QWidget* e = editor();
        const QPoint at = e->mapTo(m_window, QPoint(0, 0));
        // Grabbing the window from the screen reads what is actually shown, partial repaints
        // included, not a fresh render.
        const QImage shot = m_window->screen()->grabWindow(m_window->winId()).toImage();
        const double ratio = shot.devicePixelRatio();
        // The grab is in device pixels, so the editor's logical offset and size are scaled, e.g.
        // ratio 1.5 turns (0, 60) and 800 × 600 into (0, 90) and 1200 × 900.
        const QRect area(QPointF(at * ratio).toPoint(), QSizeF(e->size() * ratio).toSize());
        return shot.copy(area).convertToFormat(QImage::Format_RGB32);
    }

    // Rectangles of the editor covered by floating widgets (hint bar, status pill, array dialog).
    QList<QRect> coveredAreas() {
        QList<QRect> covered;
        // Through the window: what floats over the editor is its sibling, not its child.
        const QPoint origin = editor()->mapTo(m_window, QPoint(0, 0));
        // findChildren is recursive, so every visible descendant of the editor area other than the
        // editor itself counts as covering; rectangles are in editor coordinates.
        for (QWidget* w : m_window->mainView()->editorArea()->findChildren<QWidget*>())
            if (w != editor() && w->isVisible())
                covered.append(QRect(w->mapTo(m_window, QPoint(0, 0)) - origin, w->size()));
        return covered;
    }

    void note(const QString& step) { m_trail += step + QLatin1Char('\n'); }

    void importPicture() {
        const int sizes[][2] = {{1920, 1080}, {1280, 720}, {3840, 2160}, {900, 1500}, {640, 360}};
        // One of five sizes, including a portrait one and a 4K one.
        const auto& s = sizes[m_rng.bounded(int(std::size(sizes)))];
        const QString path = m_dir.filePath(QStringLiteral("yard%1.png").arg(++m_pictures));
        QVERIFY(yardPicture(m_rng, s[0], s[1]).save(path));
        // The spy exists before the import starts, so an early importFinished is not missed. A
        // failed QVERIFY here only leaves this helper; the caller checks currentTestFailed().
        QSignalSpy finished(m_controller, &WorkspaceController::importFinished);
        m_controller->importImages({path});
        QVERIFY(finished.wait(20000));
        note(QStringLiteral("import %1 × %2").arg(s[0]).arg(s[1]));
    }

    void addSlot(const ImageDocument& doc) {
        const Point c = edgePoint(doc);
        // Both sides scale with the image width, e.g. width 2048 gives w in [40, 280).
        const double w = uniform(20, 140) * doc.width / 1024, h = uniform(30, 200) * doc.width / 1024;
        const double a = uniform(-0.6, 0.6), ca = std::cos(a), sa = std::sin(a);
        Slot slot;
        slot.id = newId();
        slot.label = m_controller->makeLabel();
        // dx, dy are the full ±w, ±h; halving after rotating by a gives the corners of a w × h
        // rectangle turned about c, e.g. a = 0, w = 100, h = 60 gives c ± (50, 30).
        for (const auto& [dx, dy] : {std::pair{-w, -h}, {w, -h}, {w, h}, {-w, h}})
            slot.points.append({c.x + (dx * ca - dy * sa) / 2, c.y + (dx * sa + dy * ca) / 2});
        // changeSlots takes a function from the old list to the new one; the slot is captured by
        // value.
        m_controller->changeSlots(doc.id, [slot](QList<Slot> slots) {
            slots.append(slot);
            return slots;
        });
        // About one new slot in three is selected, so the selection's drawing is compared too.
        if (m_rng.bounded(3) == 0)
            m_controller->selectSlot(slot.id);
        note(QStringLiteral("slot %1 at %2, %3").arg(slot.label).arg(c.x).arg(c.y));
    }

    void addShape(const ImageDocument& doc) {
        static const char* kinds[] = {"rect", "ellipse", "line", "arrow"};
        const Point c = edgePoint(doc);
        Shape shape;
        shape.id = newId();
        shape.kind = QString::fromLatin1(kinds[m_rng.bounded(4)]);
        shape.x = c.x;
        shape.y = c.y;
        // Negative width or height lets shapes extend left or up from their anchor.
        shape.width = uniform(-300, 300);
        shape.height = uniform(-200, 200);
        shape.strokeColor = QStringLiteral("#ffd23f");
        shape.strokeWidth = uniform(1, 8);
        shape.fillColor = QStringLiteral("#19c3ff");
        // Filled half the time, unfilled otherwise.
        shape.fillOpacity = m_rng.bounded(2) ? 0.3 : 0;
        m_controller->changeShapes(doc.id, [shape](QList<Shape> shapes) {
            shapes.append(shape);
            return shapes;
        });
        note(QStringLiteral("%1 at %2, %3").arg(shape.kind).arg(c.x).arg(c.y));
    }

    void addLayer(const ImageDocument& doc) {
        // A round badge with a clear surround, as map icons and logos are.
        QImage badge(int(uniform(40, 260)), int(uniform(40, 260)), QImage::Format_ARGB32);
        // A transparent start keeps the corners around the ellipse clear.
        badge.fill(Qt::transparent);
        {
            QPainter p(&badge);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor::fromHsv(int(m_rng.bounded(360)), 200, 230));
            p.setPen(QPen(Qt::black, 4));
            p.drawEllipse(badge.rect().adjusted(4, 4, -4, -4));
        }
        const QString path = m_dir.filePath(QStringLiteral("badge%1.png").arg(++m_pictures));
        QVERIFY(badge.save(path));
        QSignalSpy added(m_controller, &WorkspaceController::layersAdded);
        m_controller->addLayersFromFiles({path});
        QVERIFY(added.wait(20000));
        // The new layer is taken to be the last overlay of the active image; doc is the step's
        // earlier copy and is used only for its size.
        const ImageDocument* now = m_controller->activeImage();
        QVERIFY(now && !now->overlays.isEmpty());
        const Point c = edgePoint(doc);
        LayerPatch patch;
        patch.x = c.x;
        patch.y = c.y;
        if (m_rng.bounded(2)) {
            patch.strokeWidth = uniform(1, 6);
            patch.strokeColor = QStringLiteral("#ffffff");
        }
        // Only position and, half the time, stroke are patched; other layer fields stay as
        // imported.
        m_controller->patchLayer(now->overlays.last().id, patch);
        note(QStringLiteral("layer at %1, %2").arg(c.x).arg(c.y));
    }

    void editSomething(const ImageDocument& doc) {
        switch (m_rng.bounded(3)) {
        case 0: {
            if (doc.slots.isEmpty())
                return;
            // One random slot is moved; all its points get the same offset, captured by value.
            const QString id = doc.slots[m_rng.bounded(int(doc.slots.size()))].id;
            const double dx = uniform(-40, 40), dy = uniform(-40, 40);
            m_controller->changeSlots(doc.id, [=](QList<Slot> slots) {
                for (Slot& s : slots)
                    if (s.id == id)
                        for (Point& p : s.points)
                            p = {p.x + dx, p.y + dy};
                return slots;
            });
            note(QStringLiteral("move slot by %1, %2").arg(dx).arg(dy));
            return;
        }
        case 1: {
            MapSettingsPatch patch;
            patch.labelSize = uniform(12, 60);
            patch.strokeWidth = uniform(0, 6);
            patch.fillColor = m_rng.bounded(2) ? QStringLiteral("#e11d2a") : QStringLiteral("#2255ff");
            patch.activityName =
                m_rng.bounded(2) ? QStringLiteral("EDGE CONVOY") : QStringLiteral("A MUCH LONGER EVENT NAME");
            patch.labelFit = m_rng.bounded(2) != 0;
            // About one time in three the banner goes above the picture, which changes the
            // export's top strip used in compareWithExport().
            patch.bannerAbove = m_rng.bounded(3) == 0;
            m_controller->updateSettings(patch);
            note(QStringLiteral("settings"));
            return;
        }
        default:
            // Nothing happens when the image has no shapes; otherwise a random shape is selected
            // and moved sideways.
            if (!doc.shapes.isEmpty()) {
                const Shape& shape = doc.shapes[m_rng.bounded(int(doc.shapes.size()))];
                ShapePatch patch;
                patch.x = shape.x + uniform(-50, 50);
                m_controller->selectShape(shape.id);
                m_controller->patchShape(shape.id, patch);
                note(QStringLiteral("move shape"));
            }
        }
    }

    void wheel() {
        const QPointF at(uniform(0, editor()->width()), uniform(0, editor()->height()));
        // Two times in three the wheel zooms in.
        const bool in = m_rng.bounded(3) != 0;
        const int steps = 1 + int(m_rng.bounded(3));
        for (int i = 0; i < steps; ++i) {
            // One standard notch of 120 per event, 1 to 3 events, at the same random point, sent
            // straight to the editor.
            QWheelEvent event(at, editor()->mapToGlobal(at), {}, {0, in ? 120 : -120}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(editor(), &event);
        }
        note(QStringLiteral("wheel %1 × %2 at %3, %4").arg(in ? "in" : "out").arg(steps).arg(at.x()).arg(at.y()));
    }

    void pan() {
        const QPointF from(uniform(0, editor()->width()), uniform(0, editor()->height()));
        // x is a whole number or a half, y always whole, so some pans leave half-pixel offsets.
        const QPointF by(std::round(uniform(-400, 400)) + (m_rng.bounded(2) ? 0.5 : 0), std::round(uniform(-300, 300)));
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
            QMouseEvent event(type, at, editor()->mapToGlobal(at), Qt::MiddleButton, held, Qt::NoModifier);
            QApplication::sendEvent(editor(), &event);
        };
        // Press, two moves and a release with the middle button; the release carries no held
        // buttons.
        send(QEvent::MouseButtonPress, from, Qt::MiddleButton);
        send(QEvent::MouseMove, from + by / 2, Qt::MiddleButton);
        send(QEvent::MouseMove, from + by, Qt::MiddleButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
        note(QStringLiteral("pan by %1, %2").arg(by.x()).arg(by.y()));
    }

    void resizeWindow() {
        // Width 960 to 1920, height 640 to 1080.
        const QSize size(int(uniform(960, 1920)), int(uniform(640, 1080)));
        m_window->resize(size);
        note(QStringLiteral("window %1 × %2").arg(size.width()).arg(size.height()));
    }

    void switchImage() {
        const QList<ImageDocument>& images = m_controller->images();
        // The pick may be the image already active.
        m_controller->setActiveImage(images[m_rng.bounded(int(images.size()))].id);
        note(QStringLiteral("switch image"));
    }

    void compareWithPlainDrawing(int step) {
        QVERIFY2(settle(), "the editor kept repainting");
        // The cached view is captured first; turning caching off and settling again gives the
        // from-scratch frame to compare against.
        const QImage shown = shownEditor();
        editor()->setRepaintCaching(false);
        QVERIFY2(settle(), "the editor kept repainting");
        const QImage plain = shownEditor();
        // Caching is turned back on so later steps keep exercising the kept state.
        editor()->setRepaintCaching(true);
        QCOMPARE(shown.size(), plain.size());
        int largest = 0;
        QPoint where;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                if (const int d = channelDifference(a[x], b[x]); d > largest) {
                    largest = d;
                    where = {x, y};
                }
        }
        // Slots are composed over the pixels under them and come out exact; kept images of layers
        // and shapes are blended twice (into their image, then onto the screen), a rounding of up
        // to 2/255 per channel; on a fractional pixel ratio the banner's layered edges reach 4.
        const int tolerance = editor()->devicePixelRatioF() == 1 ? 2 : 4;
        if (largest > tolerance) {
            shown.save(m_dir.filePath("shown.png"));
            plain.save(m_dir.filePath("plain.png"));
            // Keeping the folder makes the saved frames outlive the test, as the failure message
            // says.
            m_dir.setAutoRemove(false);
        }
        QVERIFY2(largest <= tolerance,
                 qPrintable(QStringLiteral("step %1: the canvas differs from plain drawing by %2 at "
                                           "(%3, %4); frames kept in %5; steps:\n%6")
                                .arg(step)
                                .arg(largest)
                                .arg(where.x())
                                .arg(where.y())
                                .arg(m_dir.path(), m_trail)));
    }

    // At 100 % and a whole-pixel pan, the picture's area of the canvas is the export's pixels.
    void compareWithExport(int step) {
        const ImageDocument doc = *m_controller->activeImage();
        // Selections are cleared so no selection marks appear on the canvas.
        m_controller->selectSlot({});
        m_controller->selectShape({});
        m_controller->selectLayer({});
        const QSize area = editor()->size();
        ViewTransform view;
        // ox and oy shift the picture left and up by whole pixels, e.g. image 1920 wide in a 1000
        // area gives ox in [-1419, 0]; max(1, …) keeps bounded()'s range positive when the picture
        // is small.
        view.ox = -double(m_rng.bounded(std::max(1, doc.width - area.width() / 2)));
        view.oy = -double(m_rng.bounded(std::max(1, doc.height - area.height() / 2)));
        if (m_rng.bounded(2))
            view.ox = double(area.width() - doc.width + int(m_rng.bounded(40)));  // the right edge in view
        editor()->setViewTransform(view);
        note(QStringLiteral("100 % at %1, %2").arg(view.ox).arg(view.oy));
        compareWithPlainDrawing(step);
        // On a denser screen 100 % is more device pixels than the export has; the plain drawing
        // above still holds there.
        if (QTest::currentTestFailed() || editor()->devicePixelRatioF() != 1)
            return;
        const QImage shown = shownEditor();
        // The export is rendered with the step's copy of the document and settings.
        const QImage exported = renderMapImage(doc, doc.settings).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!exported.isNull());
        const QList<QRect> covered = coveredAreas();
        // A banner above the picture is the export's top strip, and on the canvas it sits above.
        const int strip = bannerStrip(doc.settings, doc.width);
        int largest = 0;
        QPoint where;
        for (int y = 0; y < shown.height(); ++y) {
            // Canvas row y maps to export row y - oy + strip, e.g. oy = -300 and strip 80 map row
            // 0 to 380.
            const int iy = y - int(view.oy) + strip;
            if (iy < 0 || iy >= exported.height())
                continue;
            for (int x = 0; x < shown.width(); ++x) {
                const int ix = x - int(view.ox);
                if (ix < 0 || ix >= exported.width())
                    continue;
                // Floating widgets are not in the export, so their pixels are skipped.
                if (std::any_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(x, y); }))
                    continue;
                if (const int d = channelDifference(shown.pixel(x, y), exported.pixel(ix, iy)); d > largest) {
                    largest = d;
                    where = {x, y};
                }
            }
        }
        // The pixel ratio is 1 here, so the tighter tolerance of 2 applies.
        QVERIFY2(largest <= 2, qPrintable(QStringLiteral("step %1: the canvas at 100 % differs from the export by %2 "
                                                         "at (%3, %4); steps:\n%5")
                                              .arg(step)
                                              .arg(largest)
                                              .arg(where.x())
                                              .arg(where.y())
                                              .arg(m_trail)));
    }

private Q_SLOTS:
    void canvasShowsWhatPlainDrawingAndExportShow() {
        // Without the variables, a fixed seed and 90 steps.
        const quint32 seed = qEnvironmentVariableIsSet("TARMELO_FIDELITY_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TARMELO_FIDELITY_SEED"))
                                 : 20261215u;
        const int steps = qEnvironmentVariableIsSet("TARMELO_FIDELITY_STEPS")
                              ? qEnvironmentVariableIntValue("TARMELO_FIDELITY_STEPS")
                              : 90;
        m_rng.seed(seed);
        m_trail = QStringLiteral("seed %1\n").arg(seed);

        WorkspaceController controller;
        HostWindow window(controller);
        m_controller = &controller;
        m_window = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // One import first, so the loop always has an active image.
        importPicture();
        QVERIFY(editor());
        PaintCounter counter;
        m_counter = &counter;
        // editor() is looked up each time, since the editor widget may change with the active
        // image.
        const auto watchEditor = [&] {
            if (editor())
                editor()->installEventFilter(&counter);
        };
        watchEditor();
        connect(&controller, &WorkspaceController::activeImageChanged, &counter,
                [&] { QMetaObject::invokeMethod(&counter, watchEditor, Qt::QueuedConnection); });

        for (int step = 1; step <= steps; ++step) {
            // A copy taken per step; each step does one action, so it is read before that action
            // changes anything.
            const ImageDocument doc = *controller.activeImage();
            const int action = int(m_rng.bounded(100));
            // Out-of-range choices fall through: e.g. action 3 with four images adds a slot, and
            // action 84 with one image compares with the export.
            if (action < 5 && controller.images().size() < 4)
                importPicture();
            else if (action < 25)
                addSlot(doc);
            else if (action < 33)
                addShape(doc);
            else if (action < 38)
                addLayer(doc);
            else if (action < 48)
                editSomething(doc);
            else if (action < 63)
                wheel();
            else if (action < 73)
                pan();
            else if (action < 81)
                resizeWindow();
            else if (action < 87 && controller.images().size() > 1)
                switchImage();
            else if (action < 94)
                compareWithExport(step);
            else
                addSlot(doc);
            // A failed QVERIFY in a helper only returns from the helper, so the loop stops here
            // itself.
            if (QTest::currentTestFailed())
                return;
            // The plain comparison runs after every step, including one that already compared with
            // the export.
            compareWithPlainDrawing(step);
            if (QTest::currentTestFailed())
                return;
        }
        // The pointed-to objects are locals of this slot and are destroyed as it returns.
        m_controller = nullptr;
        m_window = nullptr;
        m_counter = nullptr;
    }
};

// QTEST_MAIN makes the application object the window needs and runs the private slots.
QTEST_MAIN(TestCanvasFidelity)
#include "test_canvas_fidelity.moc"
