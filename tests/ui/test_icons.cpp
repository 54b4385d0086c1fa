// Kept outline icons are the ones drawn anew, the application icon is one shared picture, and the
// program's own PNGs read as the general picture reader reads them.
#include "core/blobs_and_pictures.h"
#include "ui/icons.h"
#include "ui/small_copies.h"
#include "workspace/icon_presets.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

using namespace tarmelo;

class TestIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A seeded run of requests that come back often (so most answers are kept ones), with alphas
    // apart by less than an 8-bit step and fractional pixel ratios, each compared with a fresh
    // drawing.
    void keptIconsMatchFreshOnes() {
        const QStringList names = {QStringLiteral("download"), QStringLiteral("loader"), QStringLiteral("info"),
                                   QStringLiteral("x"), QStringLiteral("no-such-icon")};
        const QList<qreal> ratios = {1.0, 1.25, 2.0};
        QRandomGenerator random(22);
        for (int i = 0; i < 400; ++i) {
            QColor color(QRgb(random.bounded(4) * 0x3f3f3f));
            color.setAlphaF(random.bounded(3) == 0 ? 1.0 : 0.4 + random.bounded(3) * 0.0004);
            const QString name = names.at(random.bounded(int(names.size())));
            const int size = 13 + random.bounded(3);
            const qreal ratio = ratios.at(random.bounded(int(ratios.size())));
            const QPixmap kept = outlinePixmap(name, color, size, ratio);
            const QPixmap fresh = renderOutlinePixmap(name, color, size, ratio);
            QCOMPARE(kept.devicePixelRatio(), fresh.devicePixelRatio());
            QCOMPARE(kept.toImage(), fresh.toImage());
        }
    }

    void keptIconIsNotChangedByItsUser() {
        QPixmap first = outlinePixmap(QStringLiteral("info"), Qt::white, 16);
        first.fill(Qt::red);
        QCOMPARE(outlinePixmap(QStringLiteral("info"), Qt::white, 16).toImage(),
                 renderOutlinePixmap(QStringLiteral("info"), Qt::white, 16).toImage());
    }

    // The shared icon draws as the icon read from its file by Qt does, at the sizes the program
    // asks for (the header's 36 and the about dialog's 64, at two pixel ratios) and others.
    void applicationIconDrawsAsTheFile_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("ratio");
        for (int side : {16, 36, 64, 256, 300})
            for (qreal ratio : {1.0, 2.0})
                QTest::addRow("%d at %g", side, ratio) << side << ratio;
    }

    void applicationIconDrawsAsTheFile() {
        QFETCH(int, side);
        QFETCH(qreal, ratio);
        const QIcon fromFile(QStringLiteral(":/assets/icon.png"));
        QVERIFY(!fromFile.isNull());
        const QPixmap shared = applicationIcon().pixmap(QSize(side, side), ratio);
        const QPixmap read = fromFile.pixmap(QSize(side, side), ratio);
        QCOMPARE(shared.devicePixelRatio(), read.devicePixelRatio());
        QCOMPARE(shared.toImage(), read.toImage());
        QCOMPARE(applicationIcon().cacheKey(), applicationIcon().cacheKey());
    }

    // The header's logo comes from the build's reduced copy: the very pixmap the icon gives.
    void headerLogoIsTheIconReduced() {
        QFile copy(QStringLiteral(":/assets") + QLatin1String(kHeaderLogoFile));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.size(), qint64(kHeaderLogo) * kHeaderLogo * 4);
        const QPixmap logo = headerLogo();
        const QPixmap reduced = applicationIcon().pixmap(36, 36);
        QCOMPARE(logo.devicePixelRatio(), reduced.devicePixelRatio());
        QCOMPARE(logo.toImage(), reduced.toImage());
        QVERIFY(squareFromCopy(copy.readAll().chopped(1), kHeaderLogo, 0).isNull());
    }

    // The program's own PNGs, read without asking the image plugins, come out as the general
    // picture reader makes them; bytes that are no PNG make no picture.
    void bundledPngsReadAsTheGeneralReaderDoes() {
        QList<QByteArray> sources;
        for (const IconPreset& preset : iconPresets())
            sources << readSource(QLatin1Char('/') + preset.file).value_or(QByteArray());
        QFile icon(QStringLiteral(":/assets/icon.png"));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        sources << icon.readAll();
        for (const QByteArray& bytes : std::as_const(sources)) {
            const QImage general = decodeImage(bytes);
            QVERIFY(!general.isNull());
            QCOMPARE(readBundledPng(bytes), general);
        }
        QVERIFY(readBundledPng(QByteArray()).isNull());
        QVERIFY(readBundledPng(QByteArray("GIF89a\x01\x00\x01\x00")).isNull());
        QVERIFY(readBundledPng(sources.first().left(40)).isNull());
    }
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
