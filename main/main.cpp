#include "FaceWiring.h"
#include "common/AppFolder.h"
#include "common/Tokens.h"
#include "fINI.h"
#include "main/KelvoreServices.h"
#include "main/bus/ControlBus.h"
#include "main/core/WallpaperCore.h"
#include "main/window/frmMain.h"
#include "platform/DataFolder.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/MimeHandlers.h"
#include "platform/ProgramEnd.h"
#include "platform/QtTrayIcon.h"
#include "platform/SessionMonitors.h"
#include "platform/TerminationSignals.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>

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
    services.sessionMonitors = std::make_unique<SessionMonitors>();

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
    services.libraryManagerOpen = [probe = std::shared_ptr<InstanceLock>(makeInstanceLock())] {
        return probe->isHeld(QStringLiteral("OstrMutex"));
    };

    WallpaperCore core(services);
    frmMain window(core, services);
    connectTray(window, core, services.trayIcon.get());
    // The window may close while hidden in the tray, where Qt would not see a last window close.
    QObject::connect(&window, &frmMain::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The desktop's log-out, or a plain kill, closes the window the ordinary way.
    TerminationSignals endSignals([&window] { window.endProgram(); });
    // Reachable from the start, so that a second start during a slow start-up still finds it.
    ControlBus bus({[&core] { core.requestShow(); }});
    // Another program of the user that holds the name leaves this one unreachable: said once, on
    // standard error and in the window's title, since the command and the menu's actions fail.
    if (!bus.publish() && bus.nameTaken()) {
        const QString problem = QStringLiteral("another program holds the name org.example.vistrel on the session "
                                               "bus, so the vistrel command cannot reach this Vistrel.");
        std::fprintf(stderr, "Vistrel: %s\n", problem.toLocal8Bit().constData());
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" (not reachable by the vistrel command)"));
    }
    window.start();
    // The program may have been told to end while a box of the start was open: the quit it asked for found
    // no event loop yet to end.
    if (programEndAnnounced()) {
        window.endProgram();
        return 0;
    }
    // The rest of the interface once the window has read the settings and the library.
    bus.attach(core);
    return app.exec();
}
