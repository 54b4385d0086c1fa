// The tool row and the hint bar in the real main window, with the program's fonts and theme, at the
// window sizes users run: nothing overlaps, nothing is cut, nothing moves under the pointer.
#include "editor/editor_view.h"
#include "host/fonts.h"
#include "host/host_window.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/status_pill.h"
#include "ui/theme.h"
#include "ui/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QApplication>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace tarmelo;

namespace {

constexpr int kMinSliderWidth = 48;

void settle() {
    // Layout requests and resizes travel as posted events.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QString describe(const QWidget* w) {
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), text);
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The width a push button leaves for its text: its contents box less the icon and the gap after it.
int textRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (!button->icon().isNull())
        room -= button->iconSize().width() + 4;
    return room;
}

// A label that may wrap: its text laid out at its width takes no more room than it has.
bool showsWholeText(const QLabel* label) {
    const QRect room = label->contentsRect();
    const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                         Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    if (need.width() <= room.width() && need.height() <= room.height())
        return true;
    qWarning() << label->objectName() << "needs" << need << "has" << room;
    return false;
}

// The leaf controls of the row that the user sees.
QList<QWidget*> visibleControls(QWidget* row) {
    QList<QWidget*> controls;
    for (QWidget* w : row->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QSlider*>(w))
            controls << w;
    }
    return controls;
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

QStringList allTools() {
    return {tools::select, tools::polygon, tools::wand,    tools::region, tools::array,
            tools::pan,    tools::rect,    tools::ellipse, tools::line,   tools::arrow};
}

}  // namespace

