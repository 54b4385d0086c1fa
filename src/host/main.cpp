#include "core/app_version.h"
#include "host/after_first_paint.h"
#include "host/command_line.h"
#include "host/fonts.h"
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/language.h"
#include "host/single_instance.h"
#include "render/export_flow.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

using namespace tarmelo;

int main(int argc, char* argv[]) {
    // --version and --help answer without a display.
    if (const CommandLine early = parseCommandLine(argumentsOf(argc, argv)); early.action == CommandLine::Action::Print)
        return printCommandLineAnswer(early);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarmelo"));
    QApplication::setApplicationVersion(QLatin1String(appVersion));
    // The per-user settings (api_base_url) are kept under these names; without an organisation
    // Qt files them under "Unknown Organization".
    QApplication::setOrganizationName(QStringLiteral("orva"));
    QApplication::setOrganizationDomain(QStringLiteral("orva.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.orva.tarmelo"));

    // Qt has taken its own options (-platform, …) out by now.
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    if (line.action != CommandLine::Action::Open)
        return printCommandLineAnswer(line);
    SingleInstance instance;
    if (instance.handOver(line.files))
        return 0;

    installQtTranslations(QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
    registerBundledFonts();
    QApplication::setFont(uiFont());
    applyTheme(app);

    HostServices services;
    WorkspaceController controller;
    controller.exportFlow().setSaveFile(saveFileThrough(services));

    HostWindow window(controller);
    // Unsaved work is kept per user, beside the program's other data, one file per running copy.
    window.project().setRecoveryFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                       + QStringLiteral("/recovery"));
    QSettings settings;
    window.rememberPlacementIn(&settings);
    window.offerUpdates(services);
    // The window manager's icon is not part of the first frame, and handing it over costs a few
    // percent of the start: every window, dialogs included, takes it once it is set.
    new AfterFirstPaint(&window, [] { QApplication::setWindowIcon(applicationIcon()); });
    if (qEnvironmentVariableIsSet("TARMELO_EXIT_AFTER_FIRST_PAINT"))
        new AfterFirstPaint(&window, &QCoreApplication::quit);
    window.show();
    QTimer::singleShot(0, &window, &HostWindow::offerRecovery);
    window.openFiles(line.files);
    QObject::connect(&instance, &SingleInstance::filesReceived, &window, &HostWindow::openHandedFiles);
    instance.listen();
    const int code = app.exec();
    // Also when the program ends without closing the window (the updater's exit).
    window.project().keepForRecovery();
    return code;
}
