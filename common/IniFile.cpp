#include "IniFile.h"

#include "AtomicFile.h"
#include "FileReader.h"
#include "QuotedName.h"
#include "TextCase.h"

#include <chrono>
#include <mutex>
#include <system_error>

namespace vistrel {

namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

enum class LineKind
{
    Other, // blank, comment, or anything malformed: never matched, always kept as it is
    Section,
    Key,
};

struct Line
{
    std::size_t begin = 0;
    std::size_t contentEnd = 0; // before the line end, "\n" or "\r\n"
    std::size_t end = 0;        // after the line end
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
    bool blank = false;
};

Line lineAt(std::string_view text, std::size_t begin)
{
    Line line;
    line.begin = begin;
    const std::size_t newline = text.find('\n', begin);
    line.end = newline == std::string_view::npos ? text.size() : newline + 1;
    line.contentEnd = newline == std::string_view::npos ? text.size() : newline;
    if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r' && newline != std::string_view::npos) {
        --line.contentEnd;
    }

    std::string_view content = text.substr(begin, line.contentEnd - begin);
    if (begin == 0 && content.starts_with(kByteOrderMark)) {
        content.remove_prefix(kByteOrderMark.size());
    }
    const std::string_view body = trimmed(content);
    line.blank = body.empty();
    if (body.empty() || body.front() == ';') {
        return line;
    }
    if (body.front() == '[') {
        // A header without its closing bracket is no header: the lines after it stay in the
        // section before, as they were.
        const std::size_t close = body.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trimmed(body.substr(1, close - 1));
        }
        return line;
    }
    const std::size_t equals = body.find('=');
    if (equals != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = trimmed(body.substr(0, equals));
        line.value = trimmed(body.substr(equals + 1));
    }
    return line;
}

class NameMatcher
{
public:
    explicit NameMatcher(std::string_view name) : m_key(lowerCaseKey(trimmed(name))) {}
    bool matches(std::string_view other) const { return !m_key.empty() && lowerCaseKey(other) == m_key; }

private:
    std::string m_key;
};

// Sections are named after users, and Linux user names differ by letter case: "ROOT" is not "root".
class SectionMatcher
{
public:
    explicit SectionMatcher(std::string_view name) : m_name(trimmed(name)) {}
    bool matches(std::string_view other) const { return !m_name.empty() && other == m_name; }

private:
    std::string_view m_name;
};

// Where a key lives in the text: the first section of that name, and the first such key in it.
// Later sections and keys of the same name are shadowed by the first, for reading and writing.
struct Location
{
    bool sectionFound = false;
    Line key;
    bool keyFound = false;
    Line lastFilledLine; // the last non-blank line of the section, header included
};

