#pragma once

#include <QString>

#include <string_view>

namespace vistrel {

class InstanceLock;
class Prompter;

// The library manager's checks before its window loads. It runs only when its argument text
// begins with its token; otherwise the user is told that `programName` is a component. It then
// takes the lock "OstrMutex": two library managers would each write their own rows over the
// other's, so a second one is refused. A lock that cannot be taken at all does not stop it.
// Returns false, after telling the user, when the program must end.
bool mayStartLibraryManager(std::string_view argumentText, const QString& programName, Prompter& prompter,
                            InstanceLock& lock);

} // namespace vistrel
