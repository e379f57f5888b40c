#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vistrel {

// Lower-cases UTF-8 text letter by letter, Unicode-aware (É → é, not only A–Z); bytes that are
// not valid UTF-8 pass through unchanged. Library keys and the stored current wallpaper use it.
std::string lowerCaseKey(std::string_view utf8);

// Whether `text` is well-formed UTF-8 throughout: no stray continuation byte, overlong form,
// surrogate, code point beyond U+10FFFF, or sequence cut short at the end.
bool isValidUtf8(std::string_view text);

// The first `count` characters of UTF-8 text, never ending inside a character. A byte that is not
// part of valid UTF-8 counts as one character.
std::string_view firstCharacters(std::string_view utf8, std::size_t count);

// The value of one hexadecimal digit, in either letter case, or -1 for any other byte: the %XX
// escapes of the history, the per-monitor settings and file URLs read with it.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace vistrel