class TestToolRow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        // As the program starts: its fonts, then its palette and style sheet.
        registerBundledFonts();
        QApplication::setFont(uiFont());
        applyTheme(*qApp);
    }

    void laysOutCleanly_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("ai");
        for (const QSize size : {QSize(960, 640), QSize(1280, 820), QSize(1920, 1080)}) {
            const QString name = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
            QTest::newRow(qPrintable(name + "select")) << size << tools::select << true;
            QTest::newRow(qPrintable(name + "wand AI on")) << size << tools::wand << true;
            QTest::newRow(qPrintable(name + "wand AI off")) << size << tools::wand << false;
        }
    }

    void laysOutCleanly() {
        QFETCH(QSize, windowSize);
        QFETCH(QString, tool);
        QFETCH(bool, ai);

        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), windowSize);
        QVERIFY(importAndWait(controller, {writePicture(QDir(m_dir.path()), "yard.png", 1920, 1080)}));
        settle();

        ToolBar* bar = window.mainView()->toolBar();
        QWidget* centre = bar->parentWidget();
        // The side columns keep their widths; the centre column takes what is left.
        // Inside the window's 1 px edge.
        QCOMPARE(inWindow(centre).left(), 1 + 288);
        QCOMPARE(centre->width(), windowSize.width() - 2 - 288 - 320);

        // Where everything clickable sits with the select tool.
        QHash<QWidget*, QRect> before;
        for (QWidget* w : bar->findChildren<QAbstractButton*>())
            if (w->isVisible())
                before.insert(w, inWindow(w));

        // One line from the default size up; below it the row may wrap.
        if (windowSize.width() >= 1280)
            QCOMPARE(bar->lineCount(), 1);
        // With room to spare the action buttons keep their texts.
        if (windowSize.width() >= 1920)
            QVERIFY(!bar->findChild<QPushButton*>(QStringLiteral("primaryButton"))->text().isEmpty());

        if (tool != controller.tool())
            QTest::mouseClick(bar->toolButton(tool), Qt::LeftButton);
        QCOMPARE(controller.tool(), tool);
        QWidget* strip = bar->wandStrip();
        auto* toggle = strip->findChild<QPushButton*>(QStringLiteral("aiToggle"));
        if (tool == tools::wand) {
            settle();
            QVERIFY(toggle->isVisible());
            const QRect toggleAt = inWindow(toggle);
            if (!ai)
                QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(controller.aiWand(), ai);
            settle();
            QCOMPARE(inWindow(toggle), toggleAt);  // the toggle stays under the pointer that flipped it
        }
        settle();

        // Nothing that was there moves when the wand's options come and go.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY2(it.key()->isVisible(), qPrintable(describe(it.key())));
            QVERIFY2(inWindow(it.key()) == it.value(),
                     qPrintable(describe(it.key()) + " moved from " + rectText(it.value()) + " to "
                                + rectText(inWindow(it.key()))));
        }

        // The row lies inside the centre column and every control inside the row, uncut; the wand
        // strip lies inside the editor area, over its top-left corner.
        QVERIFY(centre->rect().contains(bar->geometry()));
        QCOMPARE(strip->isVisible(), tool == tools::wand);
        QCOMPARE(strip->parentWidget(), window.mainView()->editorArea());
        const QList<QWidget*> controls = visibleControls(bar) + visibleControls(strip);
        for (QWidget* w : controls) {
            QWidget* top = bar->isAncestorOf(w) ? bar : strip->parentWidget();
            for (QWidget* p = w; p != top; p = p->parentWidget())
                QVERIFY2(p->parentWidget()->rect().contains(p->geometry()),
                         qPrintable(describe(w) + " cut at " + rectText(p->geometry())));
        }

        // No two controls touch one another.
        for (qsizetype i = 0; i < controls.size(); ++i)
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!inWindow(controls[i]).intersects(inWindow(controls[j])),
                         qPrintable(describe(controls[i]) + " " + rectText(inWindow(controls[i])) + " overlaps "
                                    + describe(controls[j]) + " " + rectText(inWindow(controls[j]))));

        for (const QString& id : allTools()) {
            QToolButton* button = bar->toolButton(id);
            QVERIFY(button->isVisible());
            QVERIFY2(button->width() >= 40 && button->height() >= 40,
                     qPrintable(id + " " + rectText(button->geometry())));
        }

        // Every text shown is shown whole; a control whose text is hidden says it in its tooltip.
        for (QWidget* w : controls) {
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                if (button->text().isEmpty()) {
                    QVERIFY2(!button->toolTip().isEmpty(), qPrintable(describe(w)));
                    continue;
                }
                const int need = button->fontMetrics().horizontalAdvance(button->text());
                QVERIFY2(
                    need <= textRoom(button),
                    qPrintable(
                        QStringLiteral("%1 needs %2 px, has %3").arg(describe(w)).arg(need).arg(textRoom(button))));
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                const int need = label->fontMetrics().horizontalAdvance(label->text());
                QVERIFY2(need <= label->contentsRect().width(), qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                                                               .arg(describe(w))
                                                                               .arg(need)
                                                                               .arg(label->contentsRect().width())));
            }
        }

        auto* slider = strip->findChild<QSlider*>();
        QCOMPARE(slider->isVisible(), tool == tools::wand && !ai);
        if (slider->isVisible()) {
            QVERIFY2(slider->width() >= kMinSliderWidth, qPrintable(rectText(slider->geometry())));
            // The tolerance stays named, on the slider itself when its caption has no room.
            const auto captions = strip->findChildren<QLabel*>();
            const bool captionShown = std::any_of(captions.cbegin(), captions.cend(), [](const QLabel* l) {
                return l->isVisible() && l->text() == QStringLiteral("魔棒容差");
            });
            QVERIFY(captionShown || slider->toolTip().contains(QStringLiteral("魔棒容差")));
        }

        // The hint bar and the status pill show their whole texts inside the editor area.
        EditorArea* area = window.mainView()->editorArea();
        EditorView* editor = area->editor();
        QVERIFY(editor);
        auto* hint = editor->findChild<QLabel*>(QStringLiteral("hintBar"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), editor->hintText());
        QVERIFY2(editor->rect().contains(hint->geometry()), qPrintable(rectText(hint->geometry())));
        QVERIFY2(showsWholeText(hint), qPrintable(hint->text()));
        // ... and clear of the fit button over the view's corner.
        auto* fitButton = area->findChild<QToolButton*>(QStringLiteral("fitButton"));
        QVERIFY(fitButton && fitButton->isVisible());
        const QRect hintInArea(hint->mapTo(area, QPoint()), hint->size());
        QVERIFY2(!hintInArea.intersects(fitButton->geometry()),
                 qPrintable(rectText(hintInArea) + " meets " + rectText(fitButton->geometry())));

        // A recognition failure as the controller words it.
        controller.setBusy(QStringLiteral("识别失败：AI 模型加载超时，请检查网络后重试"));
        StatusPill* pill = area->statusPill();
        QVERIFY(pill->isVisible());
        QVERIFY2(area->rect().contains(pill->geometry()), qPrintable(rectText(pill->geometry())));
        auto* status = pill->findChild<QLabel*>();
        QVERIFY2(pill->rect().contains(status->geometry()) && showsWholeText(status), qPrintable(status->text()));

        if (qEnvironmentVariableIsSet("TARMELO_SCREENSHOT_DIR"))
            window.grab().save(QDir(qEnvironmentVariable("TARMELO_SCREENSHOT_DIR"))
                                   .filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png"));

        // The pill and the wand's strip keep clear of each other, whichever came first.
        if (tool != tools::wand) {
            QTest::mouseClick(bar->toolButton(tools::wand), Qt::LeftButton);
            settle();
        }
        QVERIFY(strip->isVisible() && pill->isVisible());
        QVERIFY2(!pill->geometry().intersects(strip->geometry()),
                 qPrintable(rectText(pill->geometry()) + " meets " + rectText(strip->geometry())));
        QVERIFY2(area->rect().contains(pill->geometry()), qPrintable(rectText(pill->geometry())));
    }
};

QTEST_MAIN(TestToolRow)
#include "test_tool_row.moc"
