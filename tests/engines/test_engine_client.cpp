/*
 * Exercises EngineClient against a scripted engine that runs on a real worker thread. The test
 * drives the engine through a Script object shared with every engine the factory makes; the
 * factory also counts how many it made. Each test builds a client with makeClient and issues
 * requests through send. send records how often each callback ran, the reply, and the order in
 * which requests settled. The client is destroyed in cleanup, so its workers stop before the next
 * test starts.
 */
#include "engines/engine.h"
#include "engines/engine_client.h"
#include "engines/engine_profiles.h"

#include <QLoggingCategory>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace tarmelo;

namespace {

// Chooses how the engine answers "init": ready, silence until the start limit, an init error with
// or without text, a throw, or a worker error with or without text.
enum class InitMode { Ready, Never, ErrorText, ErrorEmpty, Throw, WorkerError, WorkerErrorEmpty };

// What the test engine does, shared between the test and the engines it makes.
struct Script {
    // The fields are atomic because the engine thread writes them while the test thread reads
    // them.
    std::atomic<InitMode> init{InitMode::Ready};
    std::atomic<int> inits{0};
    // Holds the address of the last echoed payload, so the test can tell whether the buffer was
    // copied.
    std::atomic<const char*> seenData{nullptr};
};

// A small engine on a real thread. Requests:
//   "echo"   hands `data` straight back;
//   "delay"  answers `width` ms later without blocking its thread;
//   "block"  blocks its thread for `width` ms, then answers;
//   "fail"   answers with an error text; "throw" throws; "throw-nothing" throws no text;
//   "crash"  answers, then reports a worker error with the text in `error`;
//   "stray"  first answers a request that was never sent, then its own.
class ScriptedEngine : public Engine {
public:
    explicit ScriptedEngine(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

protected:
    // "init" is handled apart and returns early. Any other type that is not listed gets no answer
    // at all, which is why unknownTypeEndsByTimeout ends only by time-out.
    void handle(EngineMessage m) override {
        if (m.type == engine_messages::init) {
            ++m_script->inits;
            switch (m_script->init.load()) {
            case InitMode::Ready:
                replyReady();
                break;
            case InitMode::Never:
                break;
            case InitMode::ErrorText:
                replyInitError(QStringLiteral("模型文件损坏"));
                break;
            case InitMode::ErrorEmpty:
                replyInitError(QString());
                break;
            case InitMode::Throw:
                throw std::runtime_error("no runtime");
            case InitMode::WorkerError:
                reportWorkerError(QStringLiteral("script failed to load"));
                break;
            case InitMode::WorkerErrorEmpty:
                reportWorkerError(QString());
                break;
            }
            return;
        }
        // The id is taken before m.data is moved out of the message.
        const qint64 id = m.id;
        if (m.type == "echo") {
            m_script->seenData = m.data.constData();
            EngineMessage r;
            // The payload is moved into the reply, so the same buffer travels back.
            r.data = std::move(m.data);
            replyResult(id, std::move(r));
        } else if (m.type == "delay") {
            // A timer on the engine's own object leaves its thread free. Later requests are
            // handled while this one waits.
            QTimer::singleShot(m.width, this, [this, id] { replyResult(id, {}); });
        } else if (m.type == "block") {
            // This holds the thread, unlike "delay", so requests behind it wait too.
            QThread::msleep(m.width);
            replyResult(id, {});
        } else if (m.type == "fail") {
            replyError(id, QStringLiteral("坏了"));
        } else if (m.type == "throw") {
            throw std::runtime_error("炸了");
        } else if (m.type == "throw-nothing") {
            // A non-standard exception, to check the client still reports a text.
            throw 42;  // a fault with no text
        } else if (m.type == "crash") {
            replyResult(id, {});
            // Answers first, so the request succeeds, and only then reports the worker failure
            // that takes the engine down.
            reportWorkerError(m.error.value_or(QString()));
        } else if (m.type == "stray") {
            // The id+1000 answer matches no pending request; the client must ignore it.
            replyResult(id + 1000, {});
            replyResult(id, {});
        }
    }

private:
    std::shared_ptr<Script> m_script;
};

// calls must end at exactly 1. order is the global sequence in which requests settled.
struct Outcome {
    int calls = 0;
    EngineReply<EngineMessage> reply;
    qint64 order = 0;
};

// width doubles as the delay or block time in milliseconds.
EngineMessage message(const char* type, int width = 0) {
    EngineMessage m;
    m.type = QString::fromLatin1(type);
    m.width = width;
    return m;
}

}  // namespace

class TestEngineClient : public QObject {
    Q_OBJECT

