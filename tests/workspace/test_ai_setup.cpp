// Setting up the AI by hand: importing a model folder (made by the test-model script) with its
// checks, removing it, the download cache, and the service address against a real loopback server.
#include "core/service_address.h"
#include "engines/ai_client.h"
#include "engines/ai_model_files.h"
#include "workspace/ai_setup.h"

#include "engines/loopback_http_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

// Folder of a complete model that imports are expected to accept; tests import it directly, copy
// it as the base for spoiled folders and compare imported bytes against it.
const QString kModelFolder = QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform");
const QString kRenamedInputs = QStringLiteral(TARMELO_TEST_MODEL_DIR "/variants/renamed_inputs");

// An unreadable or absent file yields an empty array, so it compares equal to an empty file rather
// than failing here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies only the files ai_files::all() names, making each one's parent folders first so names
// with subfolders land in place; copy results are not checked, so a file absent in `from` is
// simply absent in `to`.
void copyFolder(const QString& from, const QString& to) {
    for (const QString& name : ai_files::all()) {
        QDir().mkpath(QFileInfo(QDir(to).filePath(name)).path());
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
    }
}

// A failed open is recorded as a test failure and returns from this helper only; Truncate makes a
// shorter write replace the whole file, which the truncated and notJson rows rely on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file under `folder` with its bytes, by relative path.
QMap<QString, QByteArray> contents(const QString& folder) {
    // QMap keeps keys sorted, so two folders compare equal exactly when they hold the same
    // relative paths with the same bytes, whatever order the iterator visits them in.
    QMap<QString, QByteArray> out;
    // Hidden files are included so a stray dot-file left behind by an import shows up as a
    // difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are made relative to `folder`, so an imported copy and its source folder can be
        // compared directly.
        out.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return out;
}

}  // namespace

// Every test gets a fresh AiSetup whose data folder, cache folder and settings all live under one
// temporary root, and init empties them before each test.
class TestAiSetup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_settings;

    // Where AiSetup stores imported models; init removes it before every test.
    QString userData() const { return m_root.filePath(QStringLiteral("data")); }
    QString cache() const { return m_root.filePath(QStringLiteral("cache")); }
    // The first argument is a reader that returns an empty optional for every path; the other two
    // put the data and cache folders inside the temporary root.
    std::unique_ptr<AiSetup> setup() const {
        return std::make_unique<AiSetup>([](const QString&) { return std::optional<QByteArray>(); }, userData(),
                                         cache());
    }

    // Turns the callback of importFolder into a return value: nullopt means accepted, a string is
    // the refusal. The event loop runs for up to 60 s, and a callback that never comes is reported
    // as "no answer" so a hang fails the test instead of blocking it.
    static std::optional<QString> import(AiSetup& s, const QString& folder) {
        std::optional<QString> result;
        bool ended = false;
        s.importFolder(folder, [&](std::optional<QString> refusal) {
            result = std::move(refusal);
            ended = true;
        });
        if (!QTest::qWaitFor([&] { return ended; }, 60000))
            return QStringLiteral("no answer");
        return result;
    }

    // Same pattern as import for setServiceAddress, with a 30 s limit since it makes one network
    // request.
    static std::optional<QString> setAddress(AiSetup& s, const QString& address) {
        std::optional<QString> result;
        bool ended = false;
        s.setServiceAddress(address, [&](std::optional<QString> refusal) {
            result = std::move(refusal);
            ended = true;
        });
        if (!QTest::qWaitFor([&] { return ended; }, 30000))
            return QStringLiteral("no answer");
        return result;
    }

