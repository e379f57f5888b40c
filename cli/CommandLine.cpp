/*
 * Turns the arguments after the program name into a Command, or into the text of a usage problem.
 * The first argument picks the kind from a fixed table. The rest are split into options and
 * operands: options are checked against the kind and stored as they come, and operands are checked
 * together after the loop, by kind. The first problem ends the parse, leaving no command and only
 * its text; an empty argument list gives the Start kind with every field at its default.
 */
#include "CommandLine.h"

#include "common/WallpaperPosition.h"

#include <charconv>
#include <map>
#include <string_view>

namespace vistrel::cli {

namespace {

using Kind = Command::Kind;

// The failed result: no command, only the text the user is shown.
ParsedCommand problem(std::string text)
{
    return {std::nullopt, std::move(text)};
}

// "--name=value" split into its name and value; a plain "--name" has no value.
std::pair<std::string, std::optional<std::string>> splitOption(const std::string& argument)
{
    const std::size_t equals = argument.find('=');
    // Only an argument that starts with "--" and holds '=' is split: "--every=5" gives ("--every",
    // "5"), and "--every" or "-x=1" come back whole with no value. "--position=" gives a present
    // but empty value.
    if (argument.rfind("--", 0) != 0 || equals == std::string::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::optional<std::uint32_t> parseMinutes(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, a sign, leading blanks, trailing characters, numbers too big for 32 bits
    // and zero: "15" gives 15, while "0", "5m" and "4294967296" give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// "auto" is accepted here in addition to every name positionNamed knows.
bool isPosition(const std::string& text)
{
    return text == "auto" || positionNamed(text).has_value();
}

ParsedCommand parseCommandLine(const std::vector<std::string>& arguments)
{
    Command command;
    if (arguments.empty()) {
        return {command, {}};
    }
    // Only the first argument is looked up, so "--help" later on is an unknown option; no key
    // gives Start, which comes only from an empty list.
    static const std::map<std::string, Kind, std::less<>> kinds = {
        {"next", Kind::Next},         {"previous", Kind::Previous}, {"apply", Kind::Apply},       {"show", Kind::Show},
        {"hide", Kind::Hide},         {"auto", Kind::Auto},         {"status", Kind::Status},     {"quit", Kind::Quit},
        {"follow", Kind::Follow},     {"unfollow", Kind::Unfollow}, {"--help", Kind::Help},       {"-h", Kind::Help},
        {"monitors", Kind::Monitors}, {"help", Kind::Help},         {"--version", Kind::Version},
    };
    const auto found = kinds.find(arguments.front());
    if (found == kinds.end()) {
        return problem("unknown command '" + arguments.front() + "'");
    }
    command.kind = found->second;
    const std::string name = arguments.front();

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument, the lone "-", and everything after "--" are operands, so a file named
        // "-" or "-x" can still be given.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto [optionName, optionValue] = splitOption(argument);
        const std::string option = optionName;
        const std::optional<std::string> value = optionValue;
        // The value of an option that takes one: after '=' or as the next argument.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (value) {
                return value;
            }
            // A missing '=' value takes the next argument, whatever it is, and skips it:
            // "--position --notify" takes "--notify" as the position and is rejected.
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        // Each option is accepted only for its kind, and a repeated one keeps its last value. A
        // flag given a value, such as "--notify=yes", falls through to the final error.
        if (command.kind == Kind::Apply && option == "--position") {
            const std::optional<std::string> position = takeValue();
            if (!position) {
                return problem("--position needs a value: tile, center, stretch, span or auto");
            }
            if (!isPosition(*position)) {
                return problem("'" + *position + "' is not a position: use tile, center, stretch, span or auto");
            }
            command.position = position;
        } else if (command.kind == Kind::Apply && option == "--monitor") {
            const std::optional<std::string> monitor = takeValue();
            // "--monitor=" gives an empty value, which is refused like a missing one.
            if (!monitor || monitor->empty()) {
                return problem(
                    "--monitor needs a monitor: its connector, its name or its number (see 'vistrel monitors')");
            }
            command.monitor = monitor;
        } else if (command.kind == Kind::Apply && !value && option == "--notify") {
            command.notify = true;
        } else if (command.kind == Kind::Auto && option == "--every") {
            const std::optional<std::string> minutes = takeValue();
            if (!minutes) {
                return problem("--every needs a number of minutes");
            }
            const std::optional<std::uint32_t> parsed = parseMinutes(*minutes);
            if (!parsed) {
                return problem("'" + *minutes + "' is not a number of minutes from 1 to 4294967295");
            }
            command.minutes = *parsed;
        } else if (command.kind == Kind::Auto && !value && (option == "--random" || option == "--in-order")) {
            command.random = option == "--random";
        } else if (command.kind == Kind::Status && !value && option == "--json") {
            command.json = true;
        } else {
            // The whole argument is quoted, so any "=value" shows in the message.
            return problem("'" + name + "' has no option '" + argument + "'");
        }
    }

    // Operands are checked only after every option has been read, which is why options may come
    // before or after them.
    switch (command.kind) {
    case Kind::Apply:
        if (operands.size() != 1) {
            return problem(operands.empty() ? "apply needs a file" : "apply takes one file");
        }
        command.file = operands.front();
        // "apply ''" passes the count check but names no file.
        if (command.file.empty()) {
            return problem("apply needs a file, not an empty name");
        }
        break;
    case Kind::Follow:
    case Kind::Unfollow:
        if (operands.size() != 1 || operands.front().empty()) {
            return problem(name + (operands.size() > 1 ? " takes one folder" : " needs a folder"));
        }
        command.file = operands.front();
        break;
    case Kind::Auto:
        // Only the exact lower-case words are taken; "ON" is refused.
        if (operands.size() != 1 || (operands.front() != "on" && operands.front() != "off")) {
            return problem("auto needs 'on' or 'off'");
        }
        command.on = operands.front() == "on";
        break;
    // Every other kind takes no operand, and only the first extra one is named.
    default:
        if (!operands.empty()) {
            return problem("'" + name + "' takes no argument '" + operands.front() + "'");
        }
        break;
    }
    return {command, {}};
}

} // namespace vistrel::cli
