// Host services against real files in a temporary folder: the save service with a scripted
// dialog, argument checks, and the event channel.
#include "host/host_services.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tarmelo;

namespace {
// Calls a service and waits for its one answer.
ServiceReply callAndWait(HostServices& host, const QString& name, const QVariantMap& args) {
    // The callback may run later from the event loop, so the optional stays empty until then and
    // qWaitFor keeps processing events for up to 10000 ms while it waits.
    std::optional<ServiceReply> reply;
    // The lambda writes into this local by reference, so the wait below must finish before the
    // function returns.
    host.call(name, args, [&](const ServiceReply& r) { reply = r; });
    // On timeout the reply has an empty result and the error "no answer", so a hung service fails
    // as a named error instead of dereferencing an empty optional.
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 10000))
        return {{}, QStringLiteral("no answer")};
    return *reply;
}

// save_file_native reads exactly these two keys: the bytes under "data" and the suggested name
// under "defaultName"; the bad-argument rows below break one key at a time.
QVariantMap saveArgs(const QByteArray& data, const QString& name) {
    return {{QStringLiteral("data"), data}, {QStringLiteral("defaultName"), name}};
}

// A file that cannot be opened yields a marker text, which never equals expected bytes, so a
// missing file fails the comparison instead of matching an empty array.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
}  // namespace

