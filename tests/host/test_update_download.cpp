// The installer download against a real HTTPS server on loopback whose certificate comes from a
// test authority that only this process trusts. Starting the installer and quitting are replaced,
// so the test sees exactly what would have been started.
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/update_dialog.h"
#include "test_update_servers.h"
#include "workspace/workspace_controller.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace tarmelo;
using testing::httpAnswer;
using testing::httpHead;
using testing::TestServer;

namespace {

struct Progress {
    quint64 downloaded, total;
    quint32 percent;
    bool operator==(const Progress&) const = default;
};

// One call to the replaced installer launcher: the program and the arguments it would have
// started.
struct Started {
    QString program;
    QStringList arguments;
};

// A host whose installer start and quit are recorded, and whose progress events are kept.
struct RecordingHost {
    // The real service under test; the fields below record what its replaced launcher, quit hook
    // and progress channel received.
    HostServices host;
    QList<Started> started;
    int quits = 0;
    // Returned by the replaced launcher: an empty optional means the start worked, while a string
    // is handed back to the service as the start error and, as
    // anInstallerThatCannotStartFailsTheCall shows, becomes the reply's error with no quit.
    std::optional<QString> startError;
    QList<Progress> events;
    // Kept from subscribe so the progress subscription can be ended.
    std::function<void()> unsubscribe;

    // The launcher, quit and progress lambdas capture this, so a RecordingHost has to stay at its
    // address while its host can still call them.
    RecordingHost() {
        host.setInstallerLauncher(
            [this](const QString& program, const QStringList& arguments) {
                started << Started{program, arguments};
                return startError;
            },
            [this] { ++quits; });
        // The payload is a map with downloaded, total and percent; a missing key converts to 0.
        unsubscribe = host.subscribe(QStringLiteral("update://progress"), [this](const QVariant& payload) {
            const QVariantMap p = payload.toMap();
            events << Progress{p.value("downloaded").toULongLong(), p.value("total").toULongLong(),
                               p.value("percent").toUInt()};
        });
    }

    // Starts a download; the reply lands in `reply`.
    void download(const QString& url, std::optional<ServiceReply>& reply, const QString& sha256 = {}) {
        // The url is always sent; sha256 is added only for a non-null string, so the default {}
        // sends no checksum, while an empty but non-null string would still send the key.
        QVariantMap args{{QStringLiteral("url"), url}};
        if (!sha256.isNull())
            args.insert(QStringLiteral("sha256"), sha256);
        // The callback writes through a reference, so `reply` must outlive the answer. Some tests
        // read `reply` straight after this call without waiting, which relies on refusals
        // answering synchronously.
        host.call(QStringLiteral("download_and_install_update"), args, [&reply](const ServiceReply& r) { reply = r; });
    }

