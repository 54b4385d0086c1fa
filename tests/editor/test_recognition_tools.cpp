// The wand with AI on and the region tool in the editor: which engine is asked, what the status
// pill says at each step, and where the results go. The engines are stood in for by callbacks the
// test answers, so every step can be looked at before the next.
#include "editor/editor_view.h"

#include "editor/fake_context.h"

#include <QTest>

using namespace tarmelo;

namespace {

const QString kAiBusy = QStringLiteral("AI 识别中…（首次使用需加载模型，请稍候）");
const QString kFallingBack = QStringLiteral("AI 不可用，已回退传统魔棒…");
const QString kAiNothing = QStringLiteral("未识别到合适区域：请点在车位/货场内部，或关闭 AI 改用传统魔棒");
const QString kExplained = QStringLiteral("未找到 AI 模型，已使用传统魔棒。可在「AI 模型」中导入模型或设置服务地址");
const QString kRegionBusy = QStringLiteral("AI 批量识别中…（首次需加载模型，区域越大越慢）");

// Records which image every list change was bound to.
class RecordingContext : public FakeContext {
public:
    QStringList changedImages;
    void changeSlots(const QString& imageId, const SlotListFn& change) override {
        changedImages << imageId;
        FakeContext::changeSlots(imageId, change);
    }
};

const Polygon kSlot{{90, 40}, {110, 40}, {110, 60}, {90, 60}};

// One editor of 1000 × 600 on a 952 × 552 picture at scale 1 (offset 24), with engines that wait
// for the test to answer.
struct Fixture {
    RecordingContext ctx;
    std::unique_ptr<EditorView> view;
    std::function<void(EngineReply<Polygon>)> aiDone;
    std::function<void(EngineReply<Polygon>)> wandDone;
    std::function<void(EngineReply<BoxSlots>)> boxDone;
    std::function<void(EngineReply<BoxSlots>)> gridDone;
    QRectF gridBox;
    int gridTolerance = -1;
    int gridCalls = 0;
    QString askedDocument;
    int wandTolerance = -1;
    QRectF askedBox;
    int aiCalls = 0;
    int wandCalls = 0;
    int boxCalls = 0;
    // What the workspace would say when the AI fails; asked once per failure.
    std::optional<QString> notice;
    bool aiAvailable = true;

    Fixture() {
        ctx.doc = makeDocument(952, 552);
        ctx.ai = true;
        Recognition r;
        r.segmentAtPoint = [this](const QImage&, const QString& doc, Point, auto done) {
            ++aiCalls;
            askedDocument = doc;
            aiDone = std::move(done);
        };
        r.wandSelect = [this](const QImage&, Point, int tolerance, auto done) {
            ++wandCalls;
            wandTolerance = tolerance;
            wandDone = std::move(done);
        };
        r.segmentInBox = [this](const QImage&, const QString& doc, const QRectF& box, auto done) {
            ++boxCalls;
            askedDocument = doc;
            askedBox = box;
            boxDone = std::move(done);
        };
        r.wandGrid = [this](const QImage&, const QRectF& box, int tolerance, auto done) {
            ++gridCalls;
            gridBox = box;
            gridTolerance = tolerance;
            gridDone = std::move(done);
        };
        r.aiFallbackNotice = [this](const QString&) { return std::exchange(notice, std::nullopt); };
        r.aiAvailable = [this] { return aiAvailable; };
        view = std::make_unique<EditorView>(ctx, r);
        ctx.changed = [this] {
            if (view)
                view->refresh();
        };
        view->resize(1000, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    QPoint at(Point p) const { return view->viewTransform().toScreen(p).toPoint(); }
    void drag(Point from, Point to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at(from));
        QTest::mouseMove(view.get(), (at(from) + at(to)) / 2);
        QTest::mouseMove(view.get(), at(to));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(to));
    }
};

enum Answer { Found, Nothing, Failure, NotAsked };

EngineReply<Polygon> answer(Answer a) {
    EngineReply<Polygon> r;
    if (a == Found)
        r.value = kSlot;
    else if (a == Nothing)
        r.value = {{1, 1}, {2, 2}};  // under three points: nothing
    else
        r.error = QStringLiteral("engine fault");
    return r;
}

// A box's answer: `found` slots along a row from right to left (the engine's order, kept as it is),
// `inferred` of them by their row; a failure when `found` is below 0.
EngineReply<BoxSlots> boxAnswer(int found, int inferred = 0) {
    EngineReply<BoxSlots> reply;
    if (found < 0)
        reply.error = QStringLiteral("engine fault");
    for (int i = 0; i < found; ++i)
        reply.value.polygons.append(Polygon{{300.0 - 50 * i, 150}, {320.0 - 50 * i, 150}, {310.0 - 50 * i, 170}});
    reply.value.inferred = found > 0 ? inferred : 0;
    return reply;
}

}  // namespace

