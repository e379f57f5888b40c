#include "WarningLauncher.h"

#include "common/AppFolder.h"
#include "platform/ProcessLauncher.h"
#include "platform/UrlOpener.h"

namespace vistrel {

WarningLauncher::WarningLauncher(ProcessLauncher& processLauncher, UrlOpener& urlOpener, const QString& ownFolder)
    : processLauncher_(processLauncher), urlOpener_(urlOpener), ownFolder_(ownFolder)
{}

QString WarningLauncher::mainProgramPath() const
{
    const auto appFolder = appFolderFromHelpFolder(ownFolder_.toStdString());
    return QString::fromStdString(appFile(appFolder, appfiles::kMainProgram).string());
}

void WarningLauncher::finish(const WarningPlan& plan)
{
    if (plan.mainProgramToken)
        processLauncher_.startDetached(mainProgramPath(), {QString::fromStdString(*plan.mainProgramToken)});
    if (plan.siteAddress)
        urlOpener_.open(QString::fromStdString(*plan.siteAddress));
}

} // namespace vistrel
