#include "common/LibraryFile.h"

#include "common/AtomicFile.h"

#include "HostileFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace vistrel;

namespace vistrel {
// Failures show the texts, shortened, rather than the bytes of the objects.
void PrintTo(const LibraryEntry& entry, std::ostream* out)
{
    const auto shown = [](const std::string& text) {
        return text.size() <= 40 ? text : text.substr(0, 40) + "...(" + std::to_string(text.size()) + " bytes)";
    };
    *out << "{" << shown(entry.name) << ", " << shown(entry.path) << "}";
}
} // namespace vistrel
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

namespace {

const std::filesystem::path kData = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "library";

std::vector<LibraryEntry> picturesNamed(std::initializer_list<const char*> letters)
{
    std::vector<LibraryEntry> entries;
    for (const char* name : letters)
        entries.push_back({name, std::string("/pics/") + name});
    return entries;
}

// The bytes written independently of the encoder, so the encoder is checked against the format.
std::string le16(std::size_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::vector<LibraryEntry> copied(const LibraryView& view)
{
    std::vector<LibraryEntry> entries;
    for (const LibraryEntryView& e : view.entries)
        entries.push_back({std::string(e.name), std::string(e.path)});
    return entries;
}

} // namespace

struct FixtureCase
{
    const char* file;
    std::int32_t headerCount;
    std::vector<LibraryEntry> entries;
};

void PrintTo(const FixtureCase& c, std::ostream* out)
{
    *out << c.file;
}

class LibraryFixture : public ::testing::TestWithParam<FixtureCase>
{};

TEST_P(LibraryFixture, readsEveryCompleteEntryAndTheHeaderCount)
{
    const FixtureCase& c = GetParam();
    const LibraryContents contents = readLibraryFile(kData / c.file);
    EXPECT_TRUE(contents.opened);
    EXPECT_EQ(contents.headerCount, c.headerCount);
    EXPECT_EQ(contents.entries, c.entries);

    const std::optional<std::string> bytes = readWholeFile(kData / c.file);
    ASSERT_TRUE(bytes);
    const LibraryView view = viewLibrary(*bytes);
    EXPECT_EQ(view.headerCount, c.headerCount);
    EXPECT_EQ(copied(view), c.entries);

    const LoadedLibrary loaded = loadLibraryFile(kData / c.file);
    EXPECT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.view.headerCount, c.headerCount);
    EXPECT_EQ(copied(loaded.view), c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    BrokenAndOdd, LibraryFixture,
    ::testing::Values(FixtureCase{"empty-file.ostr", 0, {}}, FixtureCase{"header-only.ostr", 0, {}},
                      FixtureCase{"truncated-header.ostr", 0, {}},
                      FixtureCase{"count-3-holds-5.ostr", 3,
                                  picturesNamed({"A.jpg", "B.bmp", "C.gif", "D.jpg", "E.jpg"})},
                      FixtureCase{"truncated-second-entry.ostr", 2, picturesNamed({"A.jpg"})},
                      FixtureCase{"truncated-in-path-length.ostr", 2, picturesNamed({"A.jpg"})},
                      FixtureCase{"huge-count.ostr", 0x7FFFFFFF, picturesNamed({"A.jpg"})},
                      FixtureCase{"negative-count.ostr", -1, picturesNamed({"A.jpg", "B.bmp"})},
                      FixtureCase{"name-length-past-end.ostr", 2, picturesNamed({"A.jpg"})},
                      FixtureCase{"path-length-past-end.ostr", 2, picturesNamed({"A.jpg"})},
                      FixtureCase{"garbled-identifier.ostr", 1, picturesNamed({"A.jpg"})},
                      FixtureCase{"odd-trailing-byte.ostr", 1, picturesNamed({"A.jpg"})}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        std::string name;
        for (const char c : std::string_view(info.param.file).substr(0, std::string_view(info.param.file).find('.')))
            name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        return name;
    });

TEST(LibraryFile, missingFileOrFolderIsNotOpenedAndCountsZero)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "folder.ostr");
    for (const char* name : {"Library.ostr", "folder.ostr"}) {
        const LibraryContents contents = readLibraryFile(folder / name);
        EXPECT_FALSE(contents.opened) << name;
        EXPECT_EQ(contents.headerCount, 0) << name;
        EXPECT_TRUE(contents.entries.empty()) << name;
        EXPECT_FALSE(loadLibraryFile(folder / name).opened) << name;
    }
}

