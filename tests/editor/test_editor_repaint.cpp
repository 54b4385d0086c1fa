// The editor's kept images never show: in the real window, over a seeded run of zooms, pans and
// edits, an editor that copies what it drew before paints what an editor drawing from scratch
// paints, on the frame of each change (at a new scale, once its slots are composed in the
// background) and on the frames after it.
#include "editor/editor_view.h"
#include "fake_context.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <random>

using namespace tarmelo;

namespace {

// Slots are composed over the pixels under them and come out exact; kept images of layers and
// shapes are blended twice (into their image, then onto the screen), a rounding of up to 1/255
// per channel each, and a layer's rim and picture add one more.
constexpr int kRounding = 3;

// A textured picture with rows of labelled slots (labels wider than their slots, so they overlap
// their neighbours), a few shapes and picture layers, and the banner.
ImageDocument busyDocument(std::mt19937& rng) {
    ImageDocument doc = makeDocument(1900, 1100);
    for (int y = 0; y < doc.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(doc.bitmap.scanLine(y));
        for (int x = 0; x < doc.width; ++x) {
            const int g = 60 + int(rng() % 50) + (x / 32 + y / 32) % 2 * 20;
            line[x] = qRgb(g, g + 5, g + 9);
        }
    }
    for (int i = 0; i < 120; ++i) {
        const double x = 120 + (i % 12) * 140.5, y = 220 + (i / 12) * 82.25;
        doc.slots.append(
            makeSlot(slotLabel("SOLT", i + 1), {{x, y}, {x + 118, y + 5}, {x + 113, y + 70}, {x - 3, y + 66}}));
    }
    const QString kinds[] = {tools::rect, tools::ellipse, tools::line, tools::arrow};
    for (int i = 0; i < 8; ++i) {
        Shape s = makeShape(kinds[i % 4], 90 + i * 220, 160 + (i % 3) * 300, 180, 120);
        s.fillOpacity = i % 2 ? 0.3 : 0;
        doc.shapes.append(s);
    }
    for (int i = 0; i < 3; ++i) {
        Layer l;
        l.id = newId();
        l.bitmap = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        l.bitmap.fill(QColor::fromHsv(i * 100, 200, 230, 200));
        l.x = 200 + i * 500;
        l.y = 700;
        l.width = 240;
        l.height = 180;
        l.strokeWidth = 3;
        l.strokeColor = QStringLiteral("#ffffff");
        doc.overlays.append(l);
    }
    doc.settings.activityName = QStringLiteral("周末车队");
    doc.settings.route = QStringLiteral("柏林 → 布拉格");
    return doc;
}

// What the window shows, as its backing store holds it after a synchronous repaint.
QImage shown(EditorView& view) {
    view.repaint();
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest channel difference, the number of pixels differing by more than 8 and where they are.
std::tuple<int, int, QRect> difference(const QImage& a, const QImage& b) {
    int largest = 0, far = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = qMax(qMax(qAbs(qRed(p[x]) - qRed(q[x])), qAbs(qGreen(p[x]) - qGreen(q[x]))),
                               qMax(qAbs(qBlue(p[x]) - qBlue(q[x])), qAbs(qAlpha(p[x]) - qAlpha(q[x]))));
            largest = qMax(largest, d);
            if (d > 8) {
                ++far;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    return {largest, far, where};
}

}  // namespace

class TestEditorRepaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptImagesPaintWhatDrawingFromScratchPaints_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2") << 2u;
        QTest::newRow("seed 3") << 3u;
    }
    void keptImagesPaintWhatDrawingFromScratchPaints() {
        QFETCH(unsigned, seed);
        std::mt19937 rng(seed);
        FakeContext ctx;
        ctx.doc = busyDocument(rng);
        EditorView cached(ctx, WandSelectFn{}), plain(ctx, WandSelectFn{});
        plain.setRepaintCaching(false);
        for (EditorView* view : {&cached, &plain}) {
            view->resize(900, 560);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
        }
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const auto pick = [&](qsizetype n) { return qsizetype(rng() % quint32(n)); };
        ViewTransform view = cached.viewTransform();
        QStringList steps;
        for (int step = 0; step < 40; ++step) {
            const ViewTransform before = view;
            switch (rng() % 7) {
            case 0:  // a wheel step, in or out, about a point of the window
            case 1: {
                const double factor = rng() % 2 ? 1.25 : 0.8;
                const QPointF about(uniform(0, 900), uniform(0, 560));
                const double scale = std::clamp(view.scale * factor, 0.2, 4.0);
                view = {scale, about.x() - (about.x() - view.ox) * scale / view.scale,
                        about.y() - (about.y() - view.oy) * scale / view.scale};
                steps << QStringLiteral("zoom %1").arg(scale);
                break;
            }
            case 2:  // a drag by whole pixels, or the fraction a zoom leaves
                view.ox += int(rng() % 121) - 60;
                view.oy += int(rng() % 81) - 40;
                if (rng() % 3 == 0)
                    view.ox += 0.37;
                steps << QStringLiteral("pan");
                break;
            case 3: {  // a vertex dragged
                Slot& slot = ctx.doc.slots[pick(ctx.doc.slots.size())];
                Point& pt = slot.points[pick(slot.points.size())];
                pt = {pt.x + uniform(-30, 30), pt.y + uniform(-30, 30)};
                steps << QStringLiteral("vertex");
                break;
            }
            case 4: {  // a slot renumbered, given a label offset, added or deleted
                const qsizetype i = pick(ctx.doc.slots.size());
                if (rng() % 2) {
                    ctx.doc.slots[i].label = slotLabel("SOLT", int(rng() % 300));
                    ctx.doc.slots[i].labelOffset = Point{uniform(-20, 20), uniform(-20, 20)};
                } else if (rng() % 2 && ctx.doc.slots.size() > 1) {
                    ctx.doc.slots.removeAt(i);
                } else {
                    const double x = uniform(0, 1800), y = uniform(100, 1000);
                    ctx.doc.slots.insert(i, makeSlot("SOLT 7", {{x, y}, {x + 90, y}, {x + 90, y + 60}}));
                }
                steps << QStringLiteral("slot list");
                break;
            }
            case 5:  // the look of every slot
                ctx.doc.settings.labelSize = 16 + 2 * int(rng() % 20);
                ctx.doc.settings.fillColor = QColor::fromHsv(int(rng() % 360), 180, 200).name();
                ctx.doc.settings.strokeWidth = 1 + int(rng() % 5);
                steps << QStringLiteral("look");
                break;
            default: {  // a shape moved and the title changed
                Shape& shape = ctx.doc.shapes[pick(ctx.doc.shapes.size())];
                shape.x += uniform(-40, 40);
                ctx.doc.settings.activityName = QStringLiteral("车队 %1").arg(rng() % 100);
                steps << QStringLiteral("shape and title");
                break;
            }
            }
            cached.setViewTransform(view);
            plain.setViewTransform(view);
            cached.refresh();
            plain.refresh();
            // The first frame after a change, and later ones, which copy what it kept.
            for (int frame = 0; frame < 3; ++frame) {
                QTRY_VERIFY(!cached.drawingPending());
                const QImage expected = shown(plain);
                QImage got = shown(cached);
                if (cached.drawingPending()) {
                    // Only a new scale composes the slots in the background, with a stand-in until
                    // they are ready; edits and pans show at once.
                    QVERIFY2(frame == 0 && view.scale != before.scale, qPrintable(steps.join(", ")));
                    QTRY_VERIFY(!cached.drawingPending());
                    got = shown(cached);
                }
                QCOMPARE(got.size(), expected.size());
                const auto [largest, far, where] = difference(expected, got);
                if (largest > kRounding || far > 0) {
                    got.save(QStringLiteral("editor-repaint-cached-%1-%2.png").arg(seed).arg(step));
                    expected.save(QStringLiteral("editor-repaint-plain-%1-%2.png").arg(seed).arg(step));
                }
                QVERIFY2(largest <= kRounding && far == 0,
                         qPrintable(QStringLiteral("%1, frame %2: %3 / %4 in %6 after %5")
                                        .arg(step)
                                        .arg(frame)
                                        .arg(largest)
                                        .arg(far)
                                        .arg(steps.join(", "))
                                        .arg(QDebug::toString(where))));
            }
        }
    }
};

QTEST_MAIN(TestEditorRepaint)
#include "test_editor_repaint.moc"
