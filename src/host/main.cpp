#include "host/fonts.h"
#include "host/host_services.h"
#include "host/host_window.h"
#include "workspace/model/sources.h"
#include "workspace/workspace_controller.h"
#include "render/export_flow.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

using namespace tarmelo;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarmelo"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setOrganizationDomain(QStringLiteral("orva.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.orva.tarmelo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    registerBundledFonts();
    QApplication::setFont(uiFont());
    QFile theme(QStringLiteral(":/assets/theme.qss"));
    if (theme.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(theme.readAll()));

    HostServices services;
    WorkspaceController controller;
    controller.exportFlow().setSaveFile(saveFileThrough(services));

    HostWindow window(controller);
    window.show();
    return app.exec();
}
