// The AI switch's status mark in the real main window, in each of its three states, reached the
// way a user reaches them: through the "AI 模型" dialog's address field (a real loopback server)
// and its folder import (the test-model script's files); then the model download's progress and
// cancel in the status pill. Screenshots of each state go to the artefact folder.
#include "core/service_address.h"
#include "editor/editor_view.h"
#include "engines/ai_client.h"
#include "engines/ai_model_files.h"
#include "host/fonts.h"
#include "host/host_window.h"
#include "support/imports.h"
#include "ui/ai_model_dialog.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/status_pill.h"
#include "ui/theme.h"
#include "ui/tool_bar.h"
#include "workspace/ai_setup.h"
#include "workspace/workspace_controller.h"

#include "engines/loopback_http_server.h"
#include "engines/synthetic_pictures.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tarmelo;

namespace {

const QString kModelFolder = QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform");
const QString kProxyPath = QStringLiteral("/api/model-proxy/Xenova/slimsam-77-uniform/resolve/main/");

void shoot(QWidget& window, const QString& name) {
    QDir dir(QStringLiteral(TARMELO_ARTEFACT_DIR));
    dir.mkpath(QStringLiteral("."));
    QVERIFY(window.grab().save(dir.filePath(name + QStringLiteral(".png"))));
}

}  // namespace

class TestAiStatusWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static ToolBar* toolBar(HostWindow& w) { return w.mainView()->toolBar(); }
    static QToolButton* mark(HostWindow& w) { return toolBar(w)->aiStatusMark(); }

    // The mark says the state in its word, its tooltip and its accessible name, and sits beside the
    // switch, inside the wand's strip.
    static void verifyMark(HostWindow& window, const QString& word, const QString& status) {
        QToolButton* m = mark(window);
        QTRY_COMPARE(m->text(), word);
        QVERIFY(m->isVisible());
        QCOMPARE(m->accessibleName(), status);
        QVERIFY2(m->toolTip().startsWith(status), qPrintable(m->toolTip()));
        QVERIFY2(toolBar(window)->aiToggle()->toolTip().contains(status),
                 qPrintable(toolBar(window)->aiToggle()->toolTip()));
        const QRect toggle = toolBar(window)->aiToggle()->geometry();
        const QRect own = m->geometry();
        QVERIFY(own.left() > toggle.right());
        QVERIFY(own.left() - toggle.right() <= 8);
        // Uncut by the strip that holds it, wherever the strip sits.
        QVERIFY(m->parentWidget()->rect().contains(own));
        // On the switch's line, beside it.
        QCOMPARE(m->geometry().center().y(), toggle.center().y());
    }

