#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel::readme {

// The shipped read-me file holds exactly this many characters, one byte each.
inline constexpr std::size_t kEncipheredLength = 5095;

// The substitution table, built afresh on every call; it is stored nowhere. A file character
// stands for the character just before its first occurrence in the table.
std::string substitutionTable();

// True when `clear` has a cipher character, i.e. it occurs in the table and is not its last character.
bool canEncipher(char clear);

// The file text for `clearText`, or nothing when a character of it cannot be enciphered.
std::optional<std::string> encipher(std::string_view clearText);

// The clear text of `fileText`, or nothing when a character of it does not occur in the table or
// first occurs as the table's first character (it has no predecessor to stand for).
std::optional<std::string> decipher(std::string_view fileText);

// Both integrity tests: the read-me text of a whole file, or nothing when the file is not exactly
// kEncipheredLength characters long or cannot be deciphered.
std::optional<std::string> readmeFromFileText(std::string_view fileText);

// Reads the enciphered file and deciphers it; nothing when it is missing, unreadable, not a
// regular file, of the wrong length or damaged. A longer file, a FIFO or a device is refused
// without being read.
std::optional<std::string> readReadmeFile(const std::filesystem::path& file);

} // namespace vistrel::readme
