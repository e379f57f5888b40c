/*
 * Parses a registry export into a header line, a preamble of lines before the first key, and
 * sections that each hold entries. Each entry keeps its own lines as read, so text() writes
 * unchanged entries back word for word, and only value lines get a name. Lookups go through
 * sectionsOf, which gathers every section of a path because a key may appear more than once.
 * stringValue lets the last match win, and setStringValue rewrites every match or appends to the
 * first section, after addKey has made sure one exists.
 */
#include "RegFile.h"

#include <algorithm>
#include <utility>

namespace vistrel {

namespace {

char foldAscii(char c)
{
    // Only ASCII A-Z are folded; every other byte, non-ASCII included, must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

std::vector<std::string> splitLines(std::string_view text)
{
    // Splits on LF and drops one CR before it; "a\n\nb" gives "a", "", "b", a final LF adds no
    // empty line, and empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view trimmedRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool isBlank(std::string_view s)
{
    return trimmedRight(s).empty();
}

// Reads a quoted string starting at text[pos] == '"'; on success pos is just past the closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size() || text[pos] != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 >= text.size()) {
                return std::nullopt;
            }
            out += text[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::string quoted(std::string_view s)
{
    // Escapes exactly the two characters readQuoted unescapes, so readQuoted(quoted(s)) gives back
    // s.
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

struct ParsedValue
{
    std::string name;
    std::optional<std::string> stringData;
    bool continues = false; // a value of another type whose data goes on in the next line
};

std::optional<ParsedValue> parseValueLine(std::string_view line)
{
    ParsedValue value;
    std::size_t pos = 0;
    // "@" stands for the default value and leaves the name empty; no blanks are allowed before
    // "=", so a line such as "; note" or "\"x\" = 1" is no value.
    if (line.starts_with('@')) {
        pos = 1;
    } else {
        auto name = readQuoted(line, pos);
        if (!name) {
            return std::nullopt;
        }
        value.name = std::move(*name);
    }
    if (pos >= line.size() || line[pos] != '=') {
        return std::nullopt;
    }
    ++pos;
    if (pos < line.size() && line[pos] == '"') {
        auto data = readQuoted(line, pos);
        // Anything but blanks after the closing quote makes the line no value; the entry is then
        // kept without a name.
        if (!data || !isBlank(line.substr(pos))) {
            return std::nullopt;
        }
        value.stringData = std::move(*data);
    } else {
        // Any other type keeps its name but no data; e.g. "\"x\"=hex:01,\\" continues into the
        // next line.
        value.continues = trimmedRight(line).ends_with('\\');
    }
    return value;
}

} // namespace

RegFile RegFile::parse(std::string_view text)
{
    RegFile file;
    std::vector<std::string> lines = splitLines(text);
    std::size_t i = 0;
    while (i < lines.size() && isBlank(lines[i])) {
        ++i;
    }
    const auto isHeader = [](std::string_view line) {
        return line.starts_with("REGEDIT") || line.starts_with("Windows Registry Editor");
    };
    // A text without a recognised header still gets kHeader, so text() always writes one.
    if (i < lines.size() && isHeader(trimmedRight(lines[i]))) {
        file.m_header = std::string(trimmedRight(lines[i]));
        ++i;
    } else {
        file.m_header = std::string(kHeader);
    }

    Section* section = nullptr;
    bool continuing = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::vector<Entry>* entries = section ? &section->entries : nullptr;
        // Continuation lines, blank ones too, join the last entry, so a multi-line value is kept,
        // replaced or removed as one.
        if (continuing && entries && !entries->empty()) {
            entries->back().lines.push_back(line);
            continuing = trimmedRight(line).ends_with('\\');
            continue;
        }
        continuing = false;
        // Other blank lines are dropped; text() writes one blank line after each section instead.
        if (isBlank(line)) {
            continue;
        }
        const std::string_view trimmed = trimmedRight(line);
        if (trimmed.starts_with('[') && trimmed.ends_with(']') && trimmed.size() >= 2) {
            file.m_sections.push_back({std::string(trimmed.substr(1, trimmed.size() - 2)), line, {}});
            // The pointer is taken after push_back, because growing m_sections may move every
            // section.
            section = &file.m_sections.back();
            continue;
        }
        if (!section) {
            // Lines before the first key are neither values nor keys and are only carried through.
            file.m_preamble.push_back(line);
            continue;
        }
        Entry entry;
        entry.lines.push_back(line);
        if (auto value = parseValueLine(line)) {
            entry.name = std::move(value->name);
            entry.stringData = std::move(value->stringData);
            continuing = value->continues;
        }
        section->entries.push_back(std::move(entry));
    }
    return file;
}

std::string RegFile::text() const
{
    // Lines were stored without CR; each gets CRLF here.
    std::string out = m_header + "\r\n\r\n";
    for (const std::string& line : m_preamble) {
        out += line + "\r\n";
    }
    if (!m_preamble.empty()) {
        out += "\r\n";
    }
    for (const Section& section : m_sections) {
        out += section.headerLine + "\r\n";
        for (const Entry& entry : section.entries) {
            for (const std::string& line : entry.lines) {
                out += line + "\r\n";
            }
        }
        out += "\r\n";
    }
    return out;
}

std::vector<RegFile::Section*> RegFile::sectionsOf(std::string_view keyPath)
{
    // The pointers last only until the next push into m_sections, as addKey does.
    std::vector<Section*> found;
    for (Section& section : m_sections) {
        if (sameName(section.path, keyPath)) {
            found.push_back(&section);
        }
    }
    return found;
}

std::vector<const RegFile::Section*> RegFile::sectionsOf(std::string_view keyPath) const
{
    std::vector<const Section*> found;
    for (const Section& section : m_sections) {
        if (sameName(section.path, keyPath)) {
            found.push_back(&section);
        }
    }
    return found;
}

bool RegFile::hasKey(std::string_view keyPath) const
{
    // Below means the key path followed by a backslash: for "A\\B", a section "a\\b\\c" counts,
    // "a\\bc" does not.
    return std::any_of(m_sections.begin(), m_sections.end(), [&](const Section& section) {
        const std::string_view path = section.path;
        return sameName(path, keyPath) || (path.size() > keyPath.size() && path[keyPath.size()] == '\\' &&
                                           sameName(path.substr(0, keyPath.size()), keyPath));
    });
}

void RegFile::addKey(std::string_view keyPath)
{
    // Matching ignores case, so "a\\b" adds nothing when "[A\\B]" exists; a new header keeps
    // keyPath as given.
    if (sectionsOf(keyPath).empty()) {
        // Appended rather than `"[" + std::string(...)`, which GCC 12 at -O3 takes for an
        // overlapping copy (-Wrestrict).
        std::string header(1, '[');
        header.append(keyPath).push_back(']');
        m_sections.push_back({std::string(keyPath), std::move(header), {}});
    }
}

std::optional<std::string> RegFile::stringValue(std::string_view keyPath, std::string_view name) const
{
    // Should a key or value appear twice, the later one wins, as when the file is imported.
    std::optional<std::string> result;
    for (const Section* section : sectionsOf(keyPath)) {
        for (const Entry& entry : section->entries) {
            if (entry.name && sameName(*entry.name, name)) {
                // A later value of that name which is not a string makes the result nothing again.
                result = entry.stringData;
            }
        }
    }
    return result;
}

bool RegFile::canHoldString(std::string_view data)
{
    // Quotes and backslashes need no refusal, since quoted escapes them.
    return data.find_first_of("\r\n") == std::string_view::npos;
}

void RegFile::setStringValue(std::string_view keyPath, std::string_view name, std::string_view data)
{
    Entry entry;
    entry.name = std::string(name);
    entry.stringData = std::string(data);
    // E.g. name a"b and data C:\x give "a\"b"="C:\\x".
    entry.lines.push_back((name.empty() ? std::string("@") : quoted(name)) + "=" + quoted(data));

    // addKey comes first, so the pointers sectionsOf returns below are not left stale by its
    // push_back.
    addKey(keyPath);
    bool replaced = false;
    for (Section* section : sectionsOf(keyPath)) {
        for (Entry& existing : section->entries) {
            if (existing.name && sameName(*existing.name, name)) {
                // Every match in every section is replaced, including a value of another type,
                // whose continuation lines go with it.
                existing = entry;
                replaced = true;
            }
        }
    }
    if (!replaced) {
        // front() has a section here because addKey has just made sure one exists.
        sectionsOf(keyPath).front()->entries.push_back(std::move(entry));
    }
}

bool RegFile::removeValue(std::string_view keyPath, std::string_view name)
{
    bool removed = false;
    for (Section* section : sectionsOf(keyPath)) {
        auto& entries = section->entries;
        const auto old = entries.size();
        // Every entry of that name goes, in every section with this path.
        std::erase_if(entries, [&](const Entry& e) { return e.name && sameName(*e.name, name); });
        removed = removed || entries.size() != old;
    }
    return removed;
}

} // namespace vistrel
