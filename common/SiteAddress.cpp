/*
 * Turns text typed for a web site into an http or https address, or nothing. It trims spaces,
 * refuses control characters and a leading hyphen, takes an optional scheme in any letter case,
 * checks the host and optional port, then percent-encodes the path, query and fragment. Text
 * without a scheme gets http.
 */
#include "SiteAddress.h"

#include <algorithm>
#include <cstddef>

namespace vistrel {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

// A DNS name or a dotted IPv4 address: labels of letters, digits and inner hyphens, separated by
// single dots, with an optional final dot.
bool isHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253) {
        return false;
    }
    // One final dot goes before splitting; "a.." still fails on its empty label.
    if (host.back() == '.') {
        host.remove_suffix(1);
    }
    std::size_t labelStart = 0;
    // The loop runs past the last label, whose end is the text's end, and stops when labelStart
    // passes it.
    while (labelStart <= host.size()) {
        std::size_t labelEnd = host.find('.', labelStart);
        if (labelEnd == std::string_view::npos) {
            labelEnd = host.size();
        }
        const std::string_view label = host.substr(labelStart, labelEnd - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '-'; })) {
            return false;
        }
        labelStart = labelEnd + 1;
    }
    return true;
}

bool isPort(std::string_view port)
{
    // At most five digits, so stoi cannot overflow; "0" and "65536" fail, "080" passes as 80.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit)) {
        return false;
    }
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

// "host" or "host:port".
bool isAuthority(std::string_view authority)
{
    const std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos) {
        return isHostName(authority);
    }
    // The first colon splits host from port; "host:" fails on its empty port.
    return isHostName(authority.substr(0, colon)) && isPort(authority.substr(colon + 1));
}

// Characters that stand in an address as they are: unreserved and reserved characters of URIs.
bool keepsInPath(char c)
{
    return isAsciiLetter(c) || isDigit(c) ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

std::string encodePath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // An existing %XX stays, so encoded text is not encoded twice; a lone "%" becomes %25.
        const bool escape = c == '%' && i + 2 < path.size() && isHexDigit(path[i + 1]) && isHexDigit(path[i + 2]);
        if (keepsInPath(c) || escape) {
            encoded.push_back(c);
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        encoded.push_back('%');
        // Each byte becomes two upper-case hex digits: a space gives %20.
        encoded.push_back(kHex[u >> 4]);
        encoded.push_back(kHex[u & 0x0f]);
    }
    return encoded;
}

} // namespace

std::optional<std::string> siteAddress(std::string_view siteText)
{
    while (!siteText.empty() && siteText.front() == ' ') {
        siteText.remove_prefix(1);
    }
    while (!siteText.empty() && siteText.back() == ' ') {
        siteText.remove_suffix(1);
    }
    if (siteText.empty() || siteText.front() == '-') {
        return std::nullopt;
    }
    if (std::any_of(siteText.begin(), siteText.end(), isControl)) {
        return std::nullopt;
    }

    std::string scheme = "http";
    for (const std::string_view known : {std::string_view("http://"), std::string_view("https://")}) {
        if (startsWithNoCase(siteText, known)) {
            scheme = known.substr(0, known.size() - 3);
            siteText.remove_prefix(known.size());
            break;
        }
    }

    const std::size_t authorityEnd = siteText.find_first_of("/?#");
    const std::string_view authority = siteText.substr(0, authorityEnd);
    if (!isAuthority(authority)) {
        return std::nullopt;
    }
    std::string address = scheme + "://";
    address += authority;
    if (authorityEnd != std::string_view::npos) {
        address += encodePath(siteText.substr(authorityEnd));
    }
    return address;
}

} // namespace vistrel
