// The main window's look in the real window, with the program's fonts and theme: the geometry of the
// header, the columns and the footer, a few sampled colours, and screenshots for a person to judge
// (saved under the build folder's artefacts/window_look).
#include "editor/array_layout.h"
#include "editor/editor_view.h"
#include "host/about_dialog.h"
#include "host/fonts.h"
#include "host/host_window.h"
#include "host/window_controls.h"
#include "render/map_export.h"
#include "render/map_measures.h"
#include "support/imports.h"
#include "ui/editor_area.h"
#include "ui/icons.h"
#include "ui/main_view.h"
#include "ui/palette.h"
#include "ui/panels/shape_style_panel.h"
#include "ui/theme.h"
#include "ui/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace tarmelo;

namespace {

// Something like a cargo yard seen from above: asphalt, painted bays, a few parked trailers.
QImage yardScreenshot(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(58, 62, 66));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, h * 3 / 4, w, h / 4), QColor(70, 92, 60));
    p.setPen(QPen(QColor(225, 225, 215), 3));
    const int bay = w / 14;
    for (int row = 0; row < 2; ++row) {
        const int top = h / 8 + row * h * 3 / 10;
        for (int i = 0; i <= 10; ++i)
            p.drawLine(w / 8 + i * bay, top, w / 8 + i * bay, top + h / 5);
        for (int i = 0; i < 10; ++i)
            if ((i * 7 + row * 3 + seed) % 4 != 0)
                p.fillRect(QRect(w / 8 + i * bay + 8, top + 10, bay - 16, h / 5 - 20),
                           QColor::fromHsv((i * 40 + seed * 90) % 360, 90, 170));
    }
    return image;
}

