/*
 * Unit tests of the document model. They cover slot labels built from a prefix and a number, the
 * built-in map settings, patch merging, and the form of generated ids. The merge test keeps a
 * patch field that is never set apart from one set to an empty optional.
 */
#include "model/document.h"

#include <QTest>

using namespace tarmelo;

class TestModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Leading spaces are dropped but a trailing one is kept: "P " with 2 gives "P  2". A prefix of
    // spaces alone counts as empty and leaves the bare number.
    void labels_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::newRow("default prefix") << "SOLT" << 7 << "SOLT 7";
        QTest::newRow("empty prefix") << "" << 1 << "1";
        QTest::newRow("spaces only") << "   " << 3 << "3";
        QTest::newRow("prefix ending in a space") << "P " << 2 << "P  2";
        QTest::newRow("leading space trimmed") << " A" << 4 << "A 4";
    }
    void labels() {
        QFETCH(QString, prefix);
        QFETCH(int, number);
        QFETCH(QString, label);
        QCOMPARE(slotLabel(prefix, number), label);
    }

    void defaultsAreTheBuiltInOnes() {
        const MapSettings s;
        QCOMPARE(s.activityName, QStringLiteral("ORVA LOGISTICS CONVOY #39"));
        QCOMPARE(s.routeLabel, QStringLiteral("ROUTE B"));
        QCOMPARE(s.fillOpacity, 0.55);
        QCOMPARE(s.labelSize, 44.0);
        QVERIFY(!s.logoImage.has_value());
    }

    void mergeTouchesOnlyNamedFields() {
        MapSettings s;
        MapSettingsPatch p;
        p.fillColor = QStringLiteral("#00ff00");
        p.logoImage = std::optional<QString>(QStringLiteral("/companies/x.png"));
        mergeSettings(s, p);
        QCOMPARE(s.fillColor, QStringLiteral("#00ff00"));
        QCOMPARE(s.logoImage.value_or(QString()), QStringLiteral("/companies/x.png"));
        QCOMPARE(s.activityName, MapSettings().activityName);

        MapSettingsPatch clear;
        // An engaged patch field holding an empty optional clears the logo, while an unset field
        // leaves it.
        clear.logoImage = std::optional<QString>();
        mergeSettings(s, clear);
        QVERIFY(!s.logoImage.has_value());
    }

    void idsAreVersion4() {
        const QString a = newId();
        QCOMPARE(a.size(), 36);
        // Index 14 of a 36-character UUID string is its version digit.
        QCOMPARE(a.at(14), QLatin1Char('4'));
        QVERIFY(a != newId());
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
