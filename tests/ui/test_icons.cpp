// Kept outline icons are the ones drawn anew, and the application icon is one shared picture.
#include "ui/icons.h"

#include <QApplication>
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
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
