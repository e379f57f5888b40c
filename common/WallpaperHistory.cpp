#include "WallpaperHistory.h"

#include "AtomicFile.h"
#include "FileReader.h"
#include "TextCase.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

namespace vistrel {

namespace {

constexpr std::string_view kHeader = "Vistrel history 1";
constexpr std::string_view kPlace = "at ";
// A line holds one wallpaper: a path of a few kilobytes at most, three times that escaped. A
// longer line is no wallpaper this program wrote, and is passed over alone.
constexpr std::size_t kLineLimit = 64u << 10;
// How much of a file is read at most: a history of a hundred paths is well under a megabyte, and a
// file grown beyond this by hand or by damage costs no more than this.
constexpr std::uintmax_t kReadLimit = 64u << 20;

// Paths are any bytes but NUL; a line break, a tab or a '%' in one is written as %XX, so that a
// line holds one wallpaper and a tab separates its fields.
void appendEscaped(std::string& out, std::string_view bytes)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
            return std::nullopt;
        }
        out += byte;
        i += 2;
    }
    return out;
}

} // namespace

WallpaperHistory WallpaperHistory::parse(std::string_view text)
{
    WallpaperHistory history;
    std::optional<std::size_t> place;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (std::exchange(first, false)) {
            if (line != kHeader) {
                return {};
            }
            continue;
        }
        if (line.starts_with(kPlace)) {
            std::size_t value = 0;
            const std::string_view digits = line.substr(kPlace.size());
            const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && ptr == digits.data() + digits.size()) {
                place = value;
            }
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        std::optional<std::string> position = unescaped(line.substr(0, tab));
        std::optional<std::string> path = unescaped(line.substr(tab + 1));
        if (!position || !path || path->empty()) {
            continue;
        }
        history.m_entries.push_back({std::move(*path), std::move(*position)});
    }
    // A file written by hand, or by a later version, may hold more: the newest are kept.
    const std::size_t count = history.m_entries.size();
    if (count > kLimit) {
        const std::size_t dropped = count - kLimit;
        history.m_entries.erase(history.m_entries.begin(), history.m_entries.begin() + std::ptrdiff_t(dropped));
        place = place && *place >= dropped ? std::optional(*place - dropped) : std::nullopt;
    }
    const std::size_t newest = history.m_entries.empty() ? 0 : history.m_entries.size() - 1;
    history.m_position = place && *place <= newest ? *place : newest;
    return history;
}

std::string WallpaperHistory::serialize() const
{
    std::string out(kHeader);
    out += '\n';
    out += kPlace;
    out += std::to_string(m_position);
    out += '\n';
    for (const ShownWallpaper& shown : m_entries) {
        appendEscaped(out, shown.position);
        out += '\t';
        appendEscaped(out, shown.path);
        out += '\n';
    }
    return out;
}

void WallpaperHistory::record(ShownWallpaper shown)
{
    if (shown.path.empty()) {
        return;
    }
    if (m_entries.empty() || m_entries.back() != shown) {
        m_entries.push_back(std::move(shown));
    }
    if (m_entries.size() > kLimit) {
        m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(m_entries.size() - kLimit));
    }
    m_position = m_entries.size() - 1;
}

std::optional<ShownWallpaper> WallpaperHistory::previous() const
{
    if (m_entries.empty() || m_position == 0) {
        return std::nullopt;
    }
    return m_entries[m_position - 1];
}

std::optional<ShownWallpaper> WallpaperHistory::following() const
{
    if (m_position + 1 >= m_entries.size()) {
        return std::nullopt;
    }
    return m_entries[m_position + 1];
}

void WallpaperHistory::stepBack()
{
    if (m_position > 0) {
        --m_position;
    }
}

void WallpaperHistory::stepForward()
{
    if (m_position + 1 < m_entries.size()) {
        ++m_position;
    }
}

void WallpaperHistory::standAt(std::size_t index)
{
    if (index < m_entries.size()) {
        m_position = index;
    }
}

std::filesystem::path historyFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / "History.txt";
}

std::string currentPathOfKey(const WallpaperHistory& history, std::string_view key)
{
    if (history.empty() || key.empty()) {
        return {};
    }
    const std::string& path = history.entries().at(history.position()).path;
    return lowerCaseKey(path) == key ? path : std::string();
}

WallpaperHistory loadHistory(const std::filesystem::path& file)
{
    // Read in pieces, and each line longer than a wallpaper's kept out as it goes by: one damaged
    // line must not cost the others.
    RegularFileReader in(file, std::numeric_limits<std::uintmax_t>::max());
    if (!in.ok()) {
        return {};
    }
    std::string kept;
    std::string line;
    bool overlong = false;
    const auto endLine = [&] {
        if (!overlong) {
            kept += line;
            kept += '\n';
        }
        line.clear();
        overlong = false;
    };
    std::string piece(64u << 10, '\0');
    for (std::uintmax_t read = 0; read < kReadLimit;) {
        const std::size_t got = in.read(piece.data(), piece.size());
        if (got == 0) {
            break;
        }
        read += got;
        for (std::size_t at = 0; at < got;) {
            const auto* end = static_cast<const char*>(std::memchr(piece.data() + at, '\n', got - at));
            const std::size_t stop = end ? static_cast<std::size_t>(end - piece.data()) : got;
            if (!overlong) {
                if (line.size() + (stop - at) > kLineLimit) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(piece, at, stop - at);
                }
            }
            if (!end) {
                break;
            }
            endLine();
            at = stop + 1;
        }
    }
    if (!line.empty()) {
        endLine();
    }
    return WallpaperHistory::parse(kept);
}

std::string saveHistory(const std::filesystem::path& file, const WallpaperHistory& history)
{
    // A lost history costs the user little: a crash of the program leaves the file whole, only a
    // power cut could lose the last change, and the write does not wait for the disk.
    return replaceFileAtomically(file, history.serialize(), Durability::Unsynced);
}

} // namespace vistrel