Location locate(std::string_view text, std::string_view section, std::string_view key)
{
    const SectionMatcher sectionName(section);
    const NameMatcher keyName(key);
    Location where;
    bool inSection = false;
    for (std::size_t at = 0; at < text.size();) {
        const Line line = lineAt(text, at);
        at = line.end;
        if (line.kind == LineKind::Section) {
            if (inSection) {
                break;
            }
            inSection = sectionName.matches(line.name);
            if (inSection) {
                where.sectionFound = true;
                where.lastFilledLine = line;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!line.blank) {
            where.lastFilledLine = line;
        }
        if (line.kind == LineKind::Key && keyName.matches(line.name)) {
            where.key = line;
            where.keyFound = true;
            break;
        }
    }
    return where;
}

std::string_view withoutSurroundingQuotes(std::string_view value)
{
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string clipped(std::string_view value)
{
    return std::string(firstCharacters(value, IniFile::kMaxValueChars));
}

} // namespace

bool iniAccepts(std::string_view section, std::string_view key, std::string_view value)
{
    const auto hasLineBreak = [](std::string_view text) { return text.find_first_of("\r\n") != text.npos; };
    const std::string_view keyName = trimmed(key);
    return !trimmed(section).empty() && !keyName.empty() && !hasLineBreak(section) && !hasLineBreak(key) &&
           !hasLineBreak(value) && key.find('=') == key.npos && keyName.front() != '[' && keyName.front() != ';';
}

std::string iniLookup(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view defaultValue)
{
    const Location where = locate(text, section, key);
    if (!where.keyFound) {
        return clipped(defaultValue);
    }
    return clipped(withoutSurroundingQuotes(where.key.value));
}

std::string iniUpdate(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    if (!iniAccepts(section, key, value)) {
        return std::string(text);
    }
    std::string keyLine = std::string(trimmed(key)) + "=" + std::string(value);
    const Location where = locate(text, section, key);

    std::string result;
    result.reserve(text.size() + keyLine.size() + section.size() + 8);
    if (where.keyFound) {
        // Only the line's content changes; it keeps its own line end.
        result.append(text.substr(0, where.key.begin));
        result.append(keyLine);
        result.append(text.substr(where.key.contentEnd));
        return result;
    }
    if (where.sectionFound) {
        const Line& after = where.lastFilledLine;
        result.append(text.substr(0, after.end));
        if (after.end == after.contentEnd) { // the file's last line, without a line end
            result.append(kLineEnd);
        }
        result.append(keyLine);
        result.append(kLineEnd);
        result.append(text.substr(after.end));
        return result;
    }
    result.append(text);
    if (!text.empty() && text.back() != '\n') {
        result.append(kLineEnd);
    }
    result.append("[");
    result.append(trimmed(section));
    result.append("]");
    result.append(kLineEnd);
    result.append(keyLine);
    result.append(kLineEnd);
    return result;
}

struct IniFile::Cache
{
    std::mutex mutex;
    std::optional<FileStamp> stamp; // of the file whose text is kept; nothing while none is
    std::string text;
};

IniFile::IniFile(std::filesystem::path file, FileMutex* mutex)
    : m_file(std::move(file)), m_mutex(mutex), m_cache(std::make_shared<Cache>())
{}

std::string IniFile::read(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    // The start-up reads a dozen keys, each apply and minimizing a few more: the file is read again
    // only when another version of it stands under its name, which one stat tells.
    const std::lock_guard<std::mutex> guard(m_cache->mutex);
    const std::optional<FileStamp> now = fileStampOf(m_file);
    if (!now) {
        m_cache->stamp.reset();
        return clipped(defaultValue);
    }
    if (m_cache->stamp != now) {
        m_cache->stamp.reset();
        RegularFileReader in(m_file, filelimits::kSettings);
        std::optional<std::string> text = in.readAll();
        if (!text) {
            return clipped(defaultValue);
        }
        // A file changed again within the clock tick of its last change keeps its stamp: a text
        // read that soon after a change is used once and not kept.
        const auto modified = std::chrono::seconds(in.stamp().modifiedSeconds);
        const auto clock =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        if (clock - modified < std::chrono::seconds(2)) {
            return iniLookup(*text, section, key, defaultValue);
        }
        m_cache->text = std::move(*text);
        m_cache->stamp = in.stamp();
    }
    return iniLookup(m_cache->text, section, key, defaultValue);
}

WriteResult IniFile::write(std::string_view section, std::string_view key, std::string_view value,
                           Durability durability)
{
    const std::string name = quotedName(m_file.string());
    if (!iniAccepts(section, key, value)) {
        return {"A line break or a misplaced \"=\" cannot be written to " + name + "."};
    }
    std::unique_lock<FileMutex> guard;
    if (m_mutex) {
        if (!m_mutex->tryLockFor(kFileLockPatience)) {
            return {name + " is locked by another program, which has held it for more than " +
                    std::to_string(kFileLockPatience.count() / 1000) + " seconds."};
        }
        guard = std::unique_lock<FileMutex>(*m_mutex, std::adopt_lock);
        removeStaleTemporaries(m_file);
    }

    // A file that exists but cannot be read must not be replaced by one holding only this key.
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_file, ec);
    if (ec) {
        return {"Cannot read " + name + ": " + ec.message() + "."};
    }
    std::string old;
    if (exists) {
        RegularFileReader in(m_file, filelimits::kSettings);
        std::optional<std::string> text = in.ok() ? in.readAll() : std::nullopt;
        if (!text) {
            return {unreadableReason(m_file, filelimits::kSettings)};
        }
        old = std::move(*text);
    }
    const std::string updated = iniUpdate(old, section, key, value);
    if (exists && updated == old) {
        return {};
    }
    return {replaceFileAtomically(m_file, updated, durability)};
}

} // namespace vistrel
