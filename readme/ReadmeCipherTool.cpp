// Build tool: enciphers the read-me text into the file that the read-me viewer ships with.
// Usage: readme_cipher <clear text> <enciphered file>
// Fails, leaving no enciphered file behind, when the text does not have the expected length or
// holds a character that the cipher cannot carry, so text and file never disagree.

#include "common/ReadmeCipher.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

int fail(const std::filesystem::path& output, const std::string& reason)
{
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    std::filesystem::remove(std::filesystem::path(output) += ".tmp", ignored);
    std::cerr << "readme_cipher: " << reason << '\n';
    return 1;
}

// "line L, column C" of a byte offset, for messages that point into the text.
std::string where(const std::string& text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: readme_cipher <clear text> <enciphered file>\n";
        return 2;
    }
    const std::filesystem::path input = argv[1];
    const std::filesystem::path output = argv[2];

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        return fail(output, "cannot read " + input.string());
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!vistrel::readme::canEncipher(text[i])) {
            return fail(output, input.string() + ": " + where(text, i) + ": character code " +
                                    std::to_string(static_cast<unsigned char>(text[i])) +
                                    " cannot be enciphered (plain ASCII with line feeds only)");
        }
    }
    if (text.size() != vistrel::readme::kEncipheredLength) {
        return fail(output, input.string() + " holds " + std::to_string(text.size()) +
                                " characters; the viewer expects " +
                                std::to_string(vistrel::readme::kEncipheredLength) +
                                " (shorten it, or pad it at the end with blanks)");
    }

    const auto fileText = vistrel::readme::encipher(text);
    if (!fileText) {
        return fail(output, "cannot encipher " + input.string());
    }

    std::error_code error;
    std::filesystem::create_directories(output.parent_path(), error);
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(fileText->data(), static_cast<std::streamsize>(fileText->size()));
        out.close();
        if (!out) {
            return fail(output, "cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, output, error);
    if (error) {
        return fail(output, "cannot replace " + output.string() + ": " + error.message());
    }
    return 0;
}
