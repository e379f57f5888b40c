// Settings parser on arbitrary text. The input is "section\nkey\nvalue\n" followed by the file's
// text. A lookup must not crash and returns at most 254 whole characters; a write must read back
// as written and must not change what other keys read.
#include "common/IniFile.h"
#include "common/TextCase.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view takeLine(std::string_view& input)
{
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

bool readsBackUnchanged(std::string_view value)
{
    constexpr std::string_view kBlanks = " \t\r";
    if (value.empty()) {
        return true;
    }
    if (kBlanks.find(value.front()) != kBlanks.npos || kBlanks.find(value.back()) != kBlanks.npos) {
        return false;
    }
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
    return !quoted;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view section = takeLine(input);
    const std::string_view key = takeLine(input);
    const std::string_view value = takeLine(input);
    const std::string_view text = input;
    constexpr std::string_view kMissing = "\x01missing";

    const std::string before = vistrel::iniLookup(text, section, key, kMissing);
    check(vistrel::firstCharacters(before, vistrel::IniFile::kMaxValueChars) == before);

    const std::string updated = vistrel::iniUpdate(text, section, key, value);
    if (!vistrel::iniAccepts(section, key, value)) {
        check(updated == text);
        return 0;
    }
    const std::string after = vistrel::iniLookup(updated, section, key, kMissing);
    if (readsBackUnchanged(value)) {
        check(after == vistrel::firstCharacters(value, vistrel::IniFile::kMaxValueChars));
    }

    // Names that differ from the written ones read as they did before the write.
    const std::string otherKey = std::string(key) + "x";
    const std::string otherSection = std::string(section) + "x";
    check(vistrel::iniLookup(updated, section, otherKey, kMissing) ==
          vistrel::iniLookup(text, section, otherKey, kMissing));
    check(vistrel::iniLookup(updated, otherSection, key, kMissing) ==
          vistrel::iniLookup(text, otherSection, key, kMissing));
    return 0;
}
