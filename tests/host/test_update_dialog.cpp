// The update dialog in the real window. The host's download service is replaced by one the test
// answers, so every state of the dialog can be reached; the real download has its own test.
#include "host/fonts.h"
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/update_dialog.h"
#include "host/update_progress_bar.h"
#include "host/window_controls.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace tarmelo;

namespace {

// The labels hold rich text. Loading that text into a QTextDocument and reading it back plain
// makes the comparisons independent of markup; line breaks in the HTML come back as '\n', which
// the notes check splits on.
QString plainText(const QLabel* label) {
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// An offer of 1.0.1 with two lines of notes; the second line has runs of spaces and a trailing
// space. Passing std::nullopt as the address makes an offer without one. The checksum is left
// empty.
VersionInfo offerOf(bool forced, std::optional<QString> url = QStringLiteral("https://example.invalid/setup.exe")) {
    return {
        QStringLiteral("1.0.1"), std::move(url), QStringLiteral("修复了若干问题\n新增   批量导出  功能 "), forced, {}};
}

// The window with its update dialog, whose download service only records what it was asked.
struct Fixture {
    // Members are built in declaration order, so services and controller exist before
    // window{controller}, and the window is destroyed before both.
    HostServices services;
    WorkspaceController controller;
    HostWindow window{controller};
    // calls holds the arguments of every download request. pending holds their callbacks, so a
    // test can finish a download later with a result of its choosing.
    QList<QVariantMap> calls;
    QList<ServiceCallback> pending;

    // The stub is registered before offerUpdates, so the dialog finds it. It takes a QString url
    // and a QString sha256.
    Fixture() {
        services.registerService(QStringLiteral("download_and_install_update"),
                                 {{QStringLiteral("url"), QMetaType::fromType<QString>()},
                                  {QStringLiteral("sha256"), QMetaType::fromType<QString>(), true}},
                                 [this](const QVariantMap& args, ServiceCallback done) {
                                     // done is never called here, so a download stays running
                                     // until the test calls its callback from pending.
                                     calls << args;
                                     pending << std::move(done);
                                 });
        window.offerUpdates(services);
        window.show();
    }
    UpdateDialog* dialog() const { return window.updateDialog(); }

    // Sends a progress event with downloaded and total both 1. percent is added only when valid,
    // so QVariant() sends an event without it, which the dialog shows as 0%.
    void progress(const QVariant& percent) {
        QVariantMap payload{{QStringLiteral("downloaded"), 1}, {QStringLiteral("total"), 1}};
        if (percent.isValid())
            payload.insert(QStringLiteral("percent"), percent);
        services.publish(QStringLiteral("update://progress"), payload);
    }

    // Waits until the events published so far have all been delivered.
    bool eventsDelivered() {
        // A marker is published after the earlier events and waited for up to 10 s. Its arrival
        // stands for theirs, given that events are delivered in publishing order. The subscription
        // is removed whether or not the marker came.
        bool seen = false;
        const auto unsubscribe =
            services.subscribe(QStringLiteral("test://marker"), [&](const QVariant&) { seen = true; });
        services.publish(QStringLiteral("test://marker"), {});
        const bool ok = QTest::qWaitFor([&] { return seen; }, 10000);
        unsubscribe();
        return ok;
    }

    // Whether a press at the header's close control would reach the dialog instead.
    bool coversTheWindowControls() const {
        // The centre of the header controls is mapped into window coordinates, and childAt gives
        // the topmost widget there. A null hit returns false.
        const QWidget* controls = window.windowControls();
        const QPoint centre = controls->mapTo(&window, controls->rect().center());
        const QWidget* hit = window.childAt(centre);
        return hit && (hit == dialog() || dialog()->isAncestorOf(hit));
    }
};

// Saves to TARMELO_ARTEFACTS, or to the current directory when that is unset. A failing QVERIFY
// returns from this helper only, but the failure is still recorded for the test.
void saveArtefact(QWidget& window, const QString& name) {
    const QString dir = qEnvironmentVariable("TARMELO_ARTEFACTS", QDir::currentPath());
    QVERIFY(window.grab().save(QDir(dir).filePath(name)));
}

}  // namespace

// Every test builds its own Fixture, so no dialog state such as "closed once" carries from one
// test into another.
class TestUpdateDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

private Q_SLOTS:
    void initTestCase() {
        // The windows' own checks find no service address in settings of this run.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        // Same fonts and theme as at program start, so the saved screenshots show the dialog as
        // users see it.
        registerBundledFonts();
        QApplication::setFont(uiFont());
        applyTheme(*qApp);
    }

