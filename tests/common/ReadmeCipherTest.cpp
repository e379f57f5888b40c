/*
 * Checks the read-me substitution cipher. Single characters map to neighbours in the substitution
 * table, and a full-length text round-trips. Characters other than line feed and printable ASCII
 * are refused, and damaged or wrongly sized enciphered text is rejected. Test texts come from
 * clearTextOfLength, which cycles through readmeAlphabet so that every allowed character appears,
 * and each is enciphered with readme::encipher before being read back. The hostile-file suite
 * plants each kind of awkward file, reads it under a deadline and compares the file's state before
 * and after, to show that reading alone leaves it as it was.
 */
#include "common/ReadmeCipher.h"

#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

using namespace vistrel;

namespace {

// Every character a read-me may hold: line feeds and printable ASCII.
std::string readmeAlphabet()
{
    // Line feed first, then codes 32 through 126; 127 is left out, so the alphabet holds 96
    // characters.
    std::string alphabet = "\n";
    for (int c = 32; c < 127; ++c) {
        alphabet.push_back(static_cast<char>(c));
    }
    return alphabet;
}

// A text of the shipped length that uses the whole alphabet.
std::string clearTextOfLength(std::size_t length)
{
    const std::string alphabet = readmeAlphabet();
    std::string text;
    while (text.size() < length) {
        // Indexing by the current size cycles through the alphabet: with 96 characters, position
        // 96 wraps back to the line feed, so any length of 96 or more contains every character.
        text.push_back(alphabet[text.size() % alphabet.size()]);
    }
    return text;
}

// Makes a fresh, uniquely named directory under the system temporary folder, and removes it with
// everything in it when destroyed.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // data() on a non-const string gives one.
        std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-cipher-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    // Binary mode keeps each line feed as a single byte, so the file size equals the length of the
    // string written.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Enciphers each character alone and finds the first place its cipher character occurs in the
// table; the clear character must sit immediately before that place.
TEST(ReadmeCipher, eachCipherCharacterFirstOccursRightAfterItsClearCharacter)
{
    const std::string table = readme::substitutionTable();
    for (const char clear : readmeAlphabet()) {
        const auto cipher = readme::encipher(std::string(1, clear));
        ASSERT_TRUE(cipher) << int(clear);
        ASSERT_EQ(cipher->size(), 1u);
        const std::size_t first = table.find((*cipher)[0]);
        ASSERT_NE(first, std::string::npos);
        EXPECT_GE(first, 1u);
        EXPECT_EQ(table[first - 1], clear) << int(clear);
    }
}

// Uses exactly kEncipheredLength characters, the one size the damaged-file cases show
// readmeFromFileText accepts, and checks that the cipher keeps the length and really changes the
// text.
TEST(ReadmeCipher, roundTripsEveryReadmeCharacter)
{
    const std::string text = clearTextOfLength(readme::kEncipheredLength);
    const auto fileText = readme::encipher(text);
    ASSERT_TRUE(fileText);
    EXPECT_EQ(fileText->size(), text.size());
    EXPECT_NE(*fileText, text);
    EXPECT_EQ(readme::readmeFromFileText(*fileText), text);
}

TEST(ReadmeCipher, refusesToEncipherCharactersWithoutCipher)
{
    // Tab, carriage return, NUL, DEL and two high bytes all lie outside readmeAlphabet; one such
    // character after otherwise valid text is enough to make encipher fail.
    for (const char c : {'\t', '\r', '\0', '\x7f', '\x80', '\xff'}) {
        // Casting through unsigned char prints high bytes as 128 to 255 instead of negative
        // numbers.
        EXPECT_FALSE(readme::canEncipher(c)) << int(static_cast<unsigned char>(c));
        EXPECT_FALSE(readme::encipher(std::string("abc") + c)) << int(static_cast<unsigned char>(c));
    }
    EXPECT_TRUE(readme::canEncipher('a'));
}

// One way of spoiling an enciphered file: the clear length to encipher, and optionally one byte to
// overwrite afterwards.
struct DamagedFile
{
    const char* name;
    std::size_t length;
    int position;    // where `replacement` goes, or -1
    int replacement; // a byte, or -1 for the table's first character
};

// Gives each parameter its name in test output instead of a byte dump.
void PrintTo(const DamagedFile& c, std::ostream* out)
{
    *out << c.name;
}

class ReadmeIntegrityTest : public ::testing::TestWithParam<DamagedFile>
{};

TEST_P(ReadmeIntegrityTest, refusesDamagedFile)
{
    const DamagedFile& c = GetParam();
    // Starts from a valid enciphered text of the given length, so the only fault is the one this
    // case introduces.
    std::string fileText = *readme::encipher(clearTextOfLength(c.length));
    if (c.position >= 0) {
        const char replacement =
            c.replacement < 0 ? readme::substitutionTable().front() : static_cast<char>(c.replacement);
        fileText[static_cast<std::size_t>(c.position)] = replacement;
    }
    EXPECT_FALSE(readme::readmeFromFileText(fileText));
}

// The length cases cover one short, one long and empty; the rest keep the length and overwrite the
// byte at 0, 100, 2000 or 5094 with a value that is not valid cipher text.
INSTANTIATE_TEST_SUITE_P(Files, ReadmeIntegrityTest,
                         ::testing::Values(DamagedFile{"oneShort", readme::kEncipheredLength - 1, -1, 0},
                                           DamagedFile{"oneLong", readme::kEncipheredLength + 1, -1, 0},
                                           DamagedFile{"empty", 0, -1, 0},
                                           DamagedFile{"tableFirstCharacterFirst", readme::kEncipheredLength, 0, -1},
                                           DamagedFile{"tableFirstCharacterLast", readme::kEncipheredLength, 5094, -1},
                                           DamagedFile{"absentTab", readme::kEncipheredLength, 100, '\t'},
                                           DamagedFile{"absentNul", readme::kEncipheredLength, 2000, 0},
                                           DamagedFile{"absentHighByte", readme::kEncipheredLength, 5094, 0xe9}));

TEST(ReadmeCipher, readsTheFileWholeAndRefusesMissingOrOversizedFiles)
{
    TempFolder folder;
    const std::string text = clearTextOfLength(readme::kEncipheredLength);
    const auto good = folder.path() / "good.dat";
    writeFile(good, *readme::encipher(text));
    // A file holding exactly the enciphered text reads back as the clear text.
    EXPECT_EQ(readme::readReadmeFile(good), text);

    EXPECT_FALSE(readme::readReadmeFile(folder.path() / "missing.dat"));
    // Passing the folder itself checks that a directory is refused rather than read.
    EXPECT_FALSE(readme::readReadmeFile(folder.path()));

    const auto big = folder.path() / "big.dat";
    // Valid cipher text of three times the expected length, so only its size sets it apart from
    // the good file.
    writeFile(big, *readme::encipher(clearTextOfLength(3 * readme::kEncipheredLength)));
    EXPECT_FALSE(readme::readReadmeFile(big));
}

} // namespace

