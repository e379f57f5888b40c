#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::cli {

// One run of the `vistrel` command, as its arguments ask for it.
struct Command
{
    enum class Kind
    {
        Start, // no arguments: Vistrel starts the ordinary way
        Next,
        Previous,
        Apply,
        Show,
        Hide,
        Auto,
        Status,
        Follow,
        Unfollow,
        Monitors,
        Quit,
        Help,
        Version,
    };
    Kind kind = Kind::Start;
    std::string file;                    // apply: the file as given; follow, unfollow: the folder; bytes
    std::optional<std::string> position; // apply: tile, center, stretch, span or auto; none keeps the one in force
    bool on = false;                     // auto: on or off
    std::uint32_t minutes = 0;           // auto: the interval, 0 keeps the one in force
    std::optional<bool> random;          // auto: the order, none keeps the one in force
    bool json = false;                   // status
    bool notify = false;                 // apply: a failure is told on the desktop too
    std::optional<std::string> monitor;  // apply: the one monitor the picture goes on
};

// The command, or why the arguments ask for none (a usage error).
struct ParsedCommand
{
    std::optional<Command> command;
    std::string problem;
};

// Reads argv[1..]. Options may come before or after a command's operand, as `--name value` or
// `--name=value`; `--` ends the options, so a file name may start with '-'.
ParsedCommand parseCommandLine(const std::vector<std::string>& arguments);

// The positions the interface knows.
bool isPosition(const std::string& text);

} // namespace vistrel::cli