    void anOfferThatCanBeLeft() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        UpdateDialog* dialog = f.dialog();
        dialog->offer(offerOf(false));
        QVERIFY(dialog->isVisible());
        // The dialog is an overlay that fills the window's whole rectangle, which is why it also
        // covers the header controls.
        QCOMPARE(dialog->geometry(), f.window.rect());
        QVERIFY(f.coversTheWindowControls());

        QCOMPARE(dialog->heading()->text(), QStringLiteral("发现新版本 v1.0.1"));
        // The current version is shown as v1.0.0, next to the offer's version.
        QCOMPARE(plainText(dialog->versions()), QStringLiteral("当前版本 v1.0.0，最新版本 v1.0.1"));
        // Two lines, each with its runs of spaces shrunk to one.
        QCOMPARE(plainText(dialog->notes()).split(u'\n'),
                 (QStringList{QStringLiteral("修复了若干问题"), QStringLiteral("新增 批量导出 功能")}));
        QVERIFY(dialog->notesBox()->isVisible());
        QVERIFY(!dialog->forcedNotice()->isVisible());
        QVERIFY(dialog->closeButton()->isVisible());
        QCOMPARE(dialog->closeButton()->accessibleName(), QStringLiteral("关闭"));
        QVERIFY(dialog->laterButton()->isVisible());
        QCOMPARE(dialog->laterButton()->text(), QStringLiteral("稍后再说"));
        QVERIFY(dialog->updateButton()->isEnabled());
        QCOMPARE(dialog->updateButtonText()->text(), QStringLiteral("立即更新"));
        QVERIFY(!dialog->progressBlock()->isVisible());
        QVERIFY(!dialog->errorLabel()->isVisible());

        // A click beside the panel does nothing, even for an offer that can be left.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog->isVisible());
        saveArtefact(f.window, QStringLiteral("update_dialog.png"));