class ReadmeOnHostileFile : public ::testing::TestWithParam<vistrel::testing::Hostile>
{};

// The viewer answers a file it cannot take with its integrity message at once, and never writes.
TEST_P(ReadmeOnHostileFile, readsAtOnceAndTakesOnlyTheWholeFile)
{
    using namespace vistrel::testing;
    const Hostile kind = GetParam();
    vistrel::testing::TempFolder folder;
    const auto file = folder / "Tarnwick.dat";
    const std::string text = clearTextOfLength(readme::kEncipheredLength);
    plantHostile(kind, file, *readme::encipher(text), folder);
    // The snapshot is taken after planting, so the final comparison shows that the read alone
    // changed nothing.
    const PathState before = stateOf(file);
    // The outer optional is empty only when the read did not finish in time; the inner one is
    // readReadmeFile's own result.
    const auto read = withinDeadline([&] { return readme::readReadmeFile(file); });
    ASSERT_TRUE(read) << "the read did not return";
    // Only a read-only file and a link are expected to give the text; every other hostile kind
    // must be refused.
    if (kind == Hostile::ReadOnly || kind == Hostile::Link) {
        EXPECT_EQ(*read, text);
    } else {
        EXPECT_EQ(*read, std::nullopt);
    }
    EXPECT_EQ(stateOf(file), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadmeOnHostileFile, ::testing::ValuesIn(vistrel::testing::kAllHostileKinds));
