#include "StartAtLogon.h"

#include "AppFolder.h"

#include <filesystem>
#include <system_error>

namespace vistrel {

namespace {

constexpr std::string_view kSwitchTail = "\" /m";

std::string launcherPath(std::string_view appFolder)
{
    return appFile(std::filesystem::path(appFolder), appfiles::kWarningProgram).string();
}

} // namespace

std::string startAtLogonCommand(std::string_view appFolder)
{
    // Appended rather than `"\"" + launcherPath(...)`, which GCC 12 at -O3 takes for an
    // overlapping copy (-Wrestrict).
    std::string command(1, '"');
    command += launcherPath(appFolder);
    command += kSwitchTail;
    return command;
}

bool namesThisApplication(std::string_view runValue, std::string_view appFolder,
                          const std::function<bool(const std::string&, const std::string&)>& sameFile)
{
    if (runValue.size() < 1 + kSwitchTail.size() || runValue.front() != '"' ||
        runValue.substr(runValue.size() - kSwitchTail.size()) != kSwitchTail) {
        return false;
    }
    // Everything between the first quote and the closing one is the path, quotes in it included.
    const std::string program(runValue.substr(1, runValue.size() - 1 - kSwitchTail.size()));
    const std::string ours = launcherPath(appFolder);
    return program == ours || (sameFile && sameFile(program, ours));
}

bool sameExistingFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace vistrel
