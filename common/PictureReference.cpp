#include "common/PictureReference.h"
#include "common/TextCase.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace vistrel {

namespace {

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), toLowerAscii);
    return lower;
}

// The URL parser ignores surrounding blanks and controls and every tab or line break inside, and
// reads a backslash as a slash in file URLs.
std::string cleanReference(std::string_view reference)
{
    auto isControlOrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reference.empty() && isControlOrSpace(reference.front())) {
        reference.remove_prefix(1);
    }
    while (!reference.empty() && isControlOrSpace(reference.back())) {
        reference.remove_suffix(1);
    }
    std::string cleaned;
    for (char c : reference) {
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        cleaned += c == '\\' ? '/' : c;
    }
    return cleaned;
}

// The scheme of an absolute URL (`file`, `http` ...), or empty for a relative reference.
std::string_view schemeOf(std::string_view reference)
{
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference.front()))) {
        return {};
    }
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == ':') {
            return i == 0 ? std::string_view{} : reference.substr(0, i);
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

// A file path written as the path of a file URL: the characters that a URL would read as something
// else are escaped, so that only the reference's own escapes are decoded later.
std::string fileUrlPath(const std::filesystem::path& file)
{
    std::string path = file.string();
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    std::string escaped;
    for (char c : path) {
        switch (c) {
        case '%':
            escaped += "%25";
            break;
        case '#':
            escaped += "%23";
            break;
        case '?':
            escaped += "%3F";
            break;
        case '\\':
            escaped += "%5C";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool isDotSegment(std::string_view segment)
{
    return segment == "." || lowerAscii(segment) == "%2e";
}

bool isDoubleDotSegment(std::string_view segment)
{
    const std::string lower = lowerAscii(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::string removeDotSegments(std::string_view path)
{
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    std::size_t start = 1; // past the leading slash
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        if (isDoubleDotSegment(segment)) {
            if (!kept.empty()) {
                kept.pop_back();
            }
            trailingSlash = last;
        } else if (isDotSegment(segment)) {
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
        start = end + 1;
    }
    std::string result;
    for (std::string_view segment : kept) {
        result += '/';
        result += segment;
    }
    if (trailingSlash || result.empty()) {
        result += '/';
    }
    return result;
}

} // namespace

std::optional<std::filesystem::path> resolvePictureReference(const std::filesystem::path& pageFile,
                                                             std::string_view reference)
{
    std::string rest = cleanReference(reference);
    if (rest.empty()) {
        return std::nullopt;
    }
    const std::string_view scheme = schemeOf(rest);
    if (!scheme.empty()) {
        if (lowerAscii(scheme) != "file") {
            return std::nullopt;
        }
        rest.erase(0, scheme.size() + 1);
    }

    std::string path;
    if (rest.starts_with("//")) {
        const std::size_t hostEnd = std::min(rest.find_first_of("/?#", 2), rest.size());
        const std::string host = lowerAscii(std::string_view(rest).substr(2, hostEnd - 2));
        if (!host.empty() && host != "localhost") {
            return std::nullopt;
        }
        rest.erase(0, hostEnd);
    }
    rest.erase(std::min(rest.find_first_of("?#"), rest.size()));
    if (rest.starts_with("/")) {
        path = rest;
    } else if (rest.empty()) {
        // Only a query or a fragment: the page itself.
        path = fileUrlPath(pageFile);
    } else {
        const std::string page = fileUrlPath(pageFile);
        path = page.substr(0, page.rfind('/') + 1) + rest;
    }
    path = removeDotSegments(path);

    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hexDigitValue(path[i + 1]) >= 0 &&
            hexDigitValue(path[i + 2]) >= 0) {
            const char byte = static_cast<char>(hexDigitValue(path[i + 1]) * 16 + hexDigitValue(path[i + 2]));
            // An escaped slash would split a name into folders, and a NUL byte would cut the
            // path short: a browser refuses both.
            if (byte == '/' || byte == '\0') {
                return std::nullopt;
            }
            decoded += byte;
            i += 2;
        } else if (path[i] == '/' && !decoded.empty() && decoded.back() == '/') {
            continue;
        } else {
            decoded += path[i];
        }
    }
    return std::filesystem::path(decoded);
}

} // namespace vistrel