Slot bay(const QString& label, double x, double y, double w, double h) {
    Slot slot;
    slot.id = newId();
    slot.label = label;
    slot.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return slot;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The window as its backing store holds it, at the device's resolution.
QImage shot(QWidget& window) {
    settle();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor pixel(const QImage& image, QPointF logical) {
    return image.pixelColor((logical * image.devicePixelRatio()).toPoint());
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    const bool ok = std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
                    && std::abs(a.blue() - b.blue()) <= tolerance;
    if (!ok)
        qWarning() << "colour" << a.name() << "expected" << b.name();
    return ok;
}

QColor mix(const QColor& top, double alpha, const QColor& under) {
    const auto channel = [&](int t, int u) { return int(std::lround(t * alpha + u * (1 - alpha))); };
    return QColor(channel(top.red(), under.red()), channel(top.green(), under.green()),
                  channel(top.blue(), under.blue()));
}

QString artefact(const QString& name) {
    QDir dir(QStringLiteral(TARMELO_ARTEFACT_DIR));
    dir.mkpath(QStringLiteral("."));
    const qreal dpr = qApp->devicePixelRatio();
    const QString suffix = dpr == 1 ? QString() : QStringLiteral("@%1x").arg(dpr);
    return dir.filePath(name + suffix + QStringLiteral(".png"));
}

}  // namespace

class TestWindowLook : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The layout the window keeps at every size: header on top, footer at the bottom, the side
    // columns at their widths and the centre taking the rest.
    void checkFrame(HostWindow& window) {
        MainView* view = window.mainView();
        // A 1 px edge in the theme's line colour frames the window unless it is maximised.
        const int edge = window.isMaximized() ? 0 : 1;
        QCOMPARE(view->geometry(), window.rect().adjusted(edge, edge, -edge, -edge));  // nothing scrolls the window
        const int w = view->width(), h = view->height();
        const auto inWindow = [view](const QWidget* widget) {
            return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
        };
        const QRect header = inWindow(view->header());
        QCOMPARE(header.topLeft(), QPoint(0, 0));
        QCOMPARE(header.width(), w);
        const QRect icon = inWindow(view->findChild<QWidget*>(QStringLiteral("appIcon")));
        QCOMPARE(icon.topLeft().x(), 20);
        QCOMPARE(icon.size(), QSize(36, 36));
        QVERIFY(std::abs(icon.center().y() - header.center().y()) <= 1);
        QVERIFY(icon.top() >= 12);
        const QRect footer = inWindow(view->findChild<QWidget*>(QStringLiteral("footer")));
        QCOMPARE(footer.bottom(), h - 1);
        QCOMPARE(footer.width(), w);
        const QRect left = inWindow(view->leftColumn());
        const QRect right = inWindow(view->rightColumn());
        QCOMPARE(left, QRect(0, header.bottom() + 1, 288, footer.top() - header.bottom() - 1));
        QCOMPARE(right, QRect(w - 320, header.bottom() + 1, 320, left.height()));
        const QRect toolRow = inWindow(view->toolBar());
        QCOMPARE(toolRow.left(), 288);
        QCOMPARE(toolRow.width(), w - 288 - 320);
        const QRect editor = inWindow(view->editorArea());
        QCOMPARE(editor.top(), toolRow.bottom() + 1);
        QCOMPARE(editor.bottom(), footer.top() - 1);
        QCOMPARE(editor.width(), w - 288 - 320);
    }

private Q_SLOTS:
    void initTestCase() {
        registerBundledFonts();
        QApplication::setFont(uiFont());
        applyTheme(*qApp);
    }

    void emptyWindow() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        checkFrame(window);

        const QImage image = shot(window);
        QVERIFY(image.save(artefact(QStringLiteral("empty"))));
        MainView* view = window.mainView();

        // Far from the glow the background is the plain base colour.
        const QRect editor = inWindow(view->editorArea());
        QVERIFY(near(pixel(image, editor.bottomLeft() + QPoint(8, -8)), palette::ink900));

        // Without an image both export buttons are disabled: drawn at 40 % over the header.
        QPushButton* batch = view->exportBatchButton();
        QVERIFY(!batch->isEnabled());
        const QRect button = inWindow(batch);
        const QColor under = pixel(image, QPointF(button.left() - 3, button.center().y()));
        QVERIFY(near(pixel(image, QPointF(button.right() - 4, button.center().y())), mix(palette::brand, 0.4, under)));
    }

    void disabledButtonIgnoresThePointer() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QPushButton* exportCurrent = window.mainView()->exportCurrentButton();
        QVERIFY(!exportCurrent->isEnabled());
        QSignalSpy clicked(exportCurrent, &QPushButton::clicked);
        const QPoint start = window.pos();

        const QPoint over = inWindow(exportCurrent).center();
        // The pointer comes from the editor area onto the button.
        QTest::mouseMove(window.windowHandle(), inWindow(window.mainView()->editorArea()).center());
        settle();
        QTest::mouseMove(window.windowHandle(), over);
        settle();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
        // A press and a drag on it neither clicks it nor moves the window as the header would.
        QTest::mousePress(exportCurrent, Qt::LeftButton, {}, exportCurrent->rect().center());
        QTest::mouseMove(exportCurrent, exportCurrent->rect().center() + QPoint(40, 20));
        QTest::mouseRelease(exportCurrent, Qt::LeftButton, {}, exportCurrent->rect().center() + QPoint(40, 20));
        settle();
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(window.pos(), start);

        // Leaving it gives the pointer back; so does the button becoming usable under the pointer.
        QTest::mouseMove(window.windowHandle(), inWindow(window.mainView()->editorArea()).center());
        settle();
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::mouseMove(window.windowHandle(), over);
        settle();
        QVERIFY(QGuiApplication::overrideCursor());
        exportCurrent->setEnabled(true);
        settle();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A disabled theme button is faded once, to 40 %, icon included: its icon is not dimmed again.
    void disabledIconFadesOnce() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QPushButton* exportCurrent = window.mainView()->exportCurrentButton();
        QVERIFY(!exportCurrent->isEnabled());
        QVERIFY(!exportCurrent->icon().isNull());
        const QRect box = inWindow(exportCurrent);

        // The brightest point of the icon, which sits after the 14 px padding, before the text.
        exportCurrent->setEnabled(true);
        const QImage enabled = shot(window);
        QPoint brightest;
        int best = -1;
        for (int x = box.left() + 12; x < box.left() + 32; ++x)
            for (int y = box.top() + 4; y < box.bottom() - 3; ++y)
                if (const int l = pixel(enabled, QPointF(x, y)).lightness(); l > best)
                    best = l, brightest = QPoint(x, y);
        QVERIFY(best > 150);

        exportCurrent->setEnabled(false);
        const QImage disabled = shot(window);
        const QColor under = pixel(disabled, QPointF(box.left() - 3, brightest.y()));
        QVERIFY(near(pixel(disabled, brightest), mix(pixel(enabled, brightest), 0.4, under), 4));
    }

    // With the keyboard focus a text field has a 2 px ring of brand at 30 % around its border, and
    // nothing beyond it; the ring goes with the focus.
    void focusRingAroundTextField() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        settle();
        auto* field = window.mainView()->findChild<QLineEdit*>(QStringLiteral("activityName"));
        QVERIFY(field);
        QVERIFY(!field->hasFocus());
        const QRect box = inWindow(field);
        const QPointF ring(box.center().x(), box.top() - 1), beyond(box.center().x(), box.top() - 3);
        const QPointF side(box.right() + 2, box.center().y());
        const QImage before = shot(window);

        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 5000);
        const QImage focused = shot(window);
        QVERIFY(focused.save(artefact(QStringLiteral("focus-ring"))));
        QVERIFY(near(pixel(focused, ring), mix(palette::brand, 0.3, pixel(before, ring))));
        QVERIFY(near(pixel(focused, side), mix(palette::brand, 0.3, pixel(before, side))));
        QVERIFY(near(pixel(focused, beyond), pixel(before, beyond)));

        field->clearFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!field->hasFocus(), 5000);
        QVERIFY(near(pixel(shot(window), ring), pixel(before, ring)));
    }

    // Under the pointer the close button fades to the brand red, and back when the pointer leaves.
    void closeButtonTurnsRedUnderThePointer() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QToolButton* close = window.windowControls()->closeButton();
        const QRect box = inWindow(close);
        const QPointF corner(box.left() + 4, box.top() + 8);  // clear of the glyph
        const QColor rest = pixel(shot(window), corner);
        QVERIFY(!near(rest, palette::brand, 40));
        QTest::mouseMove(window.windowHandle(), inWindow(window.mainView()->editorArea()).center());
        settle();
        QTest::mouseMove(window.windowHandle(), box.center());
        QTRY_VERIFY_WITH_TIMEOUT(near(pixel(shot(window), corner), palette::brand), 5000);
        QTest::mouseMove(window.windowHandle(), inWindow(window.mainView()->editorArea()).center());
        QTRY_VERIFY_WITH_TIMEOUT(near(pixel(shot(window), corner), rest), 5000);
    }

    void workingWindow() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QDir dir(m_dir.path());
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QStringLiteral("yard%1.png").arg(i));
            QVERIFY(yardScreenshot(1920, 1080, i).save(path));
            files << path;
        }
        QVERIFY(importAndWait(controller, files));
        QVERIFY(controller.activeImage());
        const QString imageId = controller.activeImage()->id;
        controller.changeSlots(imageId, [](QList<Slot> slots) {
            const int w = 1920 / 14;
            for (int i = 0; i < 6; ++i)
                slots << bay(QStringLiteral("A%1").arg(i + 1), 1920 / 8 + i * w + 4, 135 + 4, w - 8, 216 - 8);
            return slots;
        });
        Shape arrow;
        arrow.id = newId();
        arrow.kind = QStringLiteral("arrow");
        arrow.x = 1300;
        arrow.y = 760;
        arrow.width = 380;
        arrow.height = -160;
        arrow.strokeColor = QStringLiteral("#ffd23f");
        arrow.strokeWidth = 8;
        controller.changeShapes(imageId, [arrow](QList<Shape> shapes) {
            shapes << arrow;
            return shapes;
        });
        controller.selectShape(arrow.id);
        settle();
        QVERIFY(window.mainView()->shapeStylePanel()->isVisible());
        checkFrame(window);

        QImage image = shot(window);
        QVERIFY(image.save(artefact(QStringLiteral("main"))));
        // The brand button: its fill beside the text.
        auto* detect = window.mainView()->toolBar()->findChild<QPushButton*>(QStringLiteral("primaryButton"));
        QVERIFY(detect && detect->isEnabled());
        const QRect button = inWindow(detect);
        QVERIFY(near(pixel(image, QPointF(button.right() - 5, button.center().y())), palette::brand));
        // The active tool: brand fill.
        const QRect tool = inWindow(window.mainView()->toolBar()->toolButton(controller.tool()));
        QVERIFY(near(pixel(image, QPointF(tool.left() + 6, tool.center().y())), palette::brand));

        // At the minimum width only the centre gives way.
        window.resize(window.minimumSize());
        settle();
        QCOMPARE(window.size(), QSize(960, 640));
        checkFrame(window);
        QVERIFY(shot(window).save(artefact(QStringLiteral("main-960x640"))));
    }

    // An organiser's first map: a 1920 × 1080 yard with bays 64 and 80 pixels wide, the top row
    // reaching the picture's top edge, numbered by the array generator, everything at the defaults.
    // The window at fit and at 100 %, and the exported map, are kept for a person to judge.
    void yardMappedAtTheDefaults() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage yard(1920, 1080, QImage::Format_RGB32);
        yard.fill(QColor(74, 78, 82));
        struct Row {
            Box base;
            ArrayParams params;
        };
        const Row rows[] = {{{260, 0, 64, 170}, {1, 16, 6, 0, 0}},
                            {{300, 420, 80, 190}, {1, 14, 8, 0, 0}},
                            {{520, 760, 80, 190}, {1, 9, 8, 0, -4}}};
        QList<Polygon> bays;
        {
            QPainter p(&yard);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(228, 228, 220), 3));
            for (const Row& row : rows)
                for (const Polygon& cell : arrayLayout(row.base, row.params)) {
                    QPolygonF paint;
                    for (const Point& pt : cell)
                        paint << QPointF(pt.x, pt.y);
                    p.drawPolygon(paint);
                    bays << cell;
                }
        }
        const QString file = QDir(m_dir.path()).filePath(QStringLiteral("yard-1080p.png"));
        QVERIFY(yard.save(file));
        QVERIFY(importAndWait(controller, {file}));
        const QString imageId = controller.activeId();
        for (const Polygon& cell : bays) {
            const QString label = controller.makeLabel();
            controller.changeSlots(imageId, [&](QList<Slot> slots) { return slots << Slot{newId(), label, cell, {}}; });
        }
        const ImageDocument doc = *controller.activeImage();
        QCOMPARE(doc.slots.size(), 39);
        QVERIFY(doc.settings.labelFit);
        for (const Slot& slot : doc.slots)
            QVERIFY2(fitLabel(slot, doc.settings, doc.width).size > kLabelFloor, qPrintable(slot.label));
        settle();
        QVERIFY(shot(window).save(artefact(QStringLiteral("mapped-yard"))));
        auto* editor = window.mainView()->editorArea()->findChild<EditorView*>();
        QVERIFY(editor);
        editor->setViewTransform({1, -200, 40});
        QVERIFY(shot(window).save(artefact(QStringLiteral("mapped-yard-100"))));
        const QImage exported = renderMapImage(doc, doc.settings);
        QCOMPARE(exported.size(), QSize(1920, 1080));
        QVERIFY(exported.save(artefact(QStringLiteral("mapped-yard-export"))));

        // With the banner above the picture, the top row shows whole; the canvas fits the taller map.
        MapSettingsPatch above;
        above.bannerAbove = true;
        controller.updateSettings(above);
        settle();
        QVERIFY(shot(window).save(artefact(QStringLiteral("mapped-yard-banner-above"))));
        const QImage taller = renderMapImage(*controller.activeImage(), controller.effectiveSettings());
        QCOMPARE(taller.size(), QSize(1920, 1080 + 100));
        QVERIFY(taller.save(artefact(QStringLiteral("mapped-yard-banner-above-export"))));
    }

    void aboutDialog() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showAbout();
        settle();
        AboutDialog* about = window.aboutDialog();
        QVERIFY(about->isVisible());
        QCOMPARE(about->geometry(), window.rect());
        QVERIFY(about->panel()->width() <= 384);
        // Its icon, drawn on first show: the application icon with rounded corners.
        QLabel* icon = nullptr;
        for (QLabel* label : about->findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                icon = label;
        QVERIFY(icon);
        const QImage drawn = icon->pixmap().toImage();
        const QImage plain = applicationIcon().pixmap(QSize(64, 64), icon->pixmap().devicePixelRatio()).toImage();
        QCOMPARE(drawn.size(), plain.size());
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2),
                 plain.pixelColor(plain.width() / 2, plain.height() / 2));
        QCOMPARE(drawn.pixelColor(0, 0).alpha(), 0);
        QVERIFY(shot(window).save(artefact(QStringLiteral("about"))));
    }
};

QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"
