#include "WarningLauncher.h"
#include "frmwarning.h"

#include "common/Product.h"
#include "common/Tokens.h"
#include "common/WarningPlan.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/StringConversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>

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
    QApplication::setApplicationName(vistrel::fromStd(vistrel::product::kTitle));
    const auto processLauncher = vistrel::makeProcessLauncher();
    const auto urlOpener = vistrel::makeUrlOpener();
    vistrel::WarningLauncher launcher(*processLauncher, *urlOpener, vistrel::executableFolder());
    vistrel::frmwarning window(plan, launcher);
    if (const QScreen* screen = QApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
