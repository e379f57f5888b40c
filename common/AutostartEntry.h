#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The start-at-log-on command as the programs see it: a command line such as
// "\"/opt/vistrel/Help/Warning\" /m", split into arguments the way the command line is read
// (a double quote groups blanks). The program's quoted path ends at a quote followed by a blank or
// the end; since a Linux path may hold such a quote itself, the first of those ends that makes
// `isProgram` true is taken, else the first one.
std::vector<std::string> splitCommandLine(std::string_view commandLine,
                                          const std::function<bool(const std::string&)>& isProgram = {});
// The same command line back: the program always quoted, other arguments quoted when they hold
// blanks or are empty.
std::string joinCommandLine(const std::vector<std::string>& arguments);

// The Exec key of a desktop entry for these arguments: each argument quoted where the Desktop
// Entry rules reserve a character, "%" written "%%", then the key file's own escapes.
std::string execValueFromArguments(const std::vector<std::string>& arguments);
// The arguments of an Exec value as written in the file; field codes such as %f are dropped.
// Nothing when the value is not well formed.
std::optional<std::vector<std::string>> argumentsFromExecValue(std::string_view value);

// The text of an autostart entry named `name` that runs `arguments`. A program whose path holds
// "%" is started through /usr/bin/env: GLib (and with it GNOME, XFCE, Cinnamon and MATE) looks
// for the program under its still-escaped name ("%%") and refuses the entry otherwise.
std::string autostartEntryText(std::string_view name, const std::vector<std::string>& arguments);
// The command of an entry's Exec arguments: without the /usr/bin/env written for such a program.
std::vector<std::string> commandFromExecArguments(std::vector<std::string> arguments);
// The Exec value of an autostart entry, or nothing when the entry has none, is hidden
// (Hidden=true) or is switched off (X-GNOME-Autostart-enabled=false).
std::optional<std::string> enabledExecValue(std::string_view entryText);

// Whether an autostart entry can run `arguments`. A desktop entry is UTF-8 text and desktops
// refuse a file that is not, so a command holding bytes that are no UTF-8 (a program in a folder
// with a Latin-1 name) cannot be written; nor can a program whose name holds U+FFFD, the mark that
// such a name leaves once decoded as text, when `programExists` finds no such program: the entry
// would start nothing at log-on. Registering then fails rather than pretend to succeed.
bool canWriteAutostartEntry(const std::vector<std::string>& arguments,
                            const std::function<bool(const std::string&)>& programExists);

} // namespace vistrel
