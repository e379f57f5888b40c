#include "WarningLauncher.h"
#include "frmwarning.h"

#include "common/Tokens.h"
#include "common/WarningPlan.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

int main(int argc, char* argv[])
{
    // The argument text is taken before Qt sees (and may take away) any argument.
    const vistrel::WarningPlan plan = vistrel::warningPlan(vistrel::argumentText(argc, argv));

    if (!plan.showWindow) {
        // The start at log-on shows nothing, so it needs no display: no GUI application is made.
        QCoreApplication app(argc, argv);
        const auto processLauncher = vistrel::makeProcessLauncher();
        const auto urlOpener = vistrel::makeUrlOpener();
        vistrel::WarningLauncher(*processLauncher, *urlOpener, vistrel::executableFolder()).finish(plan);
        return 0;
    }

    QApplication app(argc, argv);
    vistrel::identifyAsInstalledApplication();
    // Assistive technology lists each program under its own name.
    QApplication::setApplicationName(QStringLiteral("Warning"));
    const auto processLauncher = vistrel::makeProcessLauncher();
    const auto urlOpener = vistrel::makeUrlOpener();
    vistrel::WarningLauncher launcher(*processLauncher, *urlOpener, vistrel::executableFolder());
    vistrel::frmwarning window(plan, launcher);
    window.show();
    return QApplication::exec();
}
