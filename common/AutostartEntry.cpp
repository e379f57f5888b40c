/*
 * Converts a start-at-log-on command between three forms: a list of arguments, a quoted command
 * line, and the Exec value of a Desktop Entry autostart file. Writing goes through
 * autostartEntryText, which may put /usr/bin/env before the program, then execValueFromArguments,
 * which applies the Exec quoting and "%%" doubling before the key file's escapes. Reading goes the
 * other way: enabledExecValue finds the Exec value of an entry that is not switched off,
 * argumentsFromExecValue undoes both layers, and commandFromExecArguments drops the env again.
 * canWriteAutostartEntry decides beforehand whether an entry may be written at all. The functions
 * share no state.
 */
#include "AutostartEntry.h"

#include "TextCase.h"

namespace vistrel {

namespace {

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t';
}

// Characters that oblige the Desktop Entry rules to quote an argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that must be escaped with a backslash inside a quoted argument.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string trimmed(std::string_view s)
{
    while (!s.empty() && isBlankChar(s.front())) {
        s.remove_prefix(1);
    }
    // A trailing '\r' is trimmed as well, so a line ending in CRLF still matches "[Desktop Entry]"
    // and its keys; a leading '\r' is not trimmed.
    while (!s.empty() && (isBlankChar(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// The escapes of a key file's string values: \s \n \t \r \\.
std::string escapeKeyFileValue(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Only a leading space becomes \s. enabledExecValue trims the blanks after "=", so a
            // plain leading space would be lost, while inner spaces come back unchanged.
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeKeyFileValue(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that is the last character is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not a key-file escape: left for the Exec rules
            out += '\\';
            out += next;
        }
    }
    return out;
}

constexpr std::string_view kEnvProgram = "/usr/bin/env";

} // namespace

std::vector<std::string> commandFromExecArguments(std::vector<std::string> arguments)
{
    // This is the same test autostartEntryText uses to add env, so an entry written as
    // "/usr/bin/env VAR=x prog" keeps its env. For example, {"/usr/bin/env", "/opt/a%b/p"} becomes
    // {"/opt/a%b/p"}.
    if (arguments.size() >= 2 && arguments.front() == kEnvProgram && arguments[1].find('%') != std::string::npos &&
        arguments[1].find('=') == std::string::npos) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine,
                                          const std::function<bool(const std::string&)>& isProgram)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < commandLine.size() && isBlankChar(commandLine[i])) {
            ++i;
        }
    };
    skipBlanks();
    if (i < commandLine.size() && commandLine[i] == '"') {
        // The program: up to the quote that ends the word.
        std::size_t close = std::string_view::npos;
        for (std::size_t j = i + 1; j < commandLine.size(); ++j) {
            // Only a quote followed by a blank or the end can close the program. In "/opt/a" b/c"
            // /m the candidates are the quote after "a" and the quote after "c". The second is
            // taken only if isProgram accepts /opt/a" b/c.
            if (commandLine[j] != '"' || (j + 1 < commandLine.size() && !isBlankChar(commandLine[j + 1]))) {
                continue;
            }
            if (close == std::string_view::npos) {
                close = j;
            }
            if (isProgram && isProgram(std::string(commandLine.substr(i + 1, j - i - 1)))) {
                close = j;
                break;
            }
        }
        // With no closing quote, the rest of the line is the program and there are no further
        // arguments.
        if (close == std::string_view::npos) {
            arguments.emplace_back(commandLine.substr(i + 1));
            return arguments;
        }
        arguments.emplace_back(commandLine.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    for (;;) {
        skipBlanks();
        if (i >= commandLine.size()) {
            break;
        }
        std::string word;
        bool inQuotes = false;
        for (; i < commandLine.size(); ++i) {
            const char c = commandLine[i];
            // In the later words a double quote only switches grouping on or off and is dropped;
            // there is no escape. For example, a"b c"d gives the single word ab cd.
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (isBlankChar(c) && !inQuotes) {
                break;
            } else {
                word += c;
            }
        }
        arguments.push_back(std::move(word));
    }
    return arguments;
}

std::string joinCommandLine(const std::vector<std::string>& arguments)
{
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (i > 0) {
            out += ' ';
        }
        // The program is always quoted so that splitCommandLine reads it through its first-word
        // branch.
        const bool quote = i == 0 || a.empty() || a.find_first_of(" \t") != std::string::npos;
        out += quote ? "\"" + a + "\"" : a;
    }
    return out;
}

std::string execValueFromArguments(const std::vector<std::string>& arguments)
{
    std::string exec;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (i > 0) {
            exec += ' ';
        }
        // An empty argument is quoted so that it still counts as a word when read back.
        const bool quote = a.empty() || a.find_first_of(kReserved) != std::string::npos;
        if (quote) {
            exec += '"';
        }
        for (const char c : a) {
            if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) {
                exec += '\\';
            }
            exec += c;
            // "%" is doubled both inside and outside quotes. For example, a$b becomes "a\$b" and
            // 50% becomes 50%%.
            if (c == '%') {
                exec += '%';
            }
        }
        if (quote) {
            exec += '"';
        }
    }
    // The key-file escapes are applied last, so a backslash added by the Exec quoting is stored as
    // \\. argumentsFromExecValue undoes this layer first.
    return escapeKeyFileValue(exec);
}

