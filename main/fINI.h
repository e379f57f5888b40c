#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace vistrel {

class InstanceLock;
class Prompter;

// The start-up checks of the main program, run before its window exists.
namespace fINI {

inline constexpr auto kMutexName = "KelvoMutex";
inline constexpr auto kHelpNotInstalled = "NotInstalled";

// The application's help-file setting: the path of Help/kelvo.chm when it exists, else "NotInstalled".
QString applicationHelpFile(const std::filesystem::path& appFolder);
// Takes the instance lock, then refuses a start without one of the start tokens and, after that,
// a start without the lock and a second instance, each with its message; `onSecondInstance` runs
// after the second instance's message (it asks the running instance for its window). Returns
// false when the process must end now; nothing has been written then.
bool checkStartup(InstanceLock& lock, Prompter& prompter, const QString& argumentText, const QString& programName,
                  const std::function<void()>& onSecondInstance = {});

} // namespace fINI
} // namespace vistrel
