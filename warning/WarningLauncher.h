#pragma once

#include "common/WarningPlan.h"

#include <QString>

#include <filesystem>

namespace vistrel {

class ProcessLauncher;
class UrlOpener;

// What happens once the disclaimer has gone: the main program is started from the application
// folder with its token, and a web site asked for is opened. Failures are not reported.
class WarningLauncher
{
public:
    // `ownFolder` is the folder of the disclaimer program, normally the application folder's "Help".
    WarningLauncher(ProcessLauncher& processLauncher, UrlOpener& urlOpener, std::filesystem::path ownFolder);

    void finish(const WarningPlan& plan);

    // The main program of the application folder above `ownFolder`.
    std::filesystem::path mainProgramPath() const;

private:
    ProcessLauncher& m_processLauncher;
    UrlOpener& m_urlOpener;
    std::filesystem::path m_ownFolder;
};

} // namespace vistrel