        // "Later" hides the dialog. The next offer shows that this counts as closing it.
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // Closed once, never offered again in this run.
        dialog->offer(offerOf(false));
        QVERIFY(!dialog->isVisible());
    }

    void theCrossClosesToo() {
        Fixture f;
        f.dialog()->offer(offerOf(false));
        QTest::mouseClick(f.dialog()->closeButton(), Qt::LeftButton);
        QVERIFY(!f.dialog()->isVisible());
    }

    void aForcedOfferCannotBeLeft() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        UpdateDialog* dialog = f.dialog();
        dialog->offer(offerOf(true));
        QVERIFY(!dialog->closeButton()->isVisible());
        QVERIFY(!dialog->laterButton()->isVisible());
        QVERIFY(dialog->forcedNotice()->isVisible());
        QVERIFY(dialog->forcedNotice()->findChild<QLabel*>(QStringLiteral("updateForcedText")));
        QCOMPARE(dialog->forcedNotice()->findChild<QLabel*>(QStringLiteral("updateForcedText"))->text(),
                 QStringLiteral("本次为强制更新，请下载并安装最新版本后继续使用。"));
        QVERIFY(f.coversTheWindowControls());
        // Neither a click beside the panel nor Escape closes a forced offer.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
    }

    void withoutAnAddressTheButtonIsDisabled_data() {
        QTest::addColumn<bool>("forced");
        QTest::newRow("unforced") << false;
        QTest::newRow("forced") << true;
    }
    void withoutAnAddressTheButtonIsDisabled() {
        QFETCH(bool, forced);
        Fixture f;
        f.dialog()->offer(offerOf(forced, std::nullopt));
        QPushButton* button = f.dialog()->updateButton();
        QVERIFY(!button->isEnabled());
        // A disabled button gets a forbidden cursor and an opacity effect of 0.5.
        QCOMPARE(button->cursor().shape(), Qt::ForbiddenCursor);
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        QVERIFY(dim);
        QCOMPARE(dim->opacity(), 0.5);
        // The click on a disabled button sends no request and starts no download.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.calls.isEmpty());
        QVERIFY(!f.dialog()->isDownloading());
        // A forced offer without an address leaves no way out of the dialog.
        QCOMPARE(f.dialog()->laterButton()->isVisible(), !forced);
    }

    void downloadingShowsProgressAndAFailureComesBack() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        UpdateDialog* dialog = f.dialog();
        VersionInfo info = offerOf(false);
        // 64 hex characters, the length of a SHA-256 digest written in hex.
        info.updateSha256 = QString(64, u'a');
        dialog->offer(info);
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        const QVariantMap asked{{QStringLiteral("url"), *info.updateUrl},
                                {QStringLiteral("sha256"), *info.updateSha256}};
        // The stub must receive exactly one request whose url and sha256 equal the offer's.
        QCOMPARE(f.calls, QList<QVariantMap>{asked});
        QVERIFY(dialog->isDownloading());
        QVERIFY(dialog->progressBlock()->isVisible());
        QCOMPARE(dialog->progressValue()->text(), QStringLiteral("0%"));
        QVERIFY(!dialog->laterButton()->isVisible());
        // While an offer that can be left is downloading, "later" is hidden but the cross stays.
        QVERIFY(dialog->closeButton()->isVisible());
        QVERIFY(!dialog->updateButton()->isEnabled());
        QCOMPARE(dialog->updateButtonText()->text(), QStringLiteral("下载中..."));
        // A second click while it runs starts nothing.
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QCOMPARE(f.calls.size(), 1);

        for (const quint32 percent : {30u, 60u, 100u}) {
            f.progress(percent);
            // Progress arrives as published events, so each value is polled until it shows.
            QTRY_COMPARE(dialog->progress(), percent);
            QCOMPARE(dialog->progressValue()->text(), QString::number(percent) + u'%');
            QCOMPARE(dialog->progressBar()->percent(), percent);
        }
        // The drawn value is polled apart from percent(), since it may reach the given value
        // later.
        QTRY_COMPARE(dialog->progressBar()->shownPercent(), 100.0);
        // Not capped in the label, clipped in the bar; a missing per cent counts as 0.
        f.progress(150u);
        QTRY_COMPARE(dialog->progressValue()->text(), QStringLiteral("150%"));
        QTRY_COMPARE(dialog->progressBar()->shownPercent(), 100.0);
        f.progress(QVariant());
        QTRY_COMPARE(dialog->progressValue()->text(), QStringLiteral("0%"));

        // Completes the first recorded request with an empty value and an error text. The dialog
        // returns to the offer state and shows that text.
        f.pending.takeFirst()({{}, QStringLiteral("下载失败: HTTP 404 Not Found")});
        QVERIFY(!dialog->isDownloading());
        QVERIFY(dialog->errorLabel()->isVisible());
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("下载失败: HTTP 404 Not Found"));
        QVERIFY(!dialog->progressBlock()->isVisible());
        QVERIFY(dialog->laterButton()->isVisible());
        QVERIFY(dialog->updateButton()->isEnabled());
        QCOMPARE(dialog->updateButtonText()->text(), QStringLiteral("立即更新"));
        // The offer is kept, so the retry below sends the same address and checksum.
        QVERIFY(dialog->currentOffer() == info);
        saveArtefact(f.window, QStringLiteral("update_dialog_error.png"));

        // Again: the error goes and the progress starts from 0.
        f.progress(45u);
        // While the dialog is shown but not downloading, progress events still update it. The next
        // click resets them to 0.
        QTRY_COMPARE(dialog->progress(), 45u);
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QCOMPARE(f.calls.size(), 2);
        QVERIFY(!dialog->errorLabel()->isVisible());
        QCOMPARE(dialog->progressValue()->text(), QStringLiteral("0%"));
        QCOMPARE(dialog->progressBar()->shownPercent(), 0.0);
        // A failure without text gets the general one.
        f.pending.takeFirst()({{}, QString()});
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("更新失败，请稍后重试"));
    }

    void progressIsFollowedOnlyWhileShown() {
        Fixture f;
        UpdateDialog* dialog = f.dialog();
        f.progress(40u);
        QVERIFY(f.eventsDelivered());
        // eventsDelivered makes sure the 40% event has arrived, so the 0 means it was ignored, not
        // late.
        QCOMPARE(dialog->progress(), 0u);
        dialog->offer(offerOf(false));
        f.progress(40u);
        QTRY_COMPARE(dialog->progress(), 40u);
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        // After "later", the 77% event is delivered but no longer followed, so the value stays at
        // 40.
        f.progress(77u);
        QVERIFY(f.eventsDelivered());
        QCOMPARE(dialog->progress(), 40u);
    }

    void forcedDownloadScreenshot() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        UpdateDialog* dialog = f.dialog();
        dialog->offer(offerOf(true));
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        f.progress(60u);
        QTRY_COMPARE(dialog->progressBar()->shownPercent(), 60.0);
        // A forced offer offers no way out even during the download: neither the cross nor "later"
        // appears.
        QVERIFY(!dialog->closeButton()->isVisible());
        QVERIFY(!dialog->laterButton()->isVisible());
        saveArtefact(f.window, QStringLiteral("update_dialog_forced.png"));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
