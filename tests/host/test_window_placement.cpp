// The window opens where it last closed, on a screen the user can reach.
#include "host/host_window.h"
#include "host/window_placement.h"
#include "workspace/workspace_controller.h"

#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

// Registers std::optional<QRect> with the meta-type system so a QTest column can hold it; an empty
// optional stands for a first start with nothing stored.
Q_DECLARE_METATYPE(std::optional<QRect>)

class TestWindowPlacement : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void placeWindow_data() {
        const QSize least(960, 640);
        const QRect left(0, 0, 1920, 1040);
        const QRect right(1920, 0, 2560, 1400);
        QTest::addColumn<std::optional<QRect>>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QRect>("placed");
        // Centres the 1280 × 820 default size on the 1920 × 1040 screen: (1920 − 1280) / 2 = 320
        // and (1040 − 820) / 2 = 110.
        QTest::newRow("first start: centred")
            << std::optional<QRect>() << QList<QRect>{left} << least << QRect(320, 110, 1280, 820);
        QTest::newRow("kept as it was") << std::optional<QRect>(QRect(100, 50, 1000, 700)) << QList<QRect>{left}
                                        << least << QRect(100, 50, 1000, 700);
        QTest::newRow("on the second screen") << std::optional<QRect>(QRect(2100, 200, 1400, 900))
                                              << QList<QRect>{left, right} << least << QRect(2100, 200, 1400, 900);
        // The stored rect no longer lies on any screen, so it keeps its size and is centred on the
        // first: (1920 − 1400) / 2 = 260 and (1040 − 900) / 2 = 70.
        QTest::newRow("monitor gone: centred on the first") << std::optional<QRect>(QRect(2100, 200, 1400, 900))
                                                            << QList<QRect>{left} << least << QRect(260, 70, 1400, 900);
        // Only the position moves, so the right edge meets the screen's right: 1920 − 1000 = 920.
        QTest::newRow("half off the right edge") << std::optional<QRect>(QRect(1500, 300, 1000, 700))
                                                 << QList<QRect>{left} << least << QRect(920, 300, 1000, 700);
        QTest::newRow("header above the screen") << std::optional<QRect>(QRect(200, -300, 1000, 700))
                                                 << QList<QRect>{left} << least << QRect(200, 0, 1000, 700);
        // A stored size bigger than the only screen is cut down to that screen's rect.
        QTest::newRow("larger than a smaller screen now")
            << std::optional<QRect>(QRect(0, 0, 2400, 1300)) << QList<QRect>{QRect(0, 0, 1366, 728)} << least
            << QRect(0, 0, 1366, 728);
        // A stored size under the minimum grows to 960 × 640 and keeps its top-left corner.
        QTest::newRow("never below the minimum")
            << std::optional<QRect>(QRect(10, 10, 300, 200)) << QList<QRect>{left} << least << QRect(10, 10, 960, 640);
    }

    void placeWindow() {
        QFETCH(std::optional<QRect>, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QSize, least);
        QFETCH(QRect, placed);
        // The qualified name reaches the free function in tarmelo rather than this test slot of
        // the same name.
        QCOMPARE(tarmelo::placeWindow(stored, screens, least), placed);
    }

    // Closed normal at one place and maximised at another start, each comes back as it was.
    void closingKeepsThePlaceForTheNextStart() {
        // The three windows below share this INI file in the temporary folder; each start reads
        // what the close before it wrote.
        QSettings settings(m_dir.filePath(QStringLiteral("placement.ini")), QSettings::IniFormat);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            WorkspaceController controller;
            HostWindow window(controller);
            window.rememberPlacementIn(&settings);
            // Nothing is stored yet, so the window takes the default size centred on the primary
            // screen's available area.
            QCOMPARE(window.size(), QSize(1280, 820));
            QCOMPARE(window.geometry().center(), area.center());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(area.left() + 40, area.top() + 30, 1000, 700);
            // The window system may apply the new geometry later, so the test polls for it instead
            // of comparing once.
            QTRY_COMPARE(window.geometry(), QRect(area.left() + 40, area.top() + 30, 1000, 700));
            QVERIFY(window.close());
        }
        const QRect normal(area.left() + 40, area.top() + 30, 1000, 700);
        {
            WorkspaceController controller;
            HostWindow window(controller);
            window.rememberPlacementIn(&settings);
            QCOMPARE(window.geometry(), normal);
            QVERIFY(!window.isMaximized());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The window is maximised only after it has come back at its normal place, so the next
            // close must store both the maximised state and that normal rect.
            window.toggleMaximize();
            QTRY_VERIFY(window.isMaximized());
            QVERIFY(window.close());
        }
        WorkspaceController controller;
        HostWindow window(controller);
        window.rememberPlacementIn(&settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isMaximized());
        // Restoring goes back to where it was before it was maximised.
        window.toggleMaximize();
        QTRY_COMPARE(window.geometry(), normal);
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
