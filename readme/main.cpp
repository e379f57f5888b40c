#include "frmHlp.h"
#include "modStartup.h"

#include "common/Product.h"
#include "common/Tokens.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"

#include <QApplication>
#include <QFile>
#include <QScreen>

int main(int argc, char* argv[])
{
    // The argument text is taken before Qt sees (and may take away) any argument.
    const std::string arguments = vistrel::argumentText(argc, argv);
    QApplication app(argc, argv);
    vistrel::identifyAsInstalledApplication();
    QApplication::setApplicationName(vistrel::fromStd(vistrel::product::kTitle));

    const QString programName = vistrel::executableName();
    const auto prompter = vistrel::makePrompter(programName);
    const auto text =
        vistrel::modStartup(arguments, programName, QFile::decodeName(vistrel::executableFolder().c_str()), *prompter);
    if (!text)
        return 0;

    const auto urlOpener = vistrel::makeUrlOpener();
    vistrel::frmHlp window(*text, *urlOpener);
    if (const QScreen* screen = QApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