// The file is read in pieces of 64 KiB and walked piece by piece: entries that straddle a piece,
// or are longer than one, must come out whole, and a cut anywhere must give what is whole.
TEST(LibraryFile, entriesAcrossReadPiecesComeOutWhole)
{
    TempFolder folder;
    std::vector<LibraryEntry> entries;
    for (std::size_t i = 0; i < 400; ++i)
        entries.push_back({std::string("n").append(std::to_string(i)),
                           std::string((i * 7919) % 9000, static_cast<char>('a' + i % 26))});
    entries.insert(entries.begin() + 200, LibraryEntry{std::string(kMaxLibraryTextBytes, 'N'), "/long"});
    entries.insert(entries.begin() + 300, LibraryEntry{"long", std::string(kMaxLibraryTextBytes, 'P')});
    std::string error;
    const std::string bytes = encodeLibrary(entries, error);
    ASSERT_EQ(error, "");
    ASSERT_GT(bytes.size(), 20 * 65536u);

    std::vector<std::size_t> cuts{bytes.size(), 13, 14, 15};
    for (std::size_t piece = 65536; piece < bytes.size(); piece += 65536 * 3)
        cuts.insert(cuts.end(), {piece - 1, piece, piece + 1});
    for (const std::size_t cut : cuts) {
        const std::string_view prefix = std::string_view(bytes).substr(0, cut);
        writeBytes(folder / "Library.ostr", prefix);
        const LoadedLibrary loaded = loadLibraryFile(folder / "Library.ostr");
        const LibraryContents expected = parseLibrary(prefix);
        EXPECT_EQ(loaded.size, cut);
        EXPECT_EQ(loaded.view.headerCount, expected.headerCount) << "cut after " << cut;
        EXPECT_EQ(copied(loaded.view), expected.entries) << "cut after " << cut;
    }
    writeBytes(folder / "Library.ostr", bytes);
    EXPECT_EQ(readLibraryFile(folder / "Library.ostr").entries, entries);
}

TEST(LibraryFile, encodesTheDocumentedLayout)
{
    std::string error;
    const std::string bytes = encodeLibrary({{"Ä.jpg", "/p/Ä.jpg"}, {"", ""}}, error);
    EXPECT_EQ(error, "");
    const std::string expected = std::string("Ostrand   ") + std::string("\x02\x00\x00\x00", 4) + le16(6) + "Ä.jpg" +
                                 le16(9) + "/p/Ä.jpg" + le16(0) + le16(0);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(encodeLibrary({}, error), std::string("Ostrand   \0\0\0\0", 14));
}

// Cutting a valid file after any byte must give exactly the entries that end at or before the cut.
TEST(LibraryFile, everyPrefixOfAValidFileGivesItsCompleteEntries)
{
    const std::vector<LibraryEntry> all{
        {"A.jpg", "/pics/A.jpg"}, {"", "/empty/name"}, {"Ĉ.gif", ""}, {"D.bmp", "/pics/Δ/D.bmp"}};
    std::string error;
    const std::string bytes = encodeLibrary(all, error);
    ASSERT_EQ(error, "");

    std::vector<std::size_t> entryEnds;
    std::size_t end = 14;
    for (const LibraryEntry& e : all)
        entryEnds.push_back(end += 4 + e.name.size() + e.path.size());
    ASSERT_EQ(entryEnds.back(), bytes.size());

    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const LibraryContents contents = parseLibrary(std::string_view(bytes).substr(0, cut));
        std::size_t whole = 0;
        while (whole < entryEnds.size() && entryEnds[whole] <= cut)
            ++whole;
        EXPECT_EQ(contents.headerCount, cut >= 14 ? 4 : 0) << "cut after " << cut << " bytes";
        const std::vector<LibraryEntry> expected(all.begin(), all.begin() + static_cast<long>(whole));
        EXPECT_EQ(contents.entries, expected) << "cut after " << cut << " bytes";
        EXPECT_EQ(copied(viewLibrary(std::string_view(bytes).substr(0, cut))), expected) << "cut after " << cut;
    }
}

TEST(LibraryFile, countFieldIsReadAsSignedLittleEndian)
{
    struct Case
    {
        std::string countBytes;
        std::int32_t expected;
    };
    for (const Case& c :
         {Case{std::string("\x01\x02\x03\x04", 4), 0x04030201}, Case{std::string("\xFF\xFF\xFF\xFF", 4), -1},
          Case{std::string("\x00\x00\x00\x80", 4), INT32_MIN}, Case{std::string("\xFF\xFF\xFF\x7F", 4), INT32_MAX}}) {
        const LibraryContents contents = parseLibrary("Ostrand   " + c.countBytes);
        EXPECT_EQ(contents.headerCount, c.expected);
        EXPECT_TRUE(contents.entries.empty());
    }
}

TEST(LibraryFile, roundTripKeepsTextAndOrder)
{
    TempFolder folder;
    const std::vector<LibraryEntry> entries{{"Été.jpg", "/home/Zoë/Bilder/Été.jpg"},
                                            {"日本.gif", "/data/日本.gif"},
                                            {"a.jpg", "/pics/a.jpg"},
                                            {"A.JPG", "/PICS/A.JPG"},
                                            {"quote\".bmp", std::string("/odd/\x01\xFF name.bmp")}};
    ASSERT_EQ(writeLibraryFile(folder / "Library.ostr", entries), "");
    const LibraryContents contents = readLibraryFile(folder / "Library.ostr");
    EXPECT_TRUE(contents.opened);
    EXPECT_EQ(contents.headerCount, 5);
    EXPECT_EQ(contents.entries, entries);
}