private Q_SLOTS:
    // Points both native and INI user-scope settings into the temporary root, so QSettings() here
    // and in the code under test never read or write the user's own settings.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_root.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_root.filePath(QStringLiteral("settings")));
        // Fails once, with a hint, when the generated variant folder is absent, instead of the
        // renamed row failing with an unclear refusal.
        QVERIFY2(QFile::exists(kRenamedInputs + QStringLiteral("/config.json")), "the test-model script makes it");
    }

    // Runs before each test: no imported model, an empty cache and no stored settings, so tests
    // don't depend on each other's order.
    void init() {
        QDir(userData()).removeRecursively();
        QDir(cache()).removeRecursively();
        QSettings().clear();
    }

    void importTakesACheckedFolderWhole() {
        auto s = setup();
        QCOMPARE(s->status().source, AiSetup::Source::Missing);
        QCOMPARE(AiSetup::statusText(s->status()), QStringLiteral("AI 模型：未安装"));
        QDir().mkpath(cache());
        // A leftover cache file from before the import; cacheBytes must read 0 once the import
        // succeeds.
        writeFile(QDir(cache()).filePath(QStringLiteral("stale")), "an earlier download");
        QSignalSpy changed(s.get(), &AiSetup::changed);

        const std::optional<QString> refusal = import(*s, kModelFolder);
        QVERIFY2(!refusal, qPrintable(refusal.value_or(QString())));
        // The copy matches the source byte for byte, subfolders and hidden files included.
        QCOMPARE(contents(s->importedFolder()), contents(kModelFolder));
        QCOMPARE(s->importedFolder(), userData() + QStringLiteral("/assets/models/Xenova/slimsam-77-uniform"));
        QCOMPARE(s->status().source, AiSetup::Source::Local);
        QVERIFY(s->status().imported);
        QCOMPARE(AiSetup::statusText(s->status()), QStringLiteral("AI 模型：本地"));
        // One successful import emits changed exactly once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s->cacheBytes(), 0);  // files cached under the old local paths would shadow the new copy
        // Nothing but the model itself is left in the data folder.
        QCOMPARE(QDir(userData() + QStringLiteral("/assets/models/Xenova"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("slimsam-77-uniform")});
        // The engine finds it where it looks.
        const std::optional<QByteArray> probe =
            s->engineSetup().readAsset(QStringLiteral("/models/Xenova/slimsam-77-uniform/config.json"));
        // The engine asks with a path beginning at /models; it resolves into the imported folder
        // under assets in the data folder.
        QVERIFY(probe);
        QCOMPARE(*probe, readAll(kModelFolder + QStringLiteral("/config.json")));
    }

    // Each row names how one file of a copied folder is spoiled, which file, and a phrase the
    // refusal must contain next to that file's name.
    void importRefusesABadFolder_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing" << ai_files::decoder << "文件缺失";
        QTest::newRow("truncated ONNX file") << "truncated" << ai_files::encoder << "ONNX Runtime 无法加载";
        QTest::newRow("other input names") << "renamed" << ai_files::decoder << "缺少输入 input_points";
        QTest::newRow("JSON that is not JSON") << "notJson" << ai_files::config << "不是有效的 JSON";
        QTest::newRow("settings that are not an object") << "array" << ai_files::processor << "不是 JSON 对象";
    }
    void importRefusesABadFolder() {
        QFETCH(QString, fault);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        auto s = setup();
        // An earlier import that a refused one must leave as it was.
        QVERIFY(!import(*s, kModelFolder));
        const QMap<QString, QByteArray> before = contents(userData());

        QTemporaryDir bad;
        // Only the "renamed" row starts from the variant folder and keeps it as copied; every
        // other row copies the good folder and then spoils one file below.
        copyFolder(fault == u"renamed" ? kRenamedInputs : kModelFolder, bad.path());
        const QString victim = bad.filePath(file);
        // "missing" deletes the file, "truncated" keeps its first half (a 1000-byte file becomes
        // its first 500 bytes), "notJson" and "array" overwrite it; "renamed" matches no branch
        // and changes nothing more.
        if (fault == u"missing")
            QVERIFY(QFile::remove(victim));
        else if (fault == u"truncated")
            writeFile(victim, readAll(victim).left(readAll(victim).size() / 2));
        else if (fault == u"notJson")
            writeFile(victim, "<html>not found</html>");
        else if (fault == u"array")
            writeFile(victim, "[1, 2]");

        QSignalSpy changed(s.get(), &AiSetup::changed);
        const std::optional<QString> refusal = import(*s, bad.path());
        QVERIFY(refusal);
        // The refusal has to name both the file and the reason, so a user can tell which file is
        // at fault.
        QVERIFY2(refusal->contains(file) && refusal->contains(reason), qPrintable(*refusal));
        // A refused import leaves the data folder byte for byte as it was and emits no changed
        // signal.
        QCOMPARE(contents(userData()), before);
        QCOMPARE(changed.size(), 0);
    }

    void removeAndClearCache() {
        auto s = setup();
        QVERIFY(!import(*s, kModelFolder));
        QDir().mkpath(cache());
        writeFile(QDir(cache()).filePath(QStringLiteral("a")), QByteArray(1000, 'x'));
        writeFile(QDir(cache()).filePath(QStringLiteral("b")), QByteArray(24, 'y'));
        // 1000 + 24 bytes written straight into the cache folder give 1024, so cacheBytes sums the
        // sizes of the files there.
        QCOMPARE(s->cacheBytes(), 1024);
        // A false result means success here, as with import; afterwards the cache reads 0 bytes.
        QVERIFY(!s->clearCache());
        QCOMPARE(s->cacheBytes(), 0);

        QSignalSpy changed(s.get(), &AiSetup::changed);
        // Removing the imported model deletes its folder, returns the status to Missing and emits
        // changed once.
        QVERIFY(!s->removeImported());
        QVERIFY(!QFileInfo::exists(s->importedFolder()));
        QCOMPARE(s->status().source, AiSetup::Source::Missing);
        QCOMPARE(changed.size(), 1);
    }

    void addressForms_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // Accepted forms: https to any host, and plain http only to loopback (127.x.y.z, localhost
        // in any case, [::1]); a user name or a query is refused even over https.
        QTest::newRow("https") << "https://maps.example.com" << true;
        QTest::newRow("https with a path") << "https://example.com/tarmelo" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http to 127.1.2.3") << "http://127.1.2.3" << true;
        QTest::newRow("http to localhost") << "http://LOCALHOST:9000" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http elsewhere") << "http://example.com" << false;
        QTest::newRow("http to a look-alike") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("http to a private address") << "http://192.168.1.2" << false;
        QTest::newRow("no scheme") << "example.com" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("user name") << "https://me@example.com" << false;
        QTest::newRow("query") << "https://example.com?x=1" << false;
    }
    void addressForms() {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        // serviceAddressFault returns nullopt for an accepted address and a fault text otherwise.
        QCOMPARE(!serviceAddressFault(address).has_value(), accepted);
    }

    void addressIsCheckedBeforeItIsStored() {
        // The server listens on loopback, so its plain-http base URL passes the address-form
        // check.
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The version path is appended to the address given: the address <base>/good is probed at
        // /good/api/public/version.
        server.serve(QStringLiteral("/good/api/public/version"),
                     {200, R"({"latest_version": "1.0.0"})", "application/json"});
        // A 200 answer carrying HTML, so the refusal comes from the body not being JSON rather
        // than from the status code.
        server.serve(QStringLiteral("/page/api/public/version"), {200, "<html></html>", "text/html"});
        auto s = setup();
        QSignalSpy changed(s.get(), &AiSetup::changed);

        // Refused on 404, on a page, and without asking for a plain-http address elsewhere.
        std::optional<QString> refusal = setAddress(*s, server.baseUrl() + QStringLiteral("/missing"));
        // No route is served under /missing, so the probe gets a 404, which appears in the refusal
        // text.
        QVERIFY(refusal && refusal->contains(QStringLiteral("HTTP 404")));
        refusal = setAddress(*s, server.baseUrl() + QStringLiteral("/page"));
        QVERIFY(refusal && refusal->contains(QStringLiteral("不是 JSON")));
        // The request log is emptied so the next check shows that the non-loopback http address
        // was refused before any request was made.
        server.clearRequests();
        refusal = setAddress(*s, QStringLiteral("http://example.com"));
        QVERIFY(refusal && refusal->contains(QStringLiteral("本机")));
        QVERIFY(server.requests().isEmpty());
        // After three refusals nothing is stored, no changed signal was emitted and the status is
        // still Missing.
        QCOMPARE(storedApiBaseUrl(), QString());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(s->status().source, AiSetup::Source::Missing);

        // Accepted: one request to the version path; kept without the trailing "/".
        refusal = setAddress(*s, QStringLiteral("  ") + server.baseUrl() + QStringLiteral("/good/ "));
        // Leading spaces and the trailing "/ " are trimmed before the probe, as the request path
        // and the stored value below show.
        QVERIFY2(!refusal, qPrintable(refusal.value_or(QString())));
        // An accepted address costs exactly one request, to the version path.
        QCOMPARE(server.requests(), QStringList{QStringLiteral("/good/api/public/version")});
        QCOMPARE(storedApiBaseUrl(), server.baseUrl() + QStringLiteral("/good"));
        QCOMPARE(apiBaseUrl(), server.baseUrl() + QStringLiteral("/good"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s->status().source, AiSetup::Source::Online);
        // The status text names the host of the stored address.
        QCOMPARE(AiSetup::statusText(s->status()), QStringLiteral("AI 模型：在线（127.0.0.1）"));

        // An empty field takes the setting away.
        QVERIFY(!setAddress(*s, QString()));
        // Clearing the address removes the stored value and counts as a second change.
        QCOMPARE(storedApiBaseUrl(), QString());
        QCOMPARE(changed.size(), 2);
    }

    void fallbackNoticeOncePerRun() {
        auto s = setup();
        const QString noModel = QStringLiteral("没有本地 AI 模型，也未设置模型服务地址");
        // A cancel is the user's own doing, and a loaded model that fails later is no missing model.
        QVERIFY(!s->fallbackNotice(AiClient::cancelledText, false));
        QVERIFY(!s->fallbackNotice(QStringLiteral("AI 识别超时，请重试"), true));
        QCOMPARE(s->fallbackNotice(noModel, false).value_or(QString()),
                 QStringLiteral("未找到 AI 模型，已使用传统魔棒。可在「AI 模型」中导入模型或设置服务地址"));
        // The same missing-model error a second time returns nothing: the notice appears once per
        // AiSetup.
        QVERIFY(!s->fallbackNotice(noModel, false));
    }

    // With a model imported, the notice blames what keeps it from loading.
    void fallbackNoticeOfAnImportedModel_data() {
        // Each row maps an engine error text to the notice shown when a model is imported.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::newRow("the model") << QStringLiteral("AI 模型加载失败：无法读取模型文件")
                                   << QStringLiteral("AI 模型无法加载，已使用传统魔棒。可在「AI 模型」中重新导入模型");
        QTest::newRow("the runtime library")
            << QStringLiteral("AI 引擎出错：无法加载 AI 运行库 ONNX Runtime（libonnxruntime.so.1: cannot open shared "
                              "object file）")
            << QStringLiteral("AI 运行库无法加载，已使用传统魔棒。重新安装 Tarmelo 可以修复");
    }
    void fallbackNoticeOfAnImportedModel() {
        QFETCH(QString, error);
        QFETCH(QString, notice);
        auto s = setup();
        // An import first, so the notice concerns an imported model that fails to load rather than
        // no model at all.
        QCOMPARE(import(*s, kModelFolder), std::nullopt);
        QCOMPARE(s->fallbackNotice(error, false), std::optional<QString>(notice));
    }
};

QTEST_MAIN(TestAiSetup)
#include "test_ai_setup.moc"