private Q_SLOTS:
    void initTestCase() {
        // The settings, data and cache folders of a test, not of the user.
        QStandardPaths::setTestModeEnabled(true);
        QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        registerBundledFonts();
        QApplication::setFont(uiFont());
        applyTheme(*qApp);
    }

    void cleanupTestCase() {
        QSettings().clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }

    void markFollowsTheModelSource() {
        testing::LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/api/public/version"),
                     {200, R"({"latest_version": "1.0.0"})", "application/json"});
        server.serveFolder(kProxyPath, kModelFolder);
        server.slowDown(kProxyPath + ai_files::encoder, 2048, 50);

        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString yard = m_dir.filePath(QStringLiteral("yard.png"));
        QVERIFY(testing::plainRegion(1280, 720, QRect(400, 250, 300, 200), QColor(200, 200, 200)).save(yard));
        QVERIFY(importAndWait(controller, {yard}));
        controller.setTool(tools::wand);
        QVERIFY(controller.aiWand());

        // Nothing on this machine, no address.
        verifyMark(window, QStringLiteral("未安装"), QStringLiteral("AI 模型：未安装"));
        QCOMPARE(window.mainView()->editorArea()->editor()->hintText(),
                 QStringLiteral("点击货场区域自动勾勒轮廓（未加载 AI 模型）"));
        controller.setTool(tools::region);
        QCOMPARE(window.mainView()->editorArea()->editor()->hintText(),
                 QStringLiteral("按住拖出一个矩形框住多个车位，松手后传统魔棒批量识别（未加载 AI 模型）"));
        controller.setTool(tools::wand);
        shoot(window, QStringLiteral("ai_status_missing"));

        // The mark opens the dialog; the address is checked against the server, then stored.
        QTest::mouseClick(mark(window), Qt::LeftButton);
        AiModelDialog* dialog = window.mainView()->aiModelDialog();
        QVERIFY(dialog->isVisible());
        dialog->addressField()->setText(server.baseUrl() + QStringLiteral("/"));
        QSignalSpy ended(dialog, &AiModelDialog::actionFinished);
        QTest::mouseClick(dialog->saveAddressButton(), Qt::LeftButton);
        QVERIFY(ended.wait(20000));
        QCOMPARE(dialog->message(), QStringLiteral("服务地址已保存"));
        QCOMPARE(storedApiBaseUrl(), server.baseUrl());
        shoot(window, QStringLiteral("ai_model_dialog_online"));
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        verifyMark(window, QStringLiteral("在线"), QStringLiteral("AI 模型：在线（127.0.0.1）"));
        shoot(window, QStringLiteral("ai_status_online"));

        // A click downloads the model: the pill shows each file's bytes and offers to cancel.
        StatusPill* pill = window.mainView()->editorArea()->statusPill();
        EditorView* editor = window.mainView()->editorArea()->editor();
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->viewTransform().toScreen({550, 350}).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(pill->text().contains(QStringLiteral("vision_encoder_quantized.onnx")), 20000);
        QVERIFY(pill->text().startsWith(QStringLiteral("正在下载 AI 模型")));
        QVERIFY(pill->cancelButton()->isVisible());
        QVERIFY(!pill->testAttribute(Qt::WA_TransparentForMouseEvents));
        shoot(window, QStringLiteral("ai_download_progress"));
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        QTest::mouseClick(pill->cancelButton(), Qt::LeftButton);
        QVERIFY(controller.ai().download().isEmpty());
        QVERIFY(!pill->cancelButton()->isVisible());
        // The cancelled click goes on with the classic wand, without the once-per-run explanation.
        QVERIFY(changed.wait(30000));
        QCOMPARE(controller.activeImage()->slots.size(), 1);
        QVERIFY(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(server.abandoned() == 1, 10000);

        // A copy of the model imported through the dialog.
        QTest::mouseClick(mark(window), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->removeButton()->isEnabled());
        dialog->setFolderChooser([](QWidget*) { return kModelFolder; });
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY(ended.wait(60000));
        QCOMPARE(dialog->message(), QStringLiteral("模型已导入，下次识别时使用"));
        QVERIFY(dialog->removeButton()->isEnabled());
        shoot(window, QStringLiteral("ai_model_dialog_local"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        verifyMark(window, QStringLiteral("本地"), QStringLiteral("AI 模型：本地"));
        controller.setTool(tools::region);
        QCOMPARE(window.mainView()->editorArea()->editor()->hintText(),
                 QStringLiteral("按住拖出一个矩形框住多个车位，松手后 AI 自动批量识别"));
        controller.setTool(tools::wand);
        shoot(window, QStringLiteral("ai_status_local"));

        // The imported copy is used from the next click on, without any download.
        server.clearRequests();
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->viewTransform().toScreen({300, 200}).toPoint());
        QVERIFY(changed.wait(60000));
        QCOMPARE(controller.activeImage()->slots.size(), 2);
        QVERIFY(server.requests().isEmpty());

        // Removed again: back to the service.
        QTest::mouseClick(mark(window), Qt::LeftButton);
        QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
        QCOMPARE(dialog->message(), QStringLiteral("已移除导入的模型"));
        verifyMark(window, QStringLiteral("在线"), QStringLiteral("AI 模型：在线（127.0.0.1）"));
    }
};

QTEST_MAIN(TestAiStatusWindow)
#include "test_ai_status_window.moc"
