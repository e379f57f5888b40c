#include "common/AppFolder.h"
#include "common/Tokens.h"
#include "fINI.h"
#include "main/KelvoreServices.h"
#include "main/bus/ControlBus.h"
#include "main/core/WallpaperSession.h"
#include "main/window/frmMain.h"
#include "platform/DataFolder.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/MimeHandlers.h"
#include "platform/QtTrayIcon.h"
#include "platform/TerminationSignals.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

int main(int argc, char* argv[])
{
    using namespace vistrel;
    // The argument text is taken before Qt removes the options it knows from argv.
    const QString arguments = QString::fromStdString(argumentText(argc, argv));
    QApplication app(argc, argv);
    identifyAsInstalledApplication();

    KelvoreServices services;
    services.appFolder = executableFolder();
    services.argumentText = arguments;
    services.helpFile = fINI::applicationHelpFile(services.appFolder);
    services.prompter = makePrompter(executableName());
    services.instanceLock = makeInstanceLock();
    services.processLauncher = makeProcessLauncher();
    services.userAccount = makeUserAccount();
    services.specialFolders = makeSpecialFolders();
    services.urlOpener = makeUrlOpener();
    services.mimeHandlers = makeMimeHandlers();
    services.keyStore = makeKeyStore();
    services.desktopBackend = makeDesktopBackend(QProcessEnvironment::systemEnvironment());
    services.trayIcon = std::make_unique<QtTrayIcon>();

    // A second start is refused, and the running one shows its window: a user who started the
    // program again is looking for it.
    if (!fINI::checkStartup(*services.instanceLock, *services.prompter, services.argumentText, executableName(),
                            [] { ControlBus::requestShow(); })) {
        return 0;
    }
    const DataFolder data = locateDataFolder(services.appFolder, *services.specialFolders);
    if (reportDataFolderProblem(data, *services.prompter)) {
        return 0;
    }
    services.dataFolder = data.folder;
    services.settingsMutex = makeFileMutex(appFile(data.folder, appfiles::kSettings));

    WallpaperSession session(services);
    frmMain window(session, services);
    // The window may close while hidden in the tray, where Qt would not see a last window close.
    QObject::connect(&window, &frmMain::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The session ending, or a plain kill, closes the window the ordinary way.
    TerminationSignals endSignals([&window] { window.endSession(); });
    // Reachable from the start, so that a second start during a slow start-up still finds it.
    ControlBus bus({[&session] { session.requestShow(); }});
    bus.publish();
    window.start();
    // The rest of the interface once the window has read the settings and the library.
    bus.attach(session);
    return app.exec();
}
