#include "WarningLauncher.h"

#include "common/AppFolder.h"
#include "platform/ProcessLauncher.h"
#include "platform/UrlOpener.h"

namespace vistrel {

WarningLauncher::WarningLauncher(ProcessLauncher& processLauncher, UrlOpener& urlOpener,
                                 std::filesystem::path ownFolder)
    : processLauncher_(processLauncher), urlOpener_(urlOpener), ownFolder_(std::move(ownFolder))
{}

std::filesystem::path WarningLauncher::mainProgramPath() const
{
    return appFile(appFolderFromHelpFolder(ownFolder_), appfiles::kMainProgram);
}

void WarningLauncher::finish(const WarningPlan& plan)
{
    if (plan.mainProgramToken)
        processLauncher_.startDetached(mainProgramPath(), {QString::fromStdString(*plan.mainProgramToken)});
    if (plan.siteAddress)
        urlOpener_.open(QString::fromStdString(*plan.siteAddress));
}

} // namespace vistrel
