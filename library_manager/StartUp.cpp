#include "StartUp.h"

#include "common/Product.h"
#include "common/Tokens.h"
#include "platform/InstanceLock.h"
#include "platform/Prompter.h"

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
    if (lock.acquire(QStringLiteral("OstrMutex")) == InstanceLock::State::AlreadyExists) {
        prompter.message(nullptr, QString::fromUtf8(product::kTitle.data(), product::kTitle.size()),
                         QStringLiteral("Library Manager is already running."), Prompter::Icon::Information,
                         Prompter::Buttons::Ok);
        return false;
    }
    return true;
}

} // namespace vistrel