    std::shared_ptr<Script> m_script;
    // A shared counter the factory lambda captures, so it counts engines made across restarts.
    std::shared_ptr<int> m_made;  // engines the factory made
    std::unique_ptr<EngineClient> m_client;
    qint64 m_settled = 0;

    // Judging by the tests, the first limit bounds start-up and the second bounds each request. ai
    // picks the AI profile, whose error texts differ from the vision profile's.
    void makeClient(EngineLimits limits = {2000, 2000}, bool ai = false) {
        m_script = std::make_shared<Script>();
        m_made = std::make_shared<int>(0);
        m_client = std::make_unique<EngineClient>(
            ai ? aiEngineProfile(QStringLiteral("https://example.invalid"), limits) : visionEngineProfile(limits),
            [script = m_script, made = m_made]() -> std::unique_ptr<Engine> {
                ++*made;
                return std::make_unique<ScriptedEngine>(script);
            });
    }

    // A limit of 0 leaves the client's own request limit in force. perRequestLimit overrides it
    // per request.
    std::shared_ptr<Outcome> send(EngineMessage m, int limitMs = 0) {
        auto outcome = std::make_shared<Outcome>();
        m_client->request(
            std::move(m),
            [this, outcome](EngineReply<EngineMessage> r) {
                ++outcome->calls;
                outcome->reply = std::move(r);
                outcome->order = ++m_settled;
            },
            limitMs);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false")); }
    void init() { m_settled = 0; }
    // Destroying the client here stops its workers before the next test builds another.
    void cleanup() { m_client.reset(); }

    // Two requests sent while starting share one engine and one "init". Ids follow send order: 1
    // and 2.
    void twoOperationsShareOneStart() {
        makeClient();
        auto a = send(message("echo"));
        auto b = send(message("echo"));
        // Start is asynchronous; right after sending, the client is still starting.
        QCOMPARE(m_client->state(), EngineClient::State::Starting);
        QTRY_COMPARE(b->calls, 1);
        QTRY_COMPARE(a->calls, 1);
        QVERIFY(a->reply.ok());
        QVERIFY(b->reply.ok());
        QCOMPARE(*m_made, 1);
        QCOMPARE(m_script->inits.load(), 1);
        QCOMPARE(a->reply.value.id, 1);
        QCOMPARE(b->reply.value.id, 2);

        // Once ready, starting costs nothing and answers at once.
        bool started = false;
        // On a ready client, start calls back at once with no error and makes no engine.
        m_client->start([&](const std::optional<QString>& e) { started = !e; });
        QVERIFY(started);
        QCOMPARE(*m_made, 1);
    }

    // workerStopped says whether the worker is gone after the failure. Init failures stop it,
    // while worker errors leave one live.
    void startFailures_data() {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("workerStopped");
        const auto row = [](const char* name, bool ai, InitMode mode, const char* text, bool stopped) {
            QTest::newRow(name) << ai << int(mode) << QString::fromUtf8(text) << stopped;
        };
        row("init never answered", false, InitMode::Never, "初始化识别引擎超时，请重试", true);
        row("init-error with text", false, InitMode::ErrorText, "模型文件损坏", true);
        row("init-error without text", false, InitMode::ErrorEmpty, "识别引擎初始化失败", true);
        row("init throws", false, InitMode::Throw, "no runtime", true);
        row("worker error", false, InitMode::WorkerError, "识别 Worker 出错: script failed to load", false);
        row("worker error without text", false, InitMode::WorkerErrorEmpty, "识别 Worker 出错: 未知错误", false);
        row("AI: init never answered", true, InitMode::Never, "AI 模型加载超时，请检查网络后重试", true);
        row("AI: init-error with text", true, InitMode::ErrorText, "模型文件损坏", true);
        row("AI: init-error without text", true, InitMode::ErrorEmpty, "AI 模型初始化失败", true);
        row("AI: worker error", true, InitMode::WorkerError, "AI 识别 Worker 出错: script failed to load", false);
        row("AI: worker error without text", true, InitMode::WorkerErrorEmpty, "AI 识别 Worker 出错: 未知错误", false);
    }
    void startFailures() {
        QFETCH(bool, ai);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(bool, workerStopped);
        // A 500 ms start limit makes the silent "init" time out quickly.
        makeClient({500, 2000}, ai);
        m_script->init = InitMode(mode);

        auto a = send(message("echo"));
        auto b = send(message("echo"));
        QTRY_COMPARE(a->calls, 1);
        QTRY_COMPARE(b->calls, 1);
        QCOMPARE(a->reply.error, std::optional<QString>(text));
        QCOMPARE(b->reply.error, std::optional<QString>(text));
        QCOMPARE(m_client->state(), EngineClient::State::NotStarted);
        // Requests that failed during start-up were never sent, so no id was used.
        QCOMPARE(m_client->lastId(), 0);  // nothing was sent
        QCOMPARE(m_client->liveWorkers(), workerStopped ? 0 : 1);

        // Nothing is retried: what the failure left queued runs and makes no engine. The next
        // operation starts a fresh engine with a fresh "init"; by its answer the failed callers
        // have heard nothing more.
        QCoreApplication::processEvents();
        QCOMPARE(*m_made, 1);
        m_script->init = InitMode::Ready;
        auto c = send(message("echo"));
        QTRY_COMPARE(c->calls, 1);
        QVERIFY(c->reply.ok());
        QCOMPARE(a->calls, 1);
        QCOMPARE(b->calls, 1);
        QCOMPARE(*m_made, 2);
        QCOMPARE(m_script->inits.load(), 2);
        // The first worker, which owes nothing, has been released, leaving only the new one.
        QCOMPARE(m_client->liveWorkers(), 1);  // an old worker that owes nothing is let go
    }

    void workerCreationFailure_data() {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<QString>("text");
        QTest::newRow("vision") << false << "无法创建识别 Worker: out of threads";
        QTest::newRow("AI") << true << "无法创建 AI 识别 Worker: out of threads";
    }
    void workerCreationFailure() {
        QFETCH(bool, ai);
        QFETCH(QString, text);
        auto attempts = std::make_shared<int>(0);
        // The first factory call throws. The client must turn that into the profile's creation
        // message without changing state.
        EngineClient client(ai ? aiEngineProfile({}) : visionEngineProfile(), [attempts]() -> std::unique_ptr<Engine> {
            if (++*attempts == 1)
                throw std::runtime_error("out of threads");
            return std::make_unique<ScriptedEngine>(std::make_shared<Script>());
        });
        // second starts as "unset" so that a success, an empty optional, can be told from no call
        // at all.
        std::optional<QString> first, second = QStringLiteral("unset");
        client.start([&](const std::optional<QString>& e) { first = e; });
        // The first callback has already run without waiting, so a creation failure is reported
        // synchronously.
        QCOMPARE(first, std::optional<QString>(text));
        QCOMPARE(client.state(), EngineClient::State::NotStarted);
        client.start([&](const std::optional<QString>& e) { second = e; });
        QTRY_VERIFY(!second.has_value());
        QCOMPARE(*attempts, 2);
    }

    void requestTimeoutDropsTheLateReply() {
        // A 100 ms request limit against a 400 ms block forces the time-out.
        makeClient({2000, 100});
        auto slow = send(message("block", 400));
        QTRY_COMPARE(slow->calls, 1);
        QCOMPARE(slow->reply.error, std::optional<QString>(QStringLiteral("识别超时，请重试")));
        QCOMPARE(m_client->pendingCount(), 0);
        // A time-out changes no state: the same engine answers the next request.
        QCOMPARE(m_client->state(), EngineClient::State::Ready);
        // An explicit 2000 ms limit, because this echo waits behind the roughly 300 ms the engine
        // thread is still blocked. The 100 ms default would time it out.
        auto next = send(message("echo"), 2000);
        QTRY_COMPARE(next->calls, 1);
        QVERIFY(next->reply.ok());
        QCOMPARE(*m_made, 1);
        // The engine answered the blocked request first, from the same thread: that late answer
        // has arrived by now, and nobody was called twice.
        QCOMPARE(slow->calls, 1);
    }

    // The 50 ms per-request limit wins over the profile's 5000 ms, so the 300 ms delay times out.
    void perRequestLimit() {
        makeClient({2000, 5000}, true);
        auto grid = send(message("delay", 300), 50);
        QTRY_COMPARE(grid->calls, 1);
        QCOMPARE(grid->reply.error, std::optional<QString>(QStringLiteral("AI 识别超时，请重试")));
    }

    void unknownTypeEndsByTimeout() {
        makeClient({2000, 100});
        auto odd = send(message("no-such-request"));
        QTRY_COMPARE(odd->calls, 1);
        QCOMPARE(odd->reply.error, std::optional<QString>(QStringLiteral("识别超时，请重试")));
    }

    // Four requests get ids 1 to 4. Each failure settles only its own request and leaves the
    // client ready.
    void errorsFailOnlyTheirOwnRequest() {
        makeClient();
        auto fail = send(message("fail"));
        auto thrown = send(message("throw"));
        auto textless = send(message("throw-nothing"));
        auto fine = send(message("echo"));
        QTRY_COMPARE(fine->calls, 1);
        QTRY_COMPARE(thrown->calls, 1);
        QTRY_COMPARE(fail->calls, 1);
        QCOMPARE(fail->reply.error, std::optional<QString>(QStringLiteral("坏了")));
        QCOMPARE(thrown->reply.error, std::optional<QString>(QStringLiteral("炸了")));
        // Still a failure: an empty error text would read as success.
        QCOMPARE(textless->reply.error, std::optional<QString>(QStringLiteral("未知错误")));
        QVERIFY(fine->reply.ok());
        // The echo was the fourth request sent.
        QCOMPARE(fine->reply.value.id, 4);
        QCOMPARE(m_client->state(), EngineClient::State::Ready);
    }

    // The 1003 answer from "stray" is ignored. Replies are matched by id, so the 10 ms delay
    // settles before the 250 ms one sent ahead of it.
    void repliesMatchedByIdInAnyOrder() {
        makeClient();
        auto late = send(message("delay", 250));
        auto early = send(message("delay", 10));
        auto stray = send(message("stray"));
        // late settles last, so waiting for it covers the other two.
        QTRY_COMPARE(late->calls, 1);
        QCOMPARE(early->calls, 1);
        QCOMPARE(stray->calls, 1);
        QCOMPARE(late->reply.value.id, 1);
        QCOMPARE(early->reply.value.id, 2);
        QCOMPARE(stray->reply.value.id, 3);
        QVERIFY(early->order < late->order);
        QCOMPARE(m_client->pendingCount(), 0);
    }

    // Ids continue across engines: 1 and 2 on the first engine, 3 on the second. The crash sent at
    // 609 takes id 4, the refused echo never gets sent, and the final echo is 5.
    void idsKeepGrowingAcrossRestarts() {
        makeClient({500, 5000});
        auto one = send(message("echo"));
        QTRY_COMPARE(one->calls, 1);
        EngineMessage crash = message("crash");
        crash.error = QStringLiteral("heap corrupted");
        auto two = send(crash);
        QTRY_COMPARE(m_client->state(), EngineClient::State::NotStarted);
        QCOMPARE(two->calls, 1);

        // A fresh engine, a fresh "init", and the count goes on.
        auto three = send(message("echo"));
        QTRY_COMPARE(three->calls, 1);
        QCOMPARE(*m_made, 2);

        // The same after a failed start.
        m_script->init = InitMode::ErrorEmpty;
        // With no text, the crash reports an empty worker error.
        crash.error.reset();
        send(crash);
        QTRY_COMPARE(m_client->state(), EngineClient::State::NotStarted);
        auto refused = send(message("echo"));
        QTRY_COMPARE(refused->calls, 1);
        // The failed init has no text, so the vision profile's own init-failure message is used.
        QCOMPARE(refused->reply.error, std::optional<QString>(QStringLiteral("识别引擎初始化失败")));
        m_script->init = InitMode::Ready;
        auto five = send(message("echo"));
        QTRY_COMPARE(five->calls, 1);

        QCOMPARE(one->reply.value.id, 1);
        QCOMPARE(two->reply.value.id, 2);
        QCOMPARE(three->reply.value.id, 3);
        QCOMPARE(five->reply.value.id, 5);
        QCOMPARE(m_client->lastId(), 5);
    }

    // The crash retires the first engine while its 300 ms delay is still pending. That engine
    // stays alive until it answers, and its reply is still delivered.
    void retiredWorkerStillAnswers() {
        makeClient();
        auto slow = send(message("delay", 300));
        send(message("crash"));
        QTRY_COMPARE(m_client->state(), EngineClient::State::NotStarted);
        auto fresh = send(message("echo"));
        QTRY_COMPARE(fresh->calls, 1);
        QCOMPARE(*m_made, 2);
        // Two workers are live: the new one and the retired one.
        QCOMPARE(m_client->liveWorkers(), 2);  // the old one still owes a reply
        QTRY_COMPARE(slow->calls, 1);
        QVERIFY(slow->reply.ok());
        QTRY_COMPARE(m_client->liveWorkers(), 1);
    }

    // The 4 MiB payload keeps the same data address to the engine and back, so it is moved rather
    // than copied.
    void buffersAreHandedOverWithoutACopy() {
        makeClient();
        QByteArray pixels(4 * 1024 * 1024, '\x7f');
        const char* original = pixels.constData();
        EngineMessage m = message("echo");
        m.data = std::move(pixels);
        auto echoed = send(std::move(m));
        QTRY_COMPARE(echoed->calls, 1);
        QCOMPARE(m_script->seenData.load(), original);             // to the engine
        QCOMPARE(echoed->reply.value.data.constData(), original);  // and back
        QCOMPARE(echoed->reply.value.data.size(), 4 * 1024 * 1024);
    }

    // Two requests are outstanding when the client is destroyed.
    void destroyedWithRequestsOutstanding() {
        makeClient();
        auto stuck = send(message("delay", 200));
        auto starting = send(message("delay", 200));
        QTRY_COMPARE(m_client->pendingCount(), 2);
        // Destroying the client drops its pending callbacks. Even after queued events run, neither
        // request is ever answered.
        m_client.reset();
        // The workers stopped with the client: whatever they sent is queued by now.
        QCoreApplication::processEvents();
        QCOMPARE(stuck->calls, 0);
        QCOMPARE(starting->calls, 0);
    }
};

// Uses a full application main, unlike the GUI-less processing test.
QTEST_MAIN(TestEngineClient)
#include "test_engine_client.moc"
