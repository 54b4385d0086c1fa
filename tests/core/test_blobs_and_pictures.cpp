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
