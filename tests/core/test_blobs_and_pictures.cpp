// Where picture bytes come from: blobs the user brought in, and the application's assets under
// the same path rules the asset store applies.
#include "core/blobs_and_pictures.h"

#include <QTest>

using namespace tarmelo;

class TestSources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blobsLiveUntilReleased() {
        const QString ref = makeBlob(QByteArray("abc"));
        QVERIFY(isBlob(ref));
        QCOMPARE(readSource(ref).value_or(QByteArray()), QByteArray("abc"));
        releaseBlob(ref);
        QVERIFY(!readSource(ref).has_value());
    }

    // Equal bytes under several handles are held once, and each handle still reads its own bytes
    // and lives until it is released.
    void equalBytesAreHeldOnce() {
        const qint64 before = blobBytesHeld();
        const QByteArray picture(4096, 'p');
        QByteArray sameLength(4096, 'p');
        sameLength[4095] = 'q';
        const QString a = makeBlob(QByteArray(picture.constData(), picture.size()));
        const QString b = makeBlob(QByteArray(picture.constData(), picture.size()));
        const QString c = makeBlob(sameLength);
        QCOMPARE(blobBytesHeld() - before, 2 * 4096);
        QCOMPARE(readSource(b).value_or(QByteArray()), picture);
        QCOMPARE(readSource(c).value_or(QByteArray()), sameLength);
        releaseBlob(a);
        QCOMPARE(readSource(b).value_or(QByteArray()), picture);
        QCOMPARE(blobBytesHeld() - before, 2 * 4096);
        // Put back, as an undone removal does: shared again.
        restoreBlob(a, QByteArray(picture.constData(), picture.size()));
        QCOMPARE(blobBytesHeld() - before, 2 * 4096);
        for (const QString& ref : {a, b, c})
            releaseBlob(ref);
        QCOMPARE(blobBytesHeld(), before);
    }

    void assetPathsCannotLeaveTheAssetFolder() {
        QVERIFY(!readSource(QStringLiteral("/../etc/passwd")).has_value());
        QVERIFY(!readSource(QStringLiteral("..\\x")).has_value());
        QVERIFY(!readSource(QStringLiteral("/fonts/../../x")).has_value());
        QVERIFY(!readSource(QString()).has_value());
    }

    void assetsAreFoundWithOrWithoutTheLeadingSlash() {
        const auto bytes = readSource(QStringLiteral("/favicon.svg"));
        QVERIFY(bytes && bytes->contains("<svg"));
        QCOMPARE(readSource(QStringLiteral("favicon.svg")), bytes);
        QCOMPARE(readSource(QStringLiteral("//favicon.svg")), bytes);
    }
};

QTEST_GUILESS_MAIN(TestSources)
#include "test_blobs_and_pictures.moc"