Q_DECLARE_METATYPE(Answer)

class TestRecognitionTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wandWithAiOn_data() {
        QTest::addColumn<Answer>("ai");
        QTest::addColumn<Answer>("classic");
        QTest::addColumn<QString>("busyWhileClassic");  // what the pill says while the classic wand works
        QTest::addColumn<bool>("slot");
        QTest::addColumn<QString>("timed");
        QTest::newRow("AI outlines the slot") << Found << NotAsked << QString() << true << QString();
        QTest::newRow("AI finds nothing, the classic wand does") << Nothing << Found << kAiBusy << true << QString();
        QTest::newRow("neither finds anything") << Nothing << Nothing << kAiBusy << false << kAiNothing;
        QTest::newRow("AI fails, the classic wand finds") << Failure << Found << kFallingBack << true << QString();
        QTest::newRow("AI fails, the classic wand finds nothing: the AI text")
            << Failure << Nothing << kFallingBack << false << kAiNothing;
        QTest::newRow("both fail: the pill is hidden") << Failure << Failure << kFallingBack << false << QString();
    }
    void wandWithAiOn() {
        QFETCH(Answer, ai);
        QFETCH(Answer, classic);
        QFETCH(QString, busyWhileClassic);
        QFETCH(bool, slot);
        QFETCH(QString, timed);
        Fixture f;
        f.ctx.setTool(tools::wand);
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.at({100, 50}));
        QCOMPARE(f.ctx.busy, std::optional<QString>(kAiBusy));
        QCOMPARE(f.aiCalls, 1);
        QCOMPARE(f.askedDocument, f.ctx.doc.id);
        QCOMPARE(f.wandCalls, 0);

        f.ctx.tolerance = 31;  // moved while the AI worked: the fallback takes the current value
        f.aiDone(answer(ai));
        QCOMPARE(f.wandCalls, classic == NotAsked ? 0 : 1);
        if (classic != NotAsked) {
            QCOMPARE(f.wandTolerance, 31);
            QCOMPARE(f.ctx.busy, std::optional<QString>(busyWhileClassic));
            QVERIFY(f.ctx.doc.slots.isEmpty());
            f.wandDone(answer(classic));
        }
        QCOMPARE(f.ctx.doc.slots.size(), slot ? 1 : 0);
        if (slot) {
            QCOMPARE(f.ctx.doc.slots[0].label, QStringLiteral("SOLT 1"));
            QCOMPARE(f.ctx.doc.slots[0].points, kSlot);
            QCOMPARE(f.ctx.slotId, f.ctx.doc.slots[0].id);
        }
        if (timed.isEmpty()) {
            QVERIFY(!f.ctx.busy);
            QVERIFY(f.ctx.timed.isEmpty());
        } else {
            QCOMPARE(f.ctx.timed, (QList<std::pair<QString, int>>{{timed, 2800}}));
        }
    }

    // The first fallback of a run shows the workspace's explanation for long enough to be read:
    // the rest of the click's flow leaves it on screen, and a message that joins it is timed as
    // the notice is (the notice's own time may have run out while the classic wand worked).
    void firstFallbackExplains_data() {
        QTest::addColumn<Answer>("classic");
        QTest::addColumn<QString>("after");  // the pill when the flow has ended
        QTest::newRow("the classic wand finds") << Found << kExplained;
        QTest::newRow("the classic wand finds nothing") << Nothing << kExplained + u'\n' + kAiNothing;
        QTest::newRow("the classic wand fails") << Failure << kExplained;
    }
    void firstFallbackExplains() {
        QFETCH(Answer, classic);
        QFETCH(QString, after);
        Fixture f;
        f.notice = kExplained;
        f.ctx.setTool(tools::wand);
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.at({100, 50}));
        f.aiDone(answer(Failure));
        QList<std::pair<QString, int>> timed{{kExplained, 7000}};
        QCOMPARE(f.ctx.timed, timed);
        f.wandDone(answer(classic));
        QCOMPARE(f.ctx.busy, std::optional<QString>(after));
        if (after != kExplained)
            timed.append({after, 7000});
        QCOMPARE(f.ctx.timed, timed);  // nothing is left on screen without a time
        QCOMPARE(f.ctx.doc.slots.size(), classic == Found ? 1 : 0);

        // Once said, the next fallback has the short text again.
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.at({100, 50}));
        f.aiDone(answer(Failure));
        QCOMPARE(f.ctx.busy, std::optional<QString>(kFallingBack));
    }

    void hintSaysWhichPathRuns_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("aiOn");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("hint");
        const QString start = QStringLiteral("按住拖出一个矩形框住多个车位，松手后");
        QTest::newRow("box, AI with a model")
            << tools::region << true << true << start + QStringLiteral(" AI 自动批量识别");
        QTest::newRow("box, AI without a model")
            << tools::region << true << false << start + QStringLiteral("传统魔棒批量识别（未加载 AI 模型）");
        QTest::newRow("box, AI off") << tools::region << false << true
                                     << start + QStringLiteral("传统魔棒批量识别（AI 已关闭）");
        QTest::newRow("wand, AI with a model")
            << tools::wand << true << true << QStringLiteral("AI 模式：点击车位/货场内部，自动精准抠出轮廓");
        QTest::newRow("wand, AI without a model")
            << tools::wand << true << false << QStringLiteral("点击货场区域自动勾勒轮廓（未加载 AI 模型）");
        QTest::newRow("wand, AI off") << tools::wand << false << true << QStringLiteral("点击货场区域自动勾勒轮廓");
    }
    void hintSaysWhichPathRuns() {
        QFETCH(QString, tool);
        QFETCH(bool, aiOn);
        QFETCH(bool, available);
        QFETCH(QString, hint);
        Fixture f;
        f.ctx.ai = aiOn;
        f.aiAvailable = available;
        f.ctx.setTool(tool);
        QCOMPARE(f.view->hintText(), hint);
    }

    void wandResultGoesToTheImageClicked() {
        Fixture f;
        f.ctx.setTool(tools::wand);
        const QString clicked = f.ctx.doc.id;
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.at({100, 50}));
        f.ctx.doc.id = newId();  // another image is active when the answer comes
        f.aiDone(answer(Found));
        QCOMPARE(f.ctx.changedImages, QStringList{clicked});
        QCOMPARE(f.ctx.count(QStringLiteral("selectSlot")), 0);  // nothing selected on a hidden image
        QVERIFY(!f.ctx.busy);
    }

    // Answers: -2 not asked, -1 a failure, otherwise the number of polygons found.
    void regionRelease_data() {
        QTest::addColumn<bool>("aiOn");
        QTest::addColumn<int>("ai");
        QTest::addColumn<int>("classic");
        QTest::addColumn<int>("inferred");  // of the last answer's slots
        QTest::addColumn<QString>("busyWhileClassic");
        QTest::addColumn<QString>("message");  // empty: the pill is hidden
        QTest::addColumn<int>("ms");
        const QString nothing = QStringLiteral("未识别到车位：请框选车位更集中的区域，或改用「AI 点选」逐个识别");
        const QString failed = QStringLiteral("AI 批量识别失败（可能需联网加载模型），请重试或改用点选识别");
        const QString fallback = QStringLiteral("AI 不可用，已改用传统魔棒批量识别…");
        const QString classicBusy = QStringLiteral("正在识别区域…");
        const QString classicNothing = QStringLiteral("框内未识别到车位，可调整魔棒容差后重试");
        QTest::newRow("AI finds three after four slots")
            << true << 3 << -2 << 0 << QString() << QStringLiteral("已识别并添加 3 个车位") << 2000;
        QTest::newRow("AI finds five, two of them by their row")
            << true << 5 << -2 << 2 << QString() << QStringLiteral("已识别并添加 5 个车位（其中 2 个按行推算）")
            << 2000;
        QTest::newRow("AI finds none") << true << 0 << -2 << 0 << QString() << nothing << 3000;
        QTest::newRow("AI fails, the classic grid finds two")
            << true << -1 << 2 << 0 << fallback << QStringLiteral("已识别并添加 2 个车位") << 2000;
        QTest::newRow("AI fails, the classic grid finds none")
            << true << -1 << 0 << 0 << fallback << classicNothing << 3000;
        QTest::newRow("both fail") << true << -1 << -1 << 0 << fallback << failed << 3200;
        QTest::newRow("AI off: the classic grid at once")
            << false << -2 << 3 << 0 << classicBusy << QStringLiteral("已识别并添加 3 个车位") << 2000;
        QTest::newRow("AI off: the classic grid infers one under a truck")
            << false << -2 << 4 << 1 << classicBusy << QStringLiteral("已识别并添加 4 个车位（其中 1 个按行推算）")
            << 2000;
        QTest::newRow("AI off: the classic grid finds none")
            << false << -2 << 0 << 0 << classicBusy << classicNothing << 3000;
        QTest::newRow("AI off, the classic grid fails: quietly")
            << false << -2 << -1 << 0 << classicBusy << QString() << 0;
    }
    void regionRelease() {
        QFETCH(bool, aiOn);
        QFETCH(int, ai);
        QFETCH(int, classic);
        QFETCH(int, inferred);
        QFETCH(QString, busyWhileClassic);
        QFETCH(QString, message);
        QFETCH(int, ms);
        Fixture f;
        f.ctx.ai = aiOn;
        for (int i = 1; i <= 4; ++i)
            f.ctx.doc.slots.append(makeSlot(QStringLiteral("SOLT %1").arg(i), kSlot));
        f.ctx.slotId = f.ctx.doc.slots[0].id;
        f.ctx.setTool(tools::region);
        f.drag({400, 300}, {100, 100});
        QVERIFY(f.view->dragKind().isEmpty());  // the box is no longer drawn
        const QString boxed = f.ctx.doc.id;

        // The engine's order, kept as it is (not re-sorted).
        const auto answer = [inferred](int found) { return boxAnswer(found, inferred); };
        QList<Polygon> added;
        QCOMPARE(f.boxCalls, ai == -2 ? 0 : 1);
        if (ai != -2) {
            QCOMPARE(f.askedBox, QRectF(100, 100, 300, 200));
            QCOMPARE(f.askedDocument, boxed);
            QCOMPARE(f.ctx.busy, std::optional<QString>(kRegionBusy));
            f.ctx.tolerance = 27;  // moved while the AI worked: the classic grid takes the current value
            f.boxDone(answer(ai));
            added = answer(ai).value.polygons;
        }
        QCOMPARE(f.gridCalls, classic == -2 ? 0 : 1);
        if (classic != -2) {
            QCOMPARE(f.gridBox, QRectF(100, 100, 300, 200));
            QCOMPARE(f.gridTolerance, f.ctx.tolerance);
            QCOMPARE(f.ctx.busy, std::optional<QString>(busyWhileClassic));
            f.gridDone(answer(classic));
            added = answer(classic).value.polygons;
        }

        QCOMPARE(f.ctx.doc.slots.size(), 4 + added.size());
        for (qsizetype i = 0; i < added.size(); ++i) {
            QCOMPARE(f.ctx.doc.slots[4 + i].label, QStringLiteral("SOLT %1").arg(5 + i));
            QCOMPARE(f.ctx.doc.slots[4 + i].points, added[i]);
        }
        QCOMPARE(f.ctx.changedImages, added.isEmpty() ? QStringList{} : QStringList{boxed});  // one change
        QCOMPARE(f.ctx.count(QStringLiteral("selectSlot")), 0);
        if (message.isEmpty()) {
            QVERIFY(!f.ctx.busy);
            QVERIFY(f.ctx.timed.isEmpty());
        } else {
            QCOMPARE(f.ctx.timed, (QList<std::pair<QString, int>>{{message, ms}}));
        }
    }

    // After the AI fails, its notice stays while the classic grid works, with the grid's busy
    // line (over a whole yard the grid takes seconds); the grid's result then joins it, with the
    // notice's time of its own.
    void boxResultJoinsTheNotice_data() {
        QTest::addColumn<int>("classic");
        QTest::addColumn<QString>("result");
        QTest::newRow("finds two") << 2 << QStringLiteral("已识别并添加 2 个车位");
        QTest::newRow("finds none") << 0 << QStringLiteral("框内未识别到车位，可调整魔棒容差后重试");
        QTest::newRow("fails") << -1 << QStringLiteral("AI 批量识别失败（可能需联网加载模型），请重试或改用点选识别");
    }
    void boxResultJoinsTheNotice() {
        QFETCH(int, classic);
        QFETCH(QString, result);
        Fixture f;
        f.notice = kExplained;
        f.ctx.setTool(tools::region);
        f.drag({400, 300}, {100, 100});
        f.boxDone(EngineReply<BoxSlots>::failure(QStringLiteral("no model")));
        QCOMPARE(f.ctx.busy, std::optional<QString>(kExplained + u'\n' + QStringLiteral("正在识别区域…")));
        QVERIFY(f.ctx.timed.isEmpty());  // nothing clears it before the grid ends
        f.gridDone(boxAnswer(classic));
        const QString shown = kExplained + u'\n' + result;
        QCOMPARE(f.ctx.busy, std::optional<QString>(shown));
        QCOMPARE(f.ctx.timed, (QList<std::pair<QString, int>>{{shown, 7000}}));
    }

    void boxTooSmallAsksNothing_data() {
        QTest::addColumn<QRectF>("box");
        QTest::newRow("11 × 300") << QRectF(100, 100, 11, 300);
        QTest::newRow("300 × 11") << QRectF(100, 100, 300, 11);
    }
    void boxTooSmallAsksNothing() {
        QFETCH(QRectF, box);
        Fixture f;
        f.ctx.setTool(tools::region);
        f.drag({box.left(), box.top()}, {box.right(), box.bottom()});
        QCOMPARE(f.boxCalls, 0);
        QCOMPARE(f.gridCalls, 0);
        QCOMPARE(f.ctx.timed, (QList<std::pair<QString, int>>{
                                  {QStringLiteral("框选区域太小：请拖出一个包含多个车位的矩形"), 2200}}));
    }
};

QTEST_MAIN(TestRecognitionTools)
#include "test_recognition_tools.moc"
