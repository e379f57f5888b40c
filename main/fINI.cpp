#include "fINI.h"

#include "common/AppFolder.h"
#include "common/Product.h"
#include "common/Tokens.h"
#include "platform/InstanceLock.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"

#include <QCoreApplication>
#include <QFile>

#include <system_error>

namespace vistrel::fINI {

QString applicationHelpFile(const std::filesystem::path& appFolder)
{
    const std::filesystem::path path = appFile(appFolder, appfiles::kHelpFile);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? QFile::decodeName(path.c_str())
                                                         : QString::fromLatin1(kHelpNotInstalled);
}

bool checkStartup(InstanceLock& lock, Prompter& prompter, const QString& argumentText, const QString& programName,
                  const std::function<void()>& onSecondInstance)
{
    const QString title = fromStd(product::kTitle);
    const InstanceLock::State lockState = lock.acquire(QString::fromLatin1(kMutexName));

    // The token comes first: a second start without a token hears that it is a component, not
    // that an instance runs. The lock stays held until the process ends.
    if (!isMainStartToken(argumentText.toStdString())) {
        prompter.message(nullptr, title, programName + QStringLiteral(".exe is a component and cannot run directly."),
                         Prompter::Icon::Critical, Prompter::Buttons::Ok);
        return false;
    }

    QCoreApplication::setApplicationName(title);

    // Without the lock nothing says that no other copy runs: starting anyway could make two.
    if (lockState == InstanceLock::State::Failed) {
        prompter.message(nullptr, title,
                         title +
                             QStringLiteral(" cannot start, because it cannot make sure that only one copy "
                                            "of it runs: ") +
                             lock.failureReason() + QLatin1Char('.'),
                         Prompter::Icon::Critical, Prompter::Buttons::Ok);
        return false;
    }
    if (lockState == InstanceLock::State::AlreadyExists) {
        lock.release();
        prompter.message(nullptr, title, title + QStringLiteral(" does not support multiple instances."),
                         Prompter::Icon::Information, Prompter::Buttons::Ok);
        if (onSecondInstance) {
            onSecondInstance();
        }
        return false;
    }
    return true;
}

} // namespace vistrel::fINI
