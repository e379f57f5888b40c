#include "QtLibraryDialogs.h"
#include "StartUp.h"
#include "frmLibrary.h"

#include "common/AppFolder.h"
#include "common/Tokens.h"
#include "platform/DataFolder.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"
#include "platform/registry/KeyStore.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    using namespace vistrel;
    // The argument text is taken before Qt removes the options it knows from the command line.
    const std::string arguments = argumentText(argc, argv);
    QApplication app(argc, argv);
    identifyAsInstalledApplication();
    // Assistive technology lists each program under its own name.
    QApplication::setApplicationName(QStringLiteral("Ostrand"));

    const QString programName = executableName();
    const std::unique_ptr<Prompter> prompter = makePrompter(programName);
    const std::unique_ptr<InstanceLock> lock = makeInstanceLock();
    if (!mayStartLibraryManager(arguments, programName, *prompter, *lock)) {
        return 0;
    }

    const DataFolder data = locateDataFolder(executableFolder(), *makeSpecialFolders());
    if (reportDataFolderProblem(data, *prompter)) {
        return 0;
    }

    QtLibraryDialogs dialogs;
    const std::unique_ptr<KeyStore> keyStore = makeKeyStore();
    frmLibrary window(appFile(data.folder, appfiles::kLibrary), *prompter, dialogs, keyStore.get());
    window.loadLibrary();
    window.show();
    // Told from the event loop, over the shown window: a box there gives way to the session's end
    // as every other does.
    QTimer::singleShot(0, &window, &frmLibrary::reportLoadProblem);
    return app.exec();
}