// Each slot builds its own HostServices, so no dialog hook or subscription carries over from one
// slot to the next.
class TestHostServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a lower-case ".zip" ending gives the ZIP filter; "maps.ZIP" and a bare "zip" both fall
    // back to the PNG filter, and a name that is only ".zip" still counts.
    void filters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::newRow("zip") << "maps.zip"
                             << "ZIP Archive (*.zip)";
        QTest::newRow("upper-case ZIP is no zip") << "maps.ZIP"
                                                  << "PNG Image (*.png)";
        // Chinese characters before the extension check that only the ending decides the filter.
        QTest::newRow("png") << QStringLiteral("yard_车位图.png") << "PNG Image (*.png)";
        QTest::newRow("just .zip") << ".zip"
                                   << "ZIP Archive (*.zip)";
        QTest::newRow("zip without dot") << "zip"
                                         << "PNG Image (*.png)";
        QTest::newRow("Chinese zip") << QStringLiteral("车位图_车位图.zip") << "ZIP Archive (*.zip)";
    }
    void filters() {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QCOMPARE(saveDialogFilter(name), filter);
    }

    // The scripted dialog records what the service offers and returns a fixed path in place of the
    // user's choice.
    void savesWhereTheDialogPoints() {
        QTemporaryDir dir;
        HostServices host;
        QString offeredName, offeredFilter;
        const QString target = dir.filePath(QStringLiteral("停车场_车位图.png"));
        host.setSaveDialog([&](const QString& name, const QString& filter) {
            offeredName = name;
            offeredFilter = filter;
            return target;
        });
        // With 300000 bytes the byte-for-byte check covers a sizeable write, not a handful of
        // bytes.
        const QByteArray data(300000, 'x');
        const ServiceReply reply =
            callAndWait(host, "save_file_native", saveArgs(data, QStringLiteral("yard_车位图.png")));
        QVERIFY2(!reply.error, qPrintable(reply.error.value_or("")));
        // On success the result is the path the dialog returned, which is what a caller reports.
        QCOMPARE(reply.result.toString(), target);
        QCOMPARE(offeredName, QStringLiteral("yard_车位图.png"));
        QCOMPARE(offeredFilter, QStringLiteral("PNG Image (*.png)"));
        QCOMPARE(contents(target), data);

        // Over an existing file: replaced whole, nothing else left in the folder.
        const ServiceReply again = callAndWait(host, "save_file_native", saveArgs("short", "a.png"));
        // The dialog still answers with target, so "a.png" only changes what is offered; the
        // second save lands on the same file.
        QVERIFY(!again.error);
        QCOMPARE(contents(target), QByteArray("short"));
        // Counting hidden files too catches a temporary file left beside the output, since the
        // folder must hold only the one file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void closingTheDialogIsCanceled() {
        HostServices host;
        // An empty path from the dialog models the user closing it; the service answers with
        // exactly the error "Canceled" and no result.
        host.setSaveDialog([](const QString&, const QString&) { return QString(); });
        const ServiceReply reply = callAndWait(host, "save_file_native", saveArgs("x", "a.zip"));
        QCOMPARE(reply.error, std::optional<QString>(QStringLiteral("Canceled")));
    }

    void readOnlyTargetStaysUnchanged() {
        QTemporaryDir dir;
        const QString target = dir.filePath("old.png");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's earlier map");
        }
        // Only read bits are set, so nobody may write the target.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        HostServices host;
        host.setSaveDialog([&](const QString&, const QString&) { return target; });
        const ServiceReply reply = callAndWait(host, "save_file_native", saveArgs("new bytes", "old.png"));
        // The error must be present, non-empty and different from "Canceled", so a caller can tell
        // a failed write from the user backing out.
        QVERIFY(reply.error);
        QVERIFY(!reply.error->isEmpty());
        QVERIFY(*reply.error != QLatin1String("Canceled"));
        QCOMPARE(contents(target), QByteArray("the user's earlier map"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
    }

    // The dialog points into folders that do not exist; the save must fail without creating them,
    // which the missing "no" folder proves.
    void missingFolderFails() {
        QTemporaryDir dir;
        const QString target = dir.filePath("no/such/folder/map.png");
        HostServices host;
        host.setSaveDialog([&](const QString&, const QString&) { return target; });
        const ServiceReply reply = callAndWait(host, "save_file_native", saveArgs("x", "map.png"));
        QVERIFY(reply.error && !reply.error->isEmpty());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QDir(dir.filePath("no")).exists());
    }

    void aFolderAsTargetFails() {
        QTemporaryDir dir;
        HostServices host;
        // The dialog answers with the folder itself; the save must fail and leave it a directory.
        host.setSaveDialog([&](const QString&, const QString&) { return dir.path(); });
        const ServiceReply reply = callAndWait(host, "save_file_native", saveArgs("x", "map.png"));
        QVERIFY(reply.error && !reply.error->isEmpty());
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // "data" must be a byte array, so a list of numbers or text is refused, and "defaultName" must
    // be text; the error must contain the name of the broken key.
    void badArgumentsNameTheArgument_data() {
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("data as a list of numbers")
            << QVariantMap{{"data", QVariantList{1, 2, 3}}, {"defaultName", "a.png"}} << "data";
        QTest::newRow("data as text") << QVariantMap{{"data", QStringLiteral("abc")}, {"defaultName", "a.png"}}
                                      << "data";
        QTest::newRow("data missing") << QVariantMap{{"defaultName", "a.png"}} << "data";
        QTest::newRow("name as a number")
            << QVariantMap{{"data", QByteArray("x")}, {"defaultName", 7}} << "defaultName";
        QTest::newRow("name missing") << QVariantMap{{"data", QByteArray("x")}} << "defaultName";
    }
    void badArgumentsNameTheArgument() {
        QFETCH(QVariantMap, args);
        QFETCH(QString, named);
        HostServices host;
        bool dialogShown = false;
        // The flag proves argument checks answer before any dialog appears.
        host.setSaveDialog([&](const QString&, const QString&) {
            dialogShown = true;
            return QString();
        });
        const ServiceReply reply = callAndWait(host, "save_file_native", args);
        QVERIFY(reply.error);
        QVERIFY2(reply.error->contains(named), qPrintable(*reply.error));
        QVERIFY(!dialogShown);
    }

    void unknownServicesAndSingleAnswers() {
        HostServices host;
        // An unknown service answers with an error that names it.
        QVERIFY(callAndWait(host, "no_such_service", {}).error->contains("no_such_service"));

        // This service calls done twice in a row; the host must pass only the first answer on.
        host.registerService("twice", {}, [](const QVariantMap&, ServiceCallback done) {
            done({1, std::nullopt});
            done({2, std::nullopt});
        });
        int answers = 0;
        host.call("twice", {}, [&](const ServiceReply& r) {
            ++answers;
            QCOMPARE(r.result.toInt(), 1);
        });
        // Checked right after call without waiting, so the first answer must arrive while call
        // runs and the second must be dropped.
        QCOMPARE(answers, 1);
    }

    void exportSaveFunctionGoesThroughTheService() {
        QTemporaryDir dir;
        HostServices host;
        QString target = dir.filePath("batch.zip");
        QString offeredFilter;
        host.setSaveDialog([&](const QString&, const QString& filter) {
            offeredFilter = filter;
            return target;
        });
        // saveFileThrough wraps the host's save service as a SaveFileFn whose outcome carries the
        // written path on success, or the error with an empty path.
        const SaveFileFn save = saveFileThrough(host);
        std::optional<SaveOutcome> outcome;
        save("PK\x05\x06", QStringLiteral("ORVA_车位图.zip"), [&](const SaveOutcome& o) { outcome = o; });
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(!outcome->error.has_value());
        QCOMPARE(outcome->path, target);  // the written file, for the report of the export
        QCOMPARE(offeredFilter, QStringLiteral("ZIP Archive (*.zip)"));
        QCOMPARE(contents(target), QByteArray("PK\x05\x06"));

        // An empty target makes the scripted dialog return an empty path, the cancel case.
        target.clear();
        outcome.reset();
        save("x", "a.png", [&](const SaveOutcome& o) { outcome = o; });
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->error.value_or(""), QStringLiteral("Canceled"));
        QVERIFY(outcome->path.isEmpty());
    }

    void eventsReachSubscribersUntilTheyLeave() {
        HostServices host;
        QList<QVariant> first, second;
        QThread* deliveredOn = nullptr;
        // The returned function unsubscribes; the handler records which thread delivered the
        // event.
        auto leaveFirst = host.subscribe("update://progress", [&](const QVariant& p) {
            first << p;
            deliveredOn = QThread::currentThread();
        });
        std::function<void()> leaveSecond;
        leaveSecond = host.subscribe("update://progress", [&](const QVariant& p) {
            second << p;
            // Leaving from inside its own handler means this subscriber must see only the first
            // event.
            leaveSecond();  // leaving while being told
        });
        // A handler on another channel must never run.
        auto other = host.subscribe("other", [&](const QVariant&) { QFAIL("wrong event"); });

        const QVariantMap payload{{"downloaded", 300}, {"total", 1000}, {"percent", 30}};
        // Publishing from a worker thread; delivery still has to happen on the test thread, which
        // QTRY_COMPARE reaches by processing events.
        QThread* worker = QThread::create([&] { host.publish("update://progress", payload); });
        worker->start();
        worker->wait();
        delete worker;
        QTRY_COMPARE(first.size(), 1);
        QCOMPARE(first[0].toMap(), payload);
        QCOMPARE(deliveredOn, QThread::currentThread());
        // After the second publish first holds two events while second stays at one, because it
        // left during the first.
        host.publish("update://progress", 2);
        QTRY_COMPARE(first.size(), 2);
        QCOMPARE(second.size(), 1);
        leaveFirst();
        leaveFirst();  // twice is harmless
        host.publish("update://progress", 3);
        // Events arrive in order: once a later one is delivered, the 3 would have been too.
        bool marked = false;
        auto leaveMark = host.subscribe("mark", [&](const QVariant&) { marked = true; });
        host.publish("mark", {});
        QTRY_VERIFY(marked);
        // The "mark" event acts as a fence: once it arrives the 3 would have been delivered too,
        // so first still holding two proves the unsubscribe took.
        QCOMPARE(first.size(), 2);
        // Calling the function unsubscribes the other-channel handler.
        other();
    }

    // The unsubscribe function outlives its host; the slot passes if calling it after the host is
    // destroyed returns normally.
    void unsubscribingAfterTheHostIsGone() {
        std::function<void()> leave;
        {
            HostServices host;
            leave = host.subscribe("e", [](const QVariant&) {});
        }
        leave();
    }
};

QTEST_MAIN(TestHostServices)
#include "test_host_services.moc"