TEST(LibraryFile, textOfLengthLimitIsKeptAndOneByteMoreIsRefused)
{
    const std::string longest(kMaxLibraryTextBytes, 'x');
    const std::string tooLong(kMaxLibraryTextBytes + 1, 'x');
    struct Case
    {
        LibraryEntry entry;
        bool fits;
    };
    for (const Case& c : {Case{{longest, longest}, true}, Case{{tooLong, "/p"}, false}, Case{{"n", tooLong}, false}}) {
        EXPECT_EQ(fitsLibraryFile(c.entry), c.fits);
        std::string error;
        const std::string bytes = encodeLibrary({{"first", "/first"}, c.entry}, error);
        if (c.fits) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(parseLibrary(bytes).entries.back(), c.entry);
        } else {
            EXPECT_NE(error, "");
            EXPECT_EQ(bytes, "") << "a refused library must not be written in part";
        }
    }
}

TEST(LibraryFile, refusedOrFailedWriteLeavesTheOldFile)
{
    TempFolder folder;
    const auto file = folder / "Library.ostr";
    ASSERT_EQ(writeLibraryFile(file, picturesNamed({"A.jpg", "B.bmp"})), "");
    const std::string old = readBytes(file);

    const std::vector<LibraryEntry> tooLong{{"A.jpg", "/pics/A.jpg"},
                                            {"B.bmp", std::string(kMaxLibraryTextBytes + 1, 'p')}};
    EXPECT_NE(writeLibraryFile(file, tooLong), "");
    EXPECT_EQ(readBytes(file), old);

    writeBytes(folder / "plain", "not a folder");
    EXPECT_NE(writeLibraryFile(folder / "plain" / "Library.ostr", picturesNamed({"C.gif"})), "");
    EXPECT_NE(writeLibraryFile(folder / "missing" / "Library.ostr", picturesNamed({"C.gif"})), "");
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Library.ostr", "plain"}));
}

class LibraryOnHostileFile : public ::testing::TestWithParam<vistrel::testing::Hostile>
{};

// Both readers (the main program's and the library manager's) and the writer.
TEST_P(LibraryOnHostileFile, readsAtOnceAsEmptyOrWholeAndWritesOnlyWhatTheUserMayWrite)
{
    using namespace vistrel::testing;
    const Hostile kind = GetParam();
    TempFolder folder;
    const auto file = folder / "Library.ostr";
    std::string error;
    const std::vector<LibraryEntry> good = picturesNamed({"A.jpg", "B.bmp"});
    plantHostile(kind, file, encodeLibrary(good, error), folder);
    const PathState before = stateOf(file);
    const auto namesBefore = folder.names();

    const auto loaded = withinDeadline([&] {
        const LoadedLibrary library = loadLibraryFile(file);
        return std::pair(library.opened, library.view.entries.size());
    });
    ASSERT_TRUE(loaded) << "the main program's read did not return";
    const auto read = withinDeadline([&] { return readLibraryFile(file); });
    ASSERT_TRUE(read) << "the library manager's read did not return";
    if (isUnreadable(kind)) {
        EXPECT_EQ(*loaded, std::pair(false, std::size_t{0}));
        EXPECT_FALSE(read->opened);
        EXPECT_EQ(read->headerCount, 0);
        EXPECT_TRUE(read->entries.empty());
    } else if (kind != Hostile::Garbage) {
        EXPECT_EQ(*loaded, std::pair(true, good.size()));
        EXPECT_EQ(read->entries, good);
    }
    EXPECT_EQ(stateOf(file), before) << "reading changed the file";

    const auto written = withinDeadline([&] { return writeLibraryFile(file, picturesNamed({"C.gif"})); });
    ASSERT_TRUE(written) << "the write did not return";
    EXPECT_EQ(folder.names(), namesBefore) << "a file was added or removed";
    switch (kind) {
    case Hostile::Fifo:
    case Hostile::Folder:
    case Hostile::DeviceLink:
    case Hostile::ReadOnly:
        EXPECT_NE(*written, "");
        EXPECT_EQ(stateOf(file), before);
        break;
    case Hostile::SparseHuge:
    case Hostile::Garbage:
        // Saving is the user's own choice of the whole list: it replaces a file nobody could read.
        EXPECT_EQ(*written, "");
        EXPECT_EQ(readLibraryFile(file).entries, picturesNamed({"C.gif"}));
        break;
    case Hostile::Link:
        EXPECT_EQ(*written, "");
        EXPECT_EQ(std::filesystem::read_symlink(file), folder / "elsewhere" / "target") << "the link stays";
        EXPECT_EQ(readLibraryFile(folder / "elsewhere" / "target").entries, picturesNamed({"C.gif"}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryOnHostileFile, ::testing::ValuesIn(vistrel::testing::kAllHostileKinds));

TEST(LibraryFile, readOnlyLibraryIsNotSavedAndTheReasonSaysWhy)
{
    TempFolder folder;
    const auto file = folder / "Library.ostr";
    ASSERT_EQ(writeLibraryFile(file, picturesNamed({"A.jpg"})), "");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string reason = writeLibraryFile(file, picturesNamed({"B.jpg"}));
    EXPECT_NE(reason.find("read-only"), std::string::npos) << reason;
    EXPECT_EQ(readLibraryFile(file).entries, picturesNamed({"A.jpg"}));
}
