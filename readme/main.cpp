#include "frmHlp.h"
#include "modStartup.h"

#include "common/Tokens.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    // The argument text is taken before Qt sees (and may take away) any argument.
    const std::string arguments = vistrel::argumentText(argc, argv);
    QApplication app(argc, argv);
    vistrel::identifyAsInstalledApplication();
    // Assistive technology lists each program under its own name.
    QApplication::setApplicationName(QStringLiteral("ReadMe"));

    const QString programName = vistrel::executableName();
    const auto prompter = vistrel::makePrompter(programName);
    const auto text =
        vistrel::modStartup(arguments, programName, QFile::decodeName(vistrel::executableFolder().c_str()), *prompter);
    if (!text) {
        return 0;
    }

    const auto urlOpener = vistrel::makeUrlOpener();
    vistrel::frmHlp window(*text, *urlOpener);
    window.show();
    return QApplication::exec();
}
