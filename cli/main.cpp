// The `vistrel` command: Vistrel's programs started the ordinary way, or the running one driven
// from a terminal, a key binding or a script. It links Qt Core and Qt D-Bus only, so that a key
// bound to `vistrel next` answers at once.
#include "CommandRunner.h"
#include "platform/Executable.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The application folder: where the package puts it beside the command's folder, else where the
// build tree keeps it.
std::filesystem::path applicationFolder()
{
    const std::filesystem::path here = vistrel::executableFolder();
    std::error_code error;
    for (const char* relative : {VISTREL_BIN_TO_APP, VISTREL_BUILD_BIN_TO_APP}) {
        const std::filesystem::path folder = (here / relative).lexically_normal();
        if (std::filesystem::is_regular_file(folder / "Kelvore", error)) {
            return folder;
        }
    }
    return (here / VISTREL_BIN_TO_APP).lexically_normal();
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vistrel::cli;
    const ParsedCommand parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        std::fprintf(stderr, "vistrel: %s\nTry 'vistrel --help' for more information.\n", parsed.problem.c_str());
        return kUsage;
    }
    // Qt D-Bus wants an application object; nothing here runs an event loop.
    QCoreApplication app(argc, argv);
    return runCommand(*parsed.command, applicationFolder());
}
