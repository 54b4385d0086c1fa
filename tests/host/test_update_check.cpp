// The version comparison, the reading of the version answer, and the check at start against a
// real HTTP server on loopback, with settings kept in a folder of this run.
#include "core/service_address.h"
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/one_shot_get.h"
#include "host/update_check.h"
#include "host/update_dialog.h"
#include "host/update_version.h"
#include "test_update_servers.h"
#include "workspace/workspace_controller.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace tarmelo;
using testing::httpAnswer;
using testing::TestServer;

// Each data row of a test function is followed by cleanup, so a stored address never carries from
// one row or test into the next. All settings go to a temporary folder owned by this object.
class TestUpdateCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

    // sync() writes the value out before returning, so a QSettings that the check under test
    // creates on its own reads the new address.
    void pointSettingsAt(const QString& base) {
        QSettings settings;
        settings.setValue(QStringLiteral("api_base_url"), base);
        settings.sync();
    }

private Q_SLOTS:
    // The organisation and application names choose the settings file. Both user-scope formats are
    // redirected into the temporary folder, so the run never touches the user's real settings.
    // This has to happen before any QSettings is created.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("TarmeloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("test_update_check"));
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    // Removes every key, including api_base_url, so withoutAnAddressNothingIsSent sees no stored
    // address.
    void cleanup() { QSettings().clear(); }

    // Each row reads "a compared with b gives result", where result is 1, 0 or -1. Taken together,
    // the rows require parts split at dots and compared as numbers, with a part that is absent
    // counting as 0.
    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("1.0.1 is newer") << "1.0.1"
                                        << "1.0.0" << 1;
        QTest::newRow("equal") << "1.0.0"
                               << "1.0.0" << 0;
        QTest::newRow("missing part is 0") << "1.0"
                                           << "1.0.0" << 0;
        QTest::newRow("0.9.9 is older") << "0.9.9"
                                        << "1.0.0" << -1;
        // Text after the digits of a part is dropped, so 1.0.0-beta compares equal to 1.0.0 and is
        // never offered as newer.
        QTest::newRow("suffix after the digits") << "1.0.0-beta"
                                                 << "1.0.0" << 0;
        // A part that starts with a letter reads as 0, so v1.2.0 compares as 0.2.0 and comes out
        // older than 1.0.0.
        QTest::newRow("leading letter counts as 0") << "v1.2.0"
                                                    << "1.0.0" << -1;
        QTest::newRow("single part") << "2"
                                     << "1.0.0" << 1;
        // As text, "1.10" sorts before "1.9"; as numbers, 10 is greater than 9, so the result is
        // 1.
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1;
        QTest::newRow("leading zeros") << "01.002"
                                       << "1.2" << 0;
        // A leading space and a plus sign are accepted inside a part: " +1" reads as 1 and "\t2"
        // reads as 2.
        QTest::newRow("white space and sign") << " +1.\t2"
                                              << "1.2" << 0;
        // A part may be negative: 1.-1 is lower than 1.0.
        QTest::newRow("negative part") << "1.-1"
                                       << "1.0" << -1;
        QTest::newRow("minus zero") << "-0.1"
                                    << "0.1" << 0;
        // The shorter list is padded with zeros: 1.0.0.0.1 against 1.0.0.0.0 is decided only by
        // the fifth part, 1 against 0.
        QTest::newRow("longer list decides late") << "1.0.0.0.1"
                                                  << "1.0.0" << 1;
        // The second number is the largest unsigned 64-bit value. The first is ten times 2^64, so
        // a parser limited to 64 bits would overflow instead of returning 1.
        QTest::newRow("beyond 64 bits") << "184467440737095516160"
                                        << "18446744073709551615" << 1;
        // The empty text between two dots reads as 0, so 1..1 equals 1.0.1.
        QTest::newRow("empty parts") << "1..1"
                                     << "1.0.1" << 0;
        QTest::newRow("empty text") << ""
                                    << "0" << 0;
    }
    // Both argument orders are checked, so the comparison must be antisymmetric: swapping the
    // arguments negates the result, and an equal row gives 0 both ways.
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(tarmelo::compareVersions(a, b), result);
        QCOMPARE(tarmelo::compareVersions(b, a), -result);
    }

    // Each row is a body and either the VersionInfo it must give or nullopt. The VersionInfo
    // fields are the version, the address, the notes, the forced flag and the checksum.
    void parseVersionInfo_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<VersionInfo>>("info");
        // Unknown keys such as "other" are ignored. The JSON escape \n in the notes becomes a real
        // line break.
        QTest::newRow("all keys") << QByteArray("{\"latest_version\":\"1.2.0\",\"update_url\":\"https://x/s.exe\","
                                                "\"update_notes\":\"a\\nb\",\"force_update\":true,\"other\":1}")
                                  << std::optional(VersionInfo{"1.2.0", "https://x/s.exe", "a\nb", true, {}});
        QTest::newRow("only a version") << QByteArray("{\"latest_version\":\"2\"}")
                                        << std::optional(VersionInfo{"2", {}, {}, false, {}});
        // A key of the wrong type gives the same result as a missing key; force_update given as
        // the string "true" stays false.
        QTest::newRow("keys of other types count as absent")
            << QByteArray("{\"latest_version\":\"2\",\"update_url\":7,\"update_notes\":[],\"force_update\":\"true\"}")
            << std::optional(VersionInfo{"2", {}, {}, false, {}});
        // An empty address counts as no address. The dialog test shows that with no address the
        // update button is disabled.
        QTest::newRow("empty address") << QByteArray("{\"latest_version\":\"2\",\"update_url\":\"\"}")
                                       << std::optional(VersionInfo{"2", {}, {}, false, {}});
        QTest::newRow("checksum") << QByteArray("{\"latest_version\":\"2\",\"update_sha256\":\"ab\"}")
                                  << std::optional(VersionInfo{"2", {}, {}, false, QStringLiteral("ab")});
        // Kept, so the download refuses it instead of going unchecked.
        QTest::newRow("checksum of another type") << QByteArray("{\"latest_version\":\"2\",\"update_sha256\":5}")
                                                  << std::optional(VersionInfo{"2", {}, {}, false, QString("")});
        // The whole answer is rejected unless latest_version is a non-empty JSON string.
        QTest::newRow("version as a number") << QByteArray("{\"latest_version\":1.1}") << std::optional<VersionInfo>();
        QTest::newRow("empty version") << QByteArray("{\"latest_version\":\"\"}") << std::optional<VersionInfo>();
        QTest::newRow("no version") << QByteArray("{\"update_url\":\"https://x/s.exe\"}")
                                    << std::optional<VersionInfo>();
        // Only a top-level JSON object is accepted; an array holding a valid object is refused.
        QTest::newRow("array") << QByteArray("[{\"latest_version\":\"9\"}]") << std::optional<VersionInfo>();
        QTest::newRow("not JSON") << QByteArray("<html>latest_version</html>") << std::optional<VersionInfo>();
        // The body must be a single JSON value; any text after the object rejects all of it.
        QTest::newRow("trailing garbage") << QByteArray("{\"latest_version\":\"9\"} x") << std::optional<VersionInfo>();
    }
    void parseVersionInfo() {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<VersionInfo>, info);
        // The comparison is made with == on optional<VersionInfo>, so a failure reports only that
        // the values differ, not the values themselves.
        QVERIFY(tarmelo::parseVersionInfo(body) == info);
    }

    // The whole check in the real window: one GET of the version path below the stored address.
    void offersOnlyANewerVersion_data() {
        QTest::addColumn<QByteArray>("answer");  // empty: the connection closes without one
        QTest::addColumn<bool>("shown");
        // The expectations fit a running version of 1.0.0, as the dialog test shows it. Only 1.0.1
        // and 2 are newer; 1.0 and 1.0.0-beta compare equal, and v1.2.0 reads as older.
        QTest::newRow("1.0.1") << httpAnswer(200, "OK", "{\"latest_version\":\"1.0.1\"}") << true;
        QTest::newRow("2") << httpAnswer(200, "OK", "{\"latest_version\":\"2\",\"force_update\":false}") << true;
        QTest::newRow("1.0") << httpAnswer(200, "OK", "{\"latest_version\":\"1.0\"}") << false;
        QTest::newRow("1.0.0-beta") << httpAnswer(200, "OK", "{\"latest_version\":\"1.0.0-beta\"}") << false;
        QTest::newRow("v1.2.0") << httpAnswer(200, "OK", "{\"latest_version\":\"v1.2.0\"}") << false;
        // A failing status hides the offer even when its body names a newer version.
        QTest::newRow("status 500") << httpAnswer(500, "Internal Server Error", "{\"latest_version\":\"9\"}") << false;
        QTest::newRow("not JSON") << httpAnswer(200, "OK", "<html>9.9.9</html>") << false;
        QTest::newRow("JSON array") << httpAnswer(200, "OK", "[\"9.9.9\"]") << false;
        QTest::newRow("version not text") << httpAnswer(200, "OK", "{\"latest_version\":9}") << false;
        QTest::newRow("closed connection") << QByteArray() << false;
    }
    void offersOnlyANewerVersion() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        // The handler gets the client socket and the request bytes. It writes the whole prepared
        // answer in one go, or closes the socket when the row has no answer.
        TestServer server([answer](QTcpSocket* socket, const QByteArray&) {
            if (answer.isEmpty())
                socket->close();
            else
                socket->write(answer);
        });
        // The address is stored before the window exists, so the check that starts with the window
        // finds it.
        pointSettingsAt(server.base("http"));

        HostServices services;
        WorkspaceController controller;
        HostWindow window(controller);
        window.offerUpdates(services);
        // The spy is attached before show(), so a finished signal sent as soon as the window
        // appears is still caught.
        QSignalSpy finished(window.updateCheck(), &UpdateCheck::finished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits up to 20 s. finished must come in every row, including a failed or closed
        // connection.
        QVERIFY(finished.wait(20000));

        // Once, also when the connection closes without an answer.
        QCOMPARE(server.requests().size(), 1);
        // The request line must name exactly /api/public/version below the stored base and use
        // HTTP/1.1. On failure, the message shows the request that arrived.
        QVERIFY2(server.requests()[0].startsWith("GET /api/public/version HTTP/1.1\r\n"),
                 server.requests()[0].constData());
        QCOMPARE(window.updateDialog()->isVisible(), shown);
        if (shown)
            QVERIFY(window.updateDialog()->heading()->text().startsWith(QStringLiteral("发现新版本 v")));
    }

    // The answer is read by its length, in chunks or to the end of the connection.
    void httpAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("status");  // -1: wait for more
        QTest::addColumn<QByteArray>("body");
        const QByteArray head = "HTTP/1.1 200 OK\r\n";
        // Content-Length limits the body to 4 bytes; the trailing "XX" is not part of it.
        QTest::newRow("by length") << head + "Content-Length: 4\r\n\r\nabcdXX" << false << 200 << QByteArray("abcd");
        // nullopt here means "incomplete, keep reading": fewer bytes than announced, on a
        // connection that is still open.
        QTest::newRow("length, short") << head + "Content-Length: 4\r\n\r\nab" << false << -1 << QByteArray();
        // The same short body on a closed connection becomes a finished answer with status 0,
        // which callers treat as a failure.
        QTest::newRow("length, cut off") << head + "Content-Length: 4\r\n\r\nab" << true << 0 << QByteArray();
        // Chunk sizes are hex, and an extension after ";" is skipped. The empty chunk ends the
        // body, giving 3 + 2 = 5 bytes, "abcde".
        QTest::newRow("chunks") << head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n"
                                << false << 200 << QByteArray("abcde");
        QTest::newRow("chunks, unfinished") << head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"
                                            << false << -1 << QByteArray();
        // A size that is not hex ends the answer with status 0 instead of waiting for more.
        QTest::newRow("chunk size not hex") << head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"
                                            << false << 0 << QByteArray();
        // With neither a length nor chunks, the body runs to the close of the connection.
        QTest::newRow("to the end") << head + "Connection: close\r\n\r\n{}" << true << 200 << QByteArray("{}");
        QTest::newRow("to the end, still open") << head + "\r\n{}" << false << -1 << QByteArray();
        QTest::newRow("status 404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << false << 404
                                    << QByteArray();
        // A first line that is not an HTTP status line gives status 0.
        QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << 0 << QByteArray();
        QTest::newRow("closed before the head") << QByteArray("HTTP/1.1 200") << true << 0 << QByteArray();
    }
    void httpAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const std::optional<HttpAnswer> parsed = parseHttpAnswer(answer, closed);
        // A parsed answer is expected exactly when the row's status is 0 or more; a status of 0
        // means "finished but failed", not "wait".
        QCOMPARE(parsed.has_value(), status >= 0);
        if (parsed) {
            QCOMPARE(parsed->status, status);
            QCOMPARE(parsed->body, body);
        }
    }

    // Over HTTPS the server must hold a certificate the system trusts; the request goes out once.
    void versionOverHttps() {
        // With no TLS backend, the test fails instead of being skipped.
        QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend here");
        testing::TestCertificates certificates;
        QVERIFY2(certificates.error.isEmpty(), qPrintable(certificates.error));
        // Makes the test authority trusted for this process, so the check accepts the trusted
        // server's certificate.
        certificates.trustAuthority();
        // Each call makes a fresh UpdateCheck. The outer optional tells "callback not yet run"
        // apart from "run without info". The wait's result is ignored: on timeout, value_or turns
        // the empty outer value into nullopt, so a timeout reads as no answer.
        const auto ask = [] {
            UpdateCheck check;
            std::optional<std::optional<VersionInfo>> answer;
            check.getVersionInfo([&](std::optional<VersionInfo> info) { answer = std::move(info); });
            (void)QTest::qWaitFor([&] { return answer.has_value(); }, 20000);
            return answer.value_or(std::nullopt);
        };
        const auto answerWith = [](QTcpSocket* socket, const QByteArray&) {
            socket->write(httpAnswer(200, "OK", "{\"latest_version\":\"4.1\"}"));
        };
        TestServer trusted(answerWith, certificates.server, certificates.serverKey);
        pointSettingsAt(trusted.base("https"));
        const std::optional<VersionInfo> info = ask();
        QVERIFY(info.has_value());
        QCOMPARE(info->latestVersion, QStringLiteral("4.1"));
        // One request exactly: the check does not repeat it.
        QCOMPARE(trusted.requests().size(), 1);

        // The second server presents the rogue certificate. The check must give no info, and the
        // server records no request, so no GET is written before the certificate is accepted.
        TestServer rogue(answerWith, certificates.rogue, certificates.rogueKey);
        pointSettingsAt(rogue.base("https"));
        QVERIFY(!ask().has_value());
        QVERIFY(rogue.requests().isEmpty());
    }

    // The address is read when the check runs, not when the program starts.
    void theSettingIsReadAtTheRequest() {
        TestServer server([](QTcpSocket* socket, const QByteArray&) {
            socket->write(httpAnswer(200, "OK", "{\"latest_version\":\"3\"}"));
        });
        // Port 1 on loopback is stored before the UpdateCheck is built. If the address were read
        // at construction, the request would go there and the answer would be nullopt.
        pointSettingsAt(QStringLiteral("http://127.0.0.1:1"));
        UpdateCheck check;
        pointSettingsAt(server.base("http"));
        std::optional<std::optional<VersionInfo>> answer;
        check.getVersionInfo([&](std::optional<VersionInfo> info) { answer = std::move(info); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
        QVERIFY(answer->has_value());
        QCOMPARE((*answer)->latestVersion, QStringLiteral("3"));
    }

    // With neither a stored address nor a built-in one, nothing is asked and nothing shown.
    void withoutAnAddressNothingIsSent() {
        // Only a build whose built-in address is empty can show this case. cleanup has already
        // removed any stored address.
        if (!defaultApiBaseUrl().isEmpty())
            QSKIP("this build has a built-in service address");
        HostServices services;
        WorkspaceController controller;
        HostWindow window(controller);
        window.offerUpdates(services);
        QSignalSpy finished(window.updateCheck(), &UpdateCheck::finished);
        window.show();
        // finished must still be sent when there is no address to ask; it is waited for without
        // waiting for the window to be exposed.
        QVERIFY(finished.wait(20000));
        QVERIFY(!window.updateDialog()->isVisible());
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
