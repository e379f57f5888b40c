#pragma once

#include "CommandLine.h"
#include "ControlClient.h"

#include <filesystem>

namespace vistrel::cli {

// Exit codes of the command.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// The exit code for how a call to the running program ended: kDone, else kFailed (it refused, did
// not answer, or does not run).
int exitCodeOf(ControlClient::Status status);

// Runs one command: through the running main program where it runs, and for `apply` and `status`
// on the user's files where it does not. `appFolder` holds the programs. Returns the exit code;
// a failure has been told on standard error.
int runCommand(const Command& command, const std::filesystem::path& appFolder);

// The text of `vistrel --help`.
const char* usageText();

} // namespace vistrel::cli
