#include "ReadmeCipher.h"

#include "FileReader.h"

#include <array>

namespace vistrel::readme {

namespace {

// The table walks an alphabet of 97 symbols (line feed, the 95 printable characters, DEL) with a
// stride of 41; 97 is prime, so every symbol comes exactly once. The start is chosen so that DEL,
// which never appears in a read-me, is last: every other symbol then has a successor and can
// be enciphered.
constexpr int kAlphabetSize = 97;
constexpr int kStride = 41;
constexpr int kStart = kStride - 1;

char symbol(int index)
{
    return index == 0 ? '\n' : static_cast<char>(31 + index);
}

std::string buildTable()
{
    std::string table;
    table.reserve(kAlphabetSize);
    for (int step = 0; step < kAlphabetSize; ++step) {
        table.push_back(symbol((kStart + step * kStride) % kAlphabetSize));
    }
    return table;
}

} // namespace

std::string substitutionTable()
{
    return buildTable();
}

bool canEncipher(char clear)
{
    const std::string table = buildTable();
    const std::size_t position = table.find(clear);
    return position != std::string::npos && position + 1 < table.size();
}

std::optional<std::string> encipher(std::string_view clearText)
{
    const std::string table = buildTable();
    // The cipher of a character is the table entry after its first occurrence; that entry must
    // itself occur there for the first time, or deciphering would find an earlier predecessor.
    std::array<int, 256> cipherOf{};
    cipherOf.fill(-1);
    for (std::size_t p = 1; p < table.size(); ++p) {
        if (table.find(table[p]) != p) {
            continue;
        }
        auto& entry = cipherOf[static_cast<unsigned char>(table[p - 1])];
        if (entry < 0) {
            entry = static_cast<unsigned char>(table[p]);
        }
    }
    std::string fileText;
    fileText.reserve(clearText.size());
    for (const char c : clearText) {
        const int cipher = cipherOf[static_cast<unsigned char>(c)];
        if (cipher < 0) {
            return std::nullopt;
        }
        fileText.push_back(static_cast<char>(cipher));
    }
    return fileText;
}

std::optional<std::string> decipher(std::string_view fileText)
{
    const std::string table = buildTable();
    std::string clearText;
    clearText.reserve(fileText.size());
    for (const char c : fileText) {
        const std::size_t position = table.find(c);
        if (position == std::string::npos || position == 0) {
            return std::nullopt;
        }
        clearText.push_back(table[position - 1]);
    }
    return clearText;
}

std::optional<std::string> readmeFromFileText(std::string_view fileText)
{
    if (fileText.size() != kEncipheredLength) {
        return std::nullopt;
    }
    return decipher(fileText);
}

std::optional<std::string> readReadmeFile(const std::filesystem::path& file)
{
    // A file of another length fails the integrity test anyway: it is not read at all.
    const std::optional<std::string> fileText = readWholeFile(file, kEncipheredLength);
    if (!fileText) {
        return std::nullopt;
    }
    return readmeFromFileText(*fileText);
}

} // namespace vistrel::readme