    ServiceReply downloadAndWait(const QString& url, const QString& sha256 = {}) {
        std::optional<ServiceReply> reply;
        download(url, reply, sha256);
        // Processes events for up to 20 s; on timeout it returns a reply whose error is "no
        // answer", so the test fails on a readable comparison instead of hanging.
        if (!QTest::qWaitFor([&] { return reply.has_value(); }, 20000))
            return {{}, QStringLiteral("no answer")};
        return *reply;
    }
};

// Deterministic test data: byte i is seed + 7·i, wrapping within char; for seed 'a' (97) that
// gives 97, 104, 111, … Two calls with the same arguments give equal arrays, and different seeds
// give different contents.
QByteArray bytes(int size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

// An unreadable file yields a marker that cannot equal any expected body, so the comparison fails
// visibly instead of matching an empty array.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// QTEST_MAIN runs initTestCase once, then each private slot, with cleanup after every one; rows of
// a _data slot each rerun their test function.
class TestUpdateDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TestCertificates> m_certificates;
    QTemporaryDir m_temp;  // the user's temporary folder, as far as the program can tell
    // Receives every user-scope QSettings file of the run, so the window reads no settings from
    // outside.
    QTemporaryDir m_settings;

    // Every file below the temporary folder.
    QStringList tempFiles() const {
        QStringList files;
        // Recursive and includes hidden files but lists no directories, so an empty folder left
        // behind is invisible here; tests that must rule that out also check that the temporary
        // folder itself is empty.
        QDirIterator it(m_temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // A server that answers every request with `answer` at once.
    std::unique_ptr<TestServer> serving(const QByteArray& answer) {
        // The answer is captured by value and written in full for every request head, over TLS
        // with the certificate the test authority signed.
        return std::make_unique<TestServer>([answer](QTcpSocket* socket, const QByteArray&) { socket->write(answer); },
                                            m_certificates->server, m_certificates->serverKey);
    }

private Q_SLOTS:
    void initTestCase() {
        // Fails the whole run when Qt has no TLS support, since every download here is HTTPS.
        QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend here");
        m_certificates = std::make_unique<testing::TestCertificates>();
        QVERIFY2(m_certificates->error.isEmpty(), qPrintable(m_certificates->error));
        // Must happen before any download so that the loopback server's certificate verifies; the
        // rogue certificate stays untrusted.
        m_certificates->trustAuthority();
        QVERIFY(m_temp.isValid());
        // Moves QDir::tempPath into m_temp; the comparison proves the redirection took effect
        // before any test writes files.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), QDir::cleanPath(m_temp.path()));
        // The window's own check reads settings of this run only, which name no service.
        QVERIFY(m_settings.isValid());
        // Both native and INI user settings are redirected, whichever format the window uses.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    void cleanup() {
        // Runs after every test function: removing and recreating the folder gives each test an
        // empty temporary folder, which the file-count checks depend on.
        QVERIFY(QDir(m_temp.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_temp.path()));
    }

    // 300, 300 and 400 bytes of an announced 1000, each chunk sent once the previous one was
    // reported, so every chunk arrives on its own.
    void reportsEachChunkThenStartsTheInstaller() {
        // The server writes the head announcing 1000 bytes plus the first 300. The test writes the
        // next 300 only after the first event and the last 400 only after the second, so each
        // chunk is reported alone: 300/1000 gives 30 %, 600 gives 60 %, 1000 gives 100 %.
        const QByteArray body = bytes(1000, 'a');
        TestServer server(
            [&](QTcpSocket* socket, const QByteArray&) { socket->write(httpHead(200, "OK", 1000) + body.left(300)); },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        std::optional<ServiceReply> reply;
        r.download(server.base("https") + "/releases/tarmelo-setup.exe", reply);
        QTRY_COMPARE_WITH_TIMEOUT(r.events.size(), 1, 20000);
        QVERIFY(server.lastSocket);
        server.lastSocket->write(body.mid(300, 300));
        QTRY_COMPARE_WITH_TIMEOUT(r.events.size(), 2, 20000);
        server.lastSocket->write(body.mid(600));
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 20000);

        QVERIFY2(!reply->error, qPrintable(reply->error.value_or("")));
        // A successful call answers with no result value, only the absence of an error.
        QVERIFY(!reply->result.isValid());
        QCOMPARE(r.events, (QList<Progress>{{300, 1000, 30}, {600, 1000, 60}, {1000, 1000, 100}}));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests()[0].startsWith("GET /releases/tarmelo-setup.exe HTTP/1.1\r\n"));

        // Written whole into a folder of ours directly inside the temporary folder, started as it
        // is, then the application is asked to end.
        const QStringList files = tempFiles();
        QCOMPARE(files.size(), 1);
        const QFileInfo file(files[0]);
        QCOMPARE(file.fileName(), QStringLiteral("tarmelo-setup.exe"));
        // The file's folder sits directly inside the temporary folder: exactly one level of
        // subfolder.
        QCOMPARE(QFileInfo(file.absolutePath()).absolutePath(), QDir(m_temp.path()).absolutePath());
        QCOMPARE(contents(file.filePath()), body);
        QCOMPARE(r.started.size(), 1);
        QCOMPARE(r.started[0].program, file.filePath());
        QCOMPARE(r.started[0].arguments, QStringList());
        QCOMPARE(r.quits, 1);
    }

    // Without Content-Length the head says Connection: close, so the body ends only when the
    // server disconnects; total and percent are then reported as 0 and the installer is still
    // started.
    void withoutALengthProgressHasNoTotal() {
        TestServer server(
            [](QTcpSocket* socket, const QByteArray&) { socket->write(httpHead(200, "OK", {}) + bytes(100, 'x')); },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        std::optional<ServiceReply> reply;
        r.download(server.base("https") + "/setup.exe", reply);
        QTRY_COMPARE_WITH_TIMEOUT(r.events.size(), 1, 20000);
        server.lastSocket->write(bytes(200, 'y'));
        QTRY_COMPARE_WITH_TIMEOUT(r.events.size(), 2, 20000);
        server.lastSocket->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 20000);
        QVERIFY2(!reply->error, qPrintable(reply->error.value_or("")));
        // 100 bytes came with the head, and 200 more make 300.
        QCOMPARE(r.events, (QList<Progress>{{100, 0, 0}, {300, 0, 0}}));
        QCOMPARE(r.started.size(), 1);
    }

    // The error text pairs the status with its standard reason phrase, never with the server's
    // own; 599 has no standard phrase and gets the placeholder shown.
    void aFailedStatusCreatesNoFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << 404 << QByteArray("Not Found") << QStringLiteral("下载失败: HTTP 404 Not Found");
        // The standard phrase, whatever the server wrote.
        QTest::newRow("503 with its own phrase")
            << 503 << QByteArray("Come Back Later") << QStringLiteral("下载失败: HTTP 503 Service Unavailable");
        QTest::newRow("no standard phrase")
            << 599 << QByteArray("Whatever") << QStringLiteral("下载失败: HTTP 599 <unknown status code>");
    }
    void aFailedStatusCreatesNoFile() {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QString, error);
        // The error page has a Content-Length, so the body ends cleanly and the only failure is
        // the status.
        const auto server = serving(httpAnswer(status, reason, "<html>an error page</html>"));
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server->base("https") + "/setup.exe");
        QCOMPARE(reply.error, std::optional<QString>(error));
        // Both checks are needed: tempFiles finds no file, and the empty folder shows that no
        // per-download subfolder was left either.
        QCOMPARE(tempFiles(), QStringList());
        QVERIFY(QDir(m_temp.path()).isEmpty());
        QVERIFY(r.started.isEmpty());
        QCOMPARE(r.quits, 0);
        QVERIFY(r.events.isEmpty());
    }

    // A body without a length that never ends is cut off at the limit: "安装包过大", the part
    // written is removed, nothing starts, and the server is left talking to no one.
    void anEndlessBodyIsRefusedAtTheLimit() {
        // The server writes the head and then 64 KiB chunks, topping up on each bytesWritten while
        // less than one chunk is queued, until 16 MiB (16 << 20 = 16777216 bytes) have gone out,
        // twice the 8 MiB limit set below. `sent` is shared because the lambda is copied; it
        // starts at one chunk to count the write that follows the connect.
        const QByteArray chunk = bytes(64 * 1024, 'e');
        TestServer server(
            [chunk](QTcpSocket* socket, const QByteArray&) {
                socket->write(httpHead(200, "OK", {}));
                // More whenever the last went out, twice the limit and then nothing, but the
                // connection stays open: to the client, the body has no end.
                auto sent = std::make_shared<qint64>(chunk.size());
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk, sent] {
                    // Keeps at most about two chunks queued, so the client receives a steady
                    // stream instead of one huge buffered write.
                    if (socket->bytesToWrite() < chunk.size() && *sent < (16 << 20)) {
                        socket->write(chunk);
                        *sent += chunk.size();
                    }
                });
                socket->write(chunk);
            },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        // 8 << 20 = 8388608 bytes; the endless body has to cross this well before the server stops
        // sending.
        r.host.setInstallerSizeLimit(8 << 20);
        const ServiceReply reply = r.downloadAndWait(server.base("https") + "/setup.exe");
        QCOMPARE(reply.error, std::optional<QString>(QStringLiteral("安装包过大")));
        QCOMPARE(tempFiles(), QStringList());
        QVERIFY(r.started.isEmpty());
        QVERIFY(!r.events.isEmpty());
        // No progress event reports more than the limit, so the download stops at the limit
        // instead of reading on.
        QVERIFY(r.events.last().downloaded <= quint64(8 << 20));
    }

    // A redirect with a relative address is followed on the same server.
    void relativeRedirectsAreFollowed_data() {
        // Both rows resolve against /files/setup.exe to /files/v2/setup.exe: one as a path from
        // the root, the other relative to the folder of the first address.
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("from the root") << QByteArray("/files/v2/setup.exe");
        QTest::newRow("beside") << QByteArray("v2/setup.exe");
    }
    void relativeRedirectsAreFollowed() {
        QFETCH(QByteArray, location);
        const QByteArray body = bytes(500, 'r');
        TestServer server(
            [&](QTcpSocket* socket, const QByteArray& head) {
                // The first request, /files/setup.exe, does not contain "/v2/setup.exe", so it
                // gets the 302 and only the redirected request gets the body.
                if (head.contains("/v2/setup.exe"))
                    socket->write(httpAnswer(200, "OK", body));
                else
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
            },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server.base("https") + "/files/setup.exe");
        QVERIFY2(!reply.error, qPrintable(reply.error.value_or(QString())));
        QCOMPARE(r.started.size(), 1);
        QCOMPARE(contents(r.started[0].program), body);
        // The last request's path proves the relative location was resolved against the first
        // address.
        QVERIFY(server.requests().last().startsWith("GET /files/v2/setup.exe "));
    }

    // A redirect to a plain http address is not followed.
    void redirectsStayOnHttps() {
        // A plain server without a certificate; its connection count proves the client never
        // contacted it.
        TestServer plain([](QTcpSocket* socket, const QByteArray&) { socket->write(httpAnswer(200, "OK", "MZ")); });
        const QByteArray location = plain.base("http").toLatin1() + "/setup.exe";
        TestServer server(
            [location](QTcpSocket* socket, const QByteArray&) {
                socket->write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
            },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server.base("https") + "/setup.exe");
        QVERIFY(reply.error);
        QCOMPARE(plain.connections(), 0);
        QVERIFY(r.started.isEmpty());
    }

    // Refused inside the call itself, before anything is asked of the network.
    void onlyHttpsAddressesAreRequested_data() {
        QTest::addColumn<QString>("url");
        // The %1 rows get the plain server's port, so a request that slipped through would reach a
        // server whose connections are counted.
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:%1/setup.exe");
        QTest::newRow("relative") << QStringLiteral("setup.exe");
        QTest::newRow("no host") << QStringLiteral("https:///setup.exe");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1:%1/setup.exe");
        QTest::newRow("empty") << QString();
    }
    void onlyHttpsAddressesAreRequested() {
        QFETCH(QString, url);
        const auto plain = std::make_unique<TestServer>(
            [](QTcpSocket* socket, const QByteArray&) { socket->write(httpAnswer(200, "OK", "MZ")); });
        RecordingHost r;
        std::optional<ServiceReply> reply;
        // The reply is checked right away without waiting, so the refusal must answer inside the
        // call itself.
        r.download(url.contains(u'%') ? url.arg(plain->serverPort()) : url, reply);
        QVERIFY(reply.has_value());
        QVERIFY(reply->error && !reply->error->isEmpty());
        QCOMPARE(plain->connections(), 0);
        QVERIFY(QDir(m_temp.path()).isEmpty());
        QVERIFY(r.started.isEmpty());
    }

    // The rogue certificate is self-signed and not issued by the trusted authority, so the
    // handshake has to fail.
    void anUntrustedCertificateIsRefused() {
        TestServer server([](QTcpSocket* socket, const QByteArray&) { socket->write(httpAnswer(200, "OK", "MZ")); },
                          m_certificates->rogue, m_certificates->rogueKey);
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server.base("https") + "/setup.exe");
        QVERIFY(reply.error && !reply.error->isEmpty());
        QVERIFY2(reply.error->contains(QLatin1String("SSL"), Qt::CaseInsensitive)
                     || reply.error->contains(QLatin1String("certificate"), Qt::CaseInsensitive),
                 qPrintable(*reply.error));
        // No request head reached the server: the handshake failed before any HTTP was sent.
        QVERIFY(server.requests().isEmpty());
        QVERIFY(QDir(m_temp.path()).isEmpty());
        QVERIFY(r.started.isEmpty());
    }

    // The saved file is named after the last segment of the path, with backslashes also splitting
    // segments and the query dropped; ".." , a colon, a device name or an empty segment fall back
    // to update_installer.exe. A name ending in .msi, in any letter case, is started through
    // msiexec /i, and every other name is started directly.
    void theFileNameComesFromTheAddress_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("package");
        QTest::newRow("query cut off") << "/dl/setup.msi?sig=abc"
                                       << "setup.msi" << true;
        QTest::newRow("package in capitals") << "/dl/Setup.MSI"
                                             << "Setup.MSI" << true;
        QTest::newRow("trailing slash") << "/dl/"
                                        << "update_installer.exe" << false;
        QTest::newRow("backslash in the last part") << "/dl/tools\\setup.exe"
                                                    << "setup.exe" << false;
        QTest::newRow("backslashes climbing out") << "/dl/..\\..\\setup.exe"
                                                  << "setup.exe" << false;
        QTest::newRow("dot dot") << "/dl/.."
                                 << "update_installer.exe" << false;
        QTest::newRow("colon") << "/dl/c:setup.exe"
                               << "update_installer.exe" << false;
        QTest::newRow("a device name") << "/dl/NUL.exe"
                                       << "update_installer.exe" << false;
        QTest::newRow("fragment kept") << "/dl/setup.exe#part"
                                       << "setup.exe#part" << false;
    }
    void theFileNameComesFromTheAddress() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, package);
        const auto server = serving(httpAnswer(200, "OK", "installer bytes"));
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server->base("https") + path);
        QVERIFY2(!reply.error, qPrintable(reply.error.value_or("")));
        const QStringList files = tempFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files[0]).fileName(), name);
        // As in the first test, the file lies one subfolder below the temporary folder.
        QCOMPARE(QFileInfo(QFileInfo(files[0]).absolutePath()).absolutePath(), QDir(m_temp.path()).absolutePath());
        QCOMPARE(contents(files[0]), QByteArray("installer bytes"));
        QCOMPARE(r.started.size(), 1);
        if (package) {
            QCOMPARE(r.started[0].program, QStringLiteral("msiexec"));
            QCOMPARE(r.started[0].arguments, (QStringList{QStringLiteral("/i"), files[0]}));
        } else {
            QCOMPARE(r.started[0].program, files[0]);
            QCOMPARE(r.started[0].arguments, QStringList());
        }
    }

    // The head announces 1000 bytes but only 300 arrive; aborting after the first event cuts the
    // connection mid-body.
    void anErrorMidBodyStartsNothing() {
        TestServer server(
            [](QTcpSocket* socket, const QByteArray&) { socket->write(httpHead(200, "OK", 1000) + bytes(300, 'p')); },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        std::optional<ServiceReply> reply;
        r.download(server.base("https") + "/setup.exe", reply);
        QTRY_COMPARE_WITH_TIMEOUT(r.events.size(), 1, 20000);
        server.lastSocket->abort();
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 20000);
        QVERIFY(reply->error && !reply->error->isEmpty());
        QVERIFY(r.started.isEmpty());
        QCOMPARE(r.quits, 0);
        // What arrived stays where it was written.
        const QStringList files = tempFiles();
        QCOMPARE(files.size(), 1);
        // bytes(300, 'p') is deterministic, so this equals exactly what the server sent.
        QCOMPARE(contents(files[0]), bytes(300, 'p'));
    }

    void theChecksumMustMatch_data() {
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<bool>("starts");
        // Lowercase hex SHA-256 of the body; the capitals row shows that the comparison ignores
        // letter case.
        const QByteArray digest = QCryptographicHash::hash("installer bytes", QCryptographicHash::Sha256).toHex();
        QTest::newRow("match") << QString::fromLatin1(digest) << true;
        QTest::newRow("match in capitals") << QString::fromLatin1(digest.toUpper()) << true;
        QByteArray other = digest;
        // Changing only the first digit to '0' or '1' keeps 64 valid hex digits, so this row tests
        // a mismatch and not a malformed checksum.
        other[0] = other[0] == '0' ? '1' : '0';
        QTest::newRow("mismatch") << QString::fromLatin1(other) << false;
    }
    void theChecksumMustMatch() {
        QFETCH(QString, sha256);
        QFETCH(bool, starts);
        const auto server = serving(httpAnswer(200, "OK", "installer bytes"));
        RecordingHost r;
        const ServiceReply reply = r.downloadAndWait(server->base("https") + "/setup.exe", sha256);
        // One request in both cases: the checksum is checked after the download, and on a mismatch
        // the downloaded file is removed.
        QCOMPARE(server->requests().size(), 1);
        if (starts) {
            QVERIFY2(!reply.error, qPrintable(reply.error.value_or("")));
            QCOMPARE(r.started.size(), 1);
            QCOMPARE(tempFiles().size(), 1);
        } else {
            QCOMPARE(reply.error, std::optional<QString>(QStringLiteral("安装包校验失败")));
            QVERIFY(r.started.isEmpty());
            QCOMPARE(r.quits, 0);
            QCOMPARE(tempFiles(), QStringList());
        }
    }

    // A checksum that is no SHA-256 cannot vouch for anything: refused before any request.
    void aMalformedChecksumIsRefused() {
        const auto server = serving(httpAnswer(200, "OK", "installer bytes"));
        RecordingHost r;
        std::optional<ServiceReply> reply;
        // "abc123" is not 64 hex digits; it is refused synchronously, with the same text as a
        // mismatch, before any connection.
        r.download(server->base("https") + "/setup.exe", reply, QStringLiteral("abc123"));
        QVERIFY(reply.has_value());
        QCOMPARE(reply->error, std::optional<QString>(QStringLiteral("安装包校验失败")));
        QCOMPARE(server->connections(), 0);
    }

    void anInstallerThatCannotStartFailsTheCall() {
        const auto server = serving(httpAnswer(200, "OK", "installer bytes"));
        RecordingHost r;
        // The replaced launcher returns this text, which the call has to report as its error
        // instead of asking the application to quit.
        r.startError = QStringLiteral("Permission denied");
        const ServiceReply reply = r.downloadAndWait(server->base("https") + "/setup.exe");
        QCOMPARE(reply.error, std::optional<QString>(QStringLiteral("Permission denied")));
        QCOMPARE(r.quits, 0);
    }

    // The dialog's update button through the real service: progress shows in the dialog, the
    // checksum from the offer travels with the call, and the installer is started.
    void theDialogDrivesTheDownload() {
        // The server sends 600 of 1000 bytes at first, so the dialog should settle at 60 % before
        // the test writes the rest.
        const QByteArray body = bytes(1000, 'd');
        TestServer server(
            [&](QTcpSocket* socket, const QByteArray&) { socket->write(httpHead(200, "OK", 1000) + body.left(600)); },
            m_certificates->server, m_certificates->serverKey);
        RecordingHost r;
        WorkspaceController controller;
        HostWindow window(controller);
        // Connects the window's update dialog to the recording host, so the button drives the real
        // service with the replaced launcher.
        window.offerUpdates(r.host);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        UpdateDialog* dialog = window.updateDialog();
        // The last field carries the body's SHA-256, which the dialog has to pass along with the
        // call.
        VersionInfo info{QStringLiteral("1.0.1"), server.base("https") + "/setup.exe", QString(), false,
                         QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())};
        dialog->offer(info);
        QVERIFY(dialog->isVisible());

        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QVERIFY(dialog->isDownloading());
        // 600 of 1000 bytes gives 60; 60u matches the unsigned progress value.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->progress(), 60u, 20000);
        QCOMPARE(dialog->progressValue()->text(), QStringLiteral("60%"));
        server.lastSocket->write(body.mid(600));
        // A quit proves the whole path ran: download, checksum accepted, installer started.
        QTRY_COMPARE_WITH_TIMEOUT(r.quits, 1, 20000);
        QCOMPARE(r.started.size(), 1);
        QCOMPARE(contents(r.started[0].program), body);
        QVERIFY(!dialog->error());
    }
};

// Builds the application object the widgets and sockets need, then runs the test slots.
QTEST_MAIN(TestUpdateDownload)
#include "test_update_download.moc"
