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

} // namespace vistrel
