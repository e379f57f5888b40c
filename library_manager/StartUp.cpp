/*
 * Decides whether the library manager may start. It first requires the library manager's token in
 * the argument text, then takes the single-instance lock "OstrMutex", and on each refusal shows
 * one message through the prompter and returns false. A run without the token returns before the
 * lock is ever tried.
 */
#include "StartUp.h"

#include "common/Product.h"
#include "common/Tokens.h"
#include "platform/InstanceLock.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"

namespace vistrel {

bool mayStartLibraryManager(std::string_view argumentText, const QString& programName, Prompter& prompter,
                            InstanceLock& lock)
{
    if (!hasLibraryManagerToken(argumentText)) {
        prompter.message(nullptr, QString(),
                         programName + QStringLiteral(".exe is a component and cannot run directly."),
                         Prompter::Icon::Critical, Prompter::Buttons::Ok);
        return false;
    }
    const QString title = fromStd(product::kTitle);
    // Only AlreadyExists and Failed refuse the start; any other state falls through to true.
    const InstanceLock::State state = lock.acquire(QStringLiteral("OstrMutex"));
    if (state == InstanceLock::State::AlreadyExists) {
        prompter.message(nullptr, title, QStringLiteral("Library Manager is already running."),
                         Prompter::Icon::Information, Prompter::Buttons::Ok);
        return false;
    }
    // Two library managers would each write the library over the other's changes.
    if (state == InstanceLock::State::Failed) {
        // The lock's own reason is shown to the user, and the start is refused.
        prompter.message(nullptr, title,
                         QStringLiteral("Library Manager cannot start, because it cannot make sure that only one "
                                        "copy of it runs: ") +
                             lock.failureReason() + QLatin1Char('.'),
                         Prompter::Icon::Critical, Prompter::Buttons::Ok);
        return false;
    }
    return true;
}

} // namespace vistrel