std::optional<std::vector<std::string>> argumentsFromExecValue(std::string_view value)
{
    const std::string exec = unescapeKeyFileValue(value);
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < exec.size() && isBlankChar(exec[i])) {
            ++i;
        }
        if (i >= exec.size()) {
            break;
        }
        std::string word;
        bool wasQuoted = false;
        bool droppedFieldCode = false;
        if (exec[i] == '"') {
            wasQuoted = true;
            ++i;
            bool closed = false;
            for (; i < exec.size(); ++i) {
                const char c = exec[i];
                // Inside quotes a backslash escapes only " ` $ and \; before any other character
                // it is kept literally.
                if (c == '\\' && i + 1 < exec.size() && kEscapedInQuotes.find(exec[i + 1]) != std::string_view::npos) {
                    word += exec[++i];
                } else if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                    word += '%';
                    ++i;
                } else {
                    word += c;
                }
            }
            // A quoted word must end at its closing quote followed by a blank or the end. An
            // unclosed quote, or input such as "a"b, makes the whole value invalid.
            if (!closed || (i < exec.size() && !isBlankChar(exec[i]))) {
                return std::nullopt;
            }
        } else {
            for (; i < exec.size() && !isBlankChar(exec[i]); ++i) {
                const char c = exec[i];
                // Outside quotes, "%" with the next character forms a field code that is dropped.
                // A lone "%" at the very end is kept, because no character follows it.
                if (c == '%' && i + 1 < exec.size()) {
                    const char code = exec[++i];
                    if (code == '%') {
                        word += '%';
                    } else {
                        droppedFieldCode = true;
                    }
                } else {
                    word += c;
                }
            }
        }
        // An unquoted word becomes empty only when it held nothing but field codes, and such a
        // word is left out, while "" is kept. For example, prog %f gives {prog}, and prog a%fb
        // gives {prog, ab}.
        if (wasQuoted || !word.empty() || !droppedFieldCode) {
            arguments.push_back(std::move(word));
        }
    }
    // An Exec value with no words at all counts as not well formed.
    if (arguments.empty()) {
        return std::nullopt;
    }
    return arguments;
}

std::string autostartEntryText(std::string_view name, const std::vector<std::string>& arguments)
{
    std::vector<std::string> exec = arguments;
    // env would take a program path holding "=" for a variable to set; such a path keeps the
    // plain form.
    if (!exec.empty() && exec.front().find('%') != std::string::npos && exec.front().find('=') == std::string::npos) {
        // This test matches the one in commandFromExecArguments, which removes exactly this env
        // when the entry is read.
        exec.insert(exec.begin(), std::string(kEnvProgram));
    }
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n";
    text += "Name=" + escapeKeyFileValue(name) + "\n";
    text += "Exec=" + execValueFromArguments(exec) + "\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

std::optional<std::string> enabledExecValue(std::string_view entryText)
{
    std::optional<std::string> exec;
    bool inMainGroup = false;
    std::size_t start = 0;
    // The loop runs while start <= size, so a last line without a newline is still read. Then end
    // equals the size, and start becomes size + 1, which stops the loop.
    while (start <= entryText.size()) {
        std::size_t end = entryText.find('\n', start);
        if (end == std::string_view::npos) {
            end = entryText.size();
        }
        const std::string line = trimmed(entryText.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Each group header decides whether the keys after it count; only keys under [Desktop
        // Entry] are read.
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(std::string_view(line).substr(0, eq));
        const std::string value = trimmed(std::string_view(line).substr(eq + 1));
        // A hidden or disabled entry yields nothing even when an Exec key was already seen. When
        // several Exec keys appear, the last one wins.
        if (key == "Hidden" && value == "true") {
            return std::nullopt;
        }
        if (key == "X-GNOME-Autostart-enabled" && value == "false") {
            return std::nullopt;
        }
        if (key == "Exec") {
            exec = value;
        }
    }
    return exec;
}

namespace {

// U+FFFD encoded as UTF-8.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace

bool canWriteAutostartEntry(const std::vector<std::string>& arguments,
                            const std::function<bool(const std::string&)>& programExists)
{
    if (arguments.empty()) {
        return false;
    }
    for (const std::string& argument : arguments) {
        // Any argument that is not valid UTF-8 refuses the whole entry.
        if (!isValidUtf8(argument)) {
            return false;
        }
    }
    const std::string& program = arguments.front();
    // Only the program is checked for U+FFFD. Without a programExists function, such a program is
    // always refused.
    return program.find(kReplacementCharacter) == std::string::npos || (programExists && programExists(program));
}

} // namespace vistrel
