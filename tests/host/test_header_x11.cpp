// The header's drag region against a real X server and window manager. Once a window manager's
// move loop holds the pointer, clicks go to it instead of the program; only a real one shows
// whether a double-click and a drag both still get through. Run by run_with_window_manager.sh.

#include "host/host_window.h"
#include "ui/main_view.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

using namespace tarmelo;

namespace {

// Counts what actually reaches the header, ahead of the host's own handling.
class HeaderEvents : public QObject {
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ++presses;
            break;
        case QEvent::MouseButtonRelease:
            ++releases;
            break;
        case QEvent::MouseMove:
            ++moves;
            break;
        default:
            break;
        }
        return false;
    }
};

// Real pointer input through the X server, as a user's would arrive.
void xdotool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    QVERIFY2(tool.waitForFinished(10000), "xdotool did not finish");
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             tool.readAllStandardError().constData());
}

QStringList at(const QPoint& p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Where the X server has the window now; the program's own idea lags behind a window manager's move.
QPoint serverPosition(const QWidget& window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    xwininfo.waitForFinished(10000);
    QPoint at;
    for (const QString& line : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.contains(QLatin1String("Absolute upper-left X")))
            at.setX(value.toInt());
        else if (line.contains(QLatin1String("Absolute upper-left Y")))
            at.setY(value.toInt());
    }
    return at;
}

// The window's size as the X server has it.
QSize serverSize(const QWidget& window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    xwininfo.waitForFinished(10000);
    QSize size;
    for (const QString& line : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.trimmed().startsWith(QLatin1String("Width:")))
            size.setWidth(value.toInt());
        else if (line.trimmed().startsWith(QLatin1String("Height:")))
            size.setHeight(value.toInt());
    }
    return size;
}

QString netWmState(const QWidget& window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(10000);
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

}  // namespace

class TestHeaderX11 : public QObject {
    Q_OBJECT

