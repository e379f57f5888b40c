/*
 * Decodes UTF-8 one well-formed sequence at a time, and builds a validity check, a cut at
 * character boundaries and a lower-casing on that decoder. ASCII bytes skip the decoder
 * everywhere. Lower-casing maps A-Z by hand and other code points through a Unicode case table
 * that is looked up once and cached; bytes that do not decode are copied unchanged.
 */
#include "TextCase.h"

#include <locale>
#include <stdexcept>

namespace vistrel {

namespace {

// The C.UTF-8 locale carries the full Unicode case table and, unlike the user's locale, does not
// change with the environment (a Turkish locale would map "I" to a dotless i). Systems without it
// still get A-Z lowered.
const std::ctype<wchar_t>* unicodeCaseTable()
{
    // The lambda runs once, on the first call, and a failed lookup stays cached as null and is
    // never retried.
    static const std::ctype<wchar_t>* const table = []() -> const std::ctype<wchar_t>* {
        try {
            // The locale is static because the facet reference that use_facet returns is valid
            // only while its locale lives.
            static const std::locale locale("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(locale);
        } catch (const std::runtime_error&) {
            // A std::locale built from an unknown name throws std::runtime_error.
            return nullptr;
        }
    }();
    return table;
}

// Decodes one well-formed UTF-8 sequence at `at`. Returns its length, or 0 for a byte that does
// not start one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and above only values
    // beyond U+10FFFF, so they are refused here. For example, lead E2 gives length 3, value 2 and
    // minimum 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    // The caller guarantees at < size, so this is the count of bytes left and cannot wrap.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        // For E2 82 AC: value 2 becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    // The minimum catches overlong forms, for example E0 80 80 decodes to 0, below 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t ignored;
        const std::size_t length = decodeOne(text, at, ignored);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string_view firstCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < utf8.size(); ++taken) {
        char32_t ignored;
        // A byte that decodes to nothing still advances one byte and counts as one character, so
        // the loop always moves forward.
        const std::size_t length = static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : decodeOne(utf8, at, ignored);
        at += length == 0 ? 1 : length;
    }
    // For "éx" (C3 A9 78) and a count of 1, at ends at 2 and the view holds both bytes of "é".
    return utf8.substr(0, at);
}

std::string lowerCaseKey(std::string_view utf8)
{
    const std::ctype<wchar_t>* table = unicodeCaseTable();
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char c = utf8[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            // ASCII is lowered here, not by the table, so A-Z lower even when the locale is
            // missing.
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeOne(utf8, at, codePoint);
        if (length == 0 || table == nullptr) {
            // Only the single bad byte is copied, so the next byte is tried again as the start of
            // a sequence.
            out.append(utf8.substr(at, length == 0 ? 1 : length));
            at += length == 0 ? 1 : length;
            continue;
        }
        // The facet returns the character unchanged when it has no lower-case form.
        const auto lowered = static_cast<char32_t>(table->tolower(static_cast<wchar_t>(codePoint)));
        // A mapped value outside Unicode's scalar range, such as a negative wchar_t widened to
        // char32_t, falls back to the original code point.
        const bool valid = lowered <= 0x10FFFF && !(lowered >= 0xD800 && lowered <= 0xDFFF);
        appendUtf8(out, valid ? lowered : codePoint);
        at += length;
    }
    return out;
}

} // namespace vistrel
