// Labels cut to a width only at word boundaries, and the font drop-down's closed box within it.
#include "ui/panels/font_select.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

using namespace tarmelo;

class TestTextFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The room is given as the width of a reference text, so the rows hold whatever the font.
    void fit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");   // a text exactly as wide as the room
        QTest::addColumn<QString>("label");  // fitLabel's answer
        QTest::addColumn<QString>("words");  // fitText's answer
        const QString kai = QStringLiteral("楷体 KaiTi (中华传统楷书)");
        QTest::newRow("fits whole") << kai << kai << kai << kai;
        QTest::newRow("name without description") << kai << QStringLiteral("楷体 KaiTi (中")
                                                  << QStringLiteral("楷体 KaiTi") << QStringLiteral("楷体 KaiTi …");
        QTest::newRow("name cut at a word")
            << QStringLiteral("Times New Roman (经典报刊衬线)") << QStringLiteral("Times New …")
            << QStringLiteral("Times New …") << QStringLiteral("Times New …");
        QTest::newRow("no open bracket left")
            << QStringLiteral("边境 (Border crossing)") << QStringLiteral("边境 (Border c") << QStringLiteral("边境")
            << QStringLiteral("边境 …");
    }

    void fit() {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QString, label);
        QFETCH(QString, words);
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(room);
        QCOMPARE(fitLabel(text, metrics, width), label);
        QCOMPARE(fitText(text, metrics, width), words);
        QVERIFY(metrics.horizontalAdvance(fitText(text, metrics, width)) <= width);
    }

    // Every entry's caption in the closed box is the label or its name, whole or cut at a word,
    // and the open list is wide enough for the longest label.
    void fontBoxShowsWholeNames() {
        applyTheme(*qApp);
        FontSelect box;
        box.resize(130, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (int i = 0; i < box.count(); ++i) {
            box.setCurrentIndex(i);
            const QString label = box.itemText(i);
            QCOMPARE(box.toolTip(), label);
            const QString shown = fitLabel(label, box.fontMetrics(), 90);
            const QString kept = shown.endsWith(QStringLiteral(" …")) ? shown.chopped(2) : shown;
            QVERIFY2(label.startsWith(kept), qPrintable(shown));
            QVERIFY2(kept.size() == label.size() || label.at(kept.size()) == QLatin1Char(' '), qPrintable(shown));
        }
        box.showPopup();
        const int longest = box.view()->sizeHintForColumn(0);
        QTRY_VERIFY(box.view()->isVisible());
        QVERIFY2(box.view()->viewport()->width() >= longest,
                 qPrintable(QStringLiteral("%1 < %2").arg(box.view()->viewport()->width()).arg(longest)));
        box.hidePopup();
    }
};

QTEST_MAIN(TestTextFit)
#include "test_text_fit.moc"