    // A point on the header's own background in screen coordinates, wherever the window is now.
    static QPoint emptyHeaderPoint(const HostWindow& window) {
        QWidget* header = window.mainView()->header();
        for (int x = header->width() / 3; x < header->width(); x += 4) {
            const QPoint p(x, header->height() / 2);
            if (!header->childAt(p))
                return header->mapToGlobal(p);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a window manager: run through run_with_window_manager.sh");
        applyTheme(*qApp);
    }

    void clickDragAndDoubleClickGetThroughTheWindowManager() {
        WorkspaceController controller;
        HostWindow window(controller);
        HeaderEvents seen;
        window.mainView()->header()->installEventFilter(&seen);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect normal = window.geometry();
        const int doubleClickGap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;

        // A plain click: the window stays put and the release comes back to the program, so no
        // move loop took the pointer.
        QPoint p = emptyHeaderPoint(window);
        QVERIFY(!p.isNull());
        xdotool(at(p) << QStringLiteral("click") << QStringLiteral("1"));
        QTRY_COMPARE(seen.releases, 1);
        QCOMPARE(seen.presses, 1);
        QCOMPARE(window.geometry(), normal);

        // Travel short of the drag distance does not move the window either.
        QTest::qWait(doubleClickGap);
        const int slack = QGuiApplication::styleHints()->startDragDistance() / 2;
        xdotool(at(p) << QStringLiteral("mousedown") << QStringLiteral("1"));
        QTRY_COMPARE(seen.presses, 2);
        xdotool(at(p + QPoint(slack, 0)));
        QTRY_VERIFY(seen.moves >= 1);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_COMPARE(seen.releases, 2);
        QCOMPARE(window.geometry(), normal);

        // Past the drag distance the window manager moves the window with the pointer. It takes
        // over only once its move loop runs, so the pointer keeps travelling until the window
        // follows; the program itself hears of the new place only when the loop ends.
        QTest::qWait(doubleClickGap);
        xdotool(at(p) << QStringLiteral("mousedown") << QStringLiteral("1"));
        QTRY_COMPARE(seen.presses, 3);
        const int moves = seen.moves;
        const QPoint moveStart = p + QPoint(20, 0);
        xdotool(at(moveStart));
        QTRY_VERIFY(seen.moves > moves);
        QPoint pointer;
        bool followed = false;
        for (int step = 0; step < 20 && !followed; ++step) {
            pointer = p + QPoint(160 + step % 2, 90);
            xdotool(at(pointer));
            followed = QTest::qWaitFor([&] { return serverPosition(window) != normal.topLeft(); }, 250);
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY2(followed, "the window did not follow the pointer");
        QTRY_COMPARE(serverPosition(window), normal.topLeft() + pointer - moveStart);
        QTRY_COMPARE(window.pos(), normal.topLeft() + pointer - moveStart);
        QCOMPARE(window.size(), normal.size());

        // A double-click maximises, also right after the window manager had the pointer.
        QTest::qWait(doubleClickGap);
        p = emptyHeaderPoint(window);
        const QStringList doubleClick{QStringLiteral("click"),   QStringLiteral("--repeat"), QStringLiteral("2"),
                                      QStringLiteral("--delay"), QStringLiteral("60"),       QStringLiteral("1")};
        xdotool(at(p) << doubleClick);
        QTRY_VERIFY(window.isMaximized());
        QTRY_COMPARE(window.geometry(), window.screen()->availableGeometry());
        QVERIFY2(netWmState(window).contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ")),
                 qPrintable(netWmState(window)));

        // And another restores.
        QTest::qWait(doubleClickGap);
        p = emptyHeaderPoint(window);
        xdotool(at(p) << doubleClick);
        QTRY_VERIFY(!window.isMaximized());
        QTRY_COMPARE(window.size(), normal.size());
        QVERIFY(!netWmState(window).contains(QLatin1String("MAXIMIZED")));
    }

    // Edges and corners resize the window through the window manager, which keeps the minimum.
    void edgesAndCornersResize() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect start = window.geometry();
        QCOMPARE(start.size(), QSize(1280, 820));

        // Presses at `from` (window coordinates) and drags by `travel`. The window manager's resize
        // loop takes the pointer only after the press and counts from where the pointer is then, so
        // the pointer nudges along `travel` until the window follows, and the size it had then is
        // the base of the drag. Returns that base.
        const auto drag = [&](const QPoint& from, const QPoint& travel) {
            const QPoint p = window.mapToGlobal(from);
            const QSize before = serverSize(window);
            const QPoint step(travel.x() > 0   ? 1
                              : travel.x() < 0 ? -1
                                               : 0,
                              travel.y() > 0   ? 1
                              : travel.y() < 0 ? -1
                                               : 0);
            xdotool(at(p) << QStringLiteral("mousedown") << QStringLiteral("1"));
            QPoint pointer = p;
            bool held = false;
            for (int i = 0; i < 20 && !held; ++i) {
                pointer += step;
                xdotool(at(pointer));
                held = QTest::qWaitFor([&] { return serverSize(window) != before; }, 250);
            }
            const QSize base = serverSize(window);
            xdotool(at(pointer + travel));
            QTest::qWait(300);
            xdotool(at(pointer + travel) << QStringLiteral("mouseup") << QStringLiteral("1"));
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
            return held ? base : QSize();
        };

        // The right edge: wider by the travel, the left edge stays.
        QSize base = drag(QPoint(window.width() - 2, window.height() / 2), QPoint(120, 0));
        QVERIFY2(base.isValid(), "the window manager did not take the right edge");
        QTRY_COMPARE(window.size(), base + QSize(120, 0));
        QCOMPARE(serverSize(window), window.size());
        QCOMPARE(window.geometry().left(), start.left());

        // The bottom edge.
        base = drag(QPoint(window.width() / 2, window.height() - 2), QPoint(0, 60));
        QVERIFY2(base.isValid(), "the window manager did not take the bottom edge");
        QTRY_COMPARE(window.size(), base + QSize(0, 60));

        // The top-left corner moves the top-left corner; the bottom-right one stays.
        const QRect beforeCorner = window.geometry();
        base = drag(QPoint(3, 3), QPoint(-40, -30));
        QVERIFY2(base.isValid(), "the window manager did not take the corner");
        QTRY_COMPARE(window.size(), base + QSize(40, 30));
        QCOMPARE(window.geometry().bottomRight(), beforeCorner.bottomRight());

        // Far past the minimum, the bottom-right corner stops at 960 × 640.
        base = drag(QPoint(window.width() - 3, window.height() - 3), QPoint(-900, -700));
        QVERIFY2(base.isValid(), "the window manager did not take the corner");
        QTRY_COMPARE(window.size(), QSize(960, 640));
        QCOMPARE(serverSize(window), QSize(960, 640));
    }
};

QTEST_MAIN(TestHeaderX11)
#include "test_header_x11.moc"
