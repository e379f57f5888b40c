/*
 * Carries out a finished WarningPlan: finish starts the main program, found in the application
 * folder above the disclaimer's own, with the plan's token as its sole argument, then opens the
 * plan's site address; each step runs only when the plan holds that value.
 */
#include "WarningLauncher.h"

#include "common/AppFolder.h"
#include "platform/ProcessLauncher.h"
#include "platform/UrlOpener.h"

namespace vistrel {

WarningLauncher::WarningLauncher(ProcessLauncher& processLauncher, UrlOpener& urlOpener,
                                 std::filesystem::path ownFolder)
    : m_processLauncher(processLauncher), m_urlOpener(urlOpener), m_ownFolder(std::move(ownFolder))
{}

std::filesystem::path WarningLauncher::mainProgramPath() const
{
    return appFile(appFolderFromHelpFolder(m_ownFolder), appfiles::kMainProgram);
}

void WarningLauncher::finish(const WarningPlan& plan)
{
    if (plan.mainProgramToken) {
        m_processLauncher.startDetached(mainProgramPath(), {QString::fromStdString(*plan.mainProgramToken)});
    }
    if (plan.siteAddress) {
        m_urlOpener.open(QString::fromStdString(*plan.siteAddress));
    }
}

} // namespace vistrel
