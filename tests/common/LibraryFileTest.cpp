/*
 * Tests the library file and its readers and writer against its byte layout. The layout is a
 * 10-byte identifier, a signed little-endian 32-bit count, and entries of a little-endian 16-bit
 * name length, name, 16-bit path length and path. There are two sets of readers. readLibraryFile
 * and parseLibrary give owned entries, while viewLibrary and loadLibraryFile give views, which
 * copied turns into entries to compare. Fixtures and every prefix of encoded data show that only
 * complete entries with a path come out, and the header count is reported as written. Limits on
 * text length, entry count and file size are checked on both sides. A child process measures peak
 * memory for crafted files, and hostile files must neither hang nor damage anything.
 */
#include "common/LibraryFile.h"

#include "common/FileReader.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vistrel;

namespace vistrel {
// Failures show the texts, shortened, rather than the bytes of the objects.
void PrintTo(const LibraryEntry& entry, std::ostream* out)
{
    // Texts over 40 bytes are cut to their first 40 and the full size. A 9000-byte path, for
    // example, shows as 40 bytes then "...(9000 bytes)", so huge entries do not flood the failure
    // output.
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

// The folder of hand-made fixture files, taken from a path the build defines.
const std::filesystem::path kData = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "library";

// Each name gets the path "/pics/" plus the name, matching the entries in the fixture files.
std::vector<LibraryEntry> picturesNamed(std::initializer_list<const char*> letters)
{
    std::vector<LibraryEntry> entries;
    for (const char* name : letters) {
        entries.push_back({name, std::string("/pics/") + name});
    }
    return entries;
}

// The bytes written independently of the encoder, so the encoder is checked against the format.
std::string le16(std::size_t v)
{
    // Low byte first: le16(6) is the bytes 06 00, and le16(0x1234) is 34 12. Only values up to
    // 0xFFFF are meant.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Turns each view's name and path into owned strings, so view results compare directly with
// LibraryEntry vectors.
std::vector<LibraryEntry> copied(const LibraryView& view)
{
    std::vector<LibraryEntry> entries;
    for (const LibraryEntryView& e : view.entries) {
        entries.push_back({std::string(e.name), std::string(e.path)});
    }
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
    // Each fixture is read three ways: by path with copies, from bytes in memory as views, and by
    // path as views. All three must agree.
    const FixtureCase& c = GetParam();
    const LibraryContents contents = readLibraryFile(kData / c.file);
    EXPECT_TRUE(contents.opened);
    EXPECT_EQ(contents.headerCount, c.headerCount);
    EXPECT_EQ(contents.entries, c.entries);

    // The same bytes are given to viewLibrary, so the view parser is checked apart from file
    // access.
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

// The header count is reported as written even when it disagrees with the entries: a count of 3
// over five entries gives five, and a huge or negative count still gives the entries there.
// Entries cut off anywhere are dropped, so each truncation fixture keeps only "A.jpg". Files too
// short for a header count 0.
INSTANTIATE_TEST_SUITE_P(BrokenAndOdd, LibraryFixture,
                         ::testing::Values(FixtureCase{"empty-file.ostr", 0, {}},
                                           FixtureCase{"header-only.ostr", 0, {}},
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
                                           FixtureCase{"odd-trailing-byte.ostr", 1, picturesNamed({"A.jpg"})}));

TEST(LibraryFile, missingFileOrFolderIsNotOpenedAndCountsZero)
{
    TempFolder folder;
    // A folder with a library name must be treated like a missing file.
    std::filesystem::create_directory(folder / "folder.ostr");
    for (const char* name : {"Library.ostr", "folder.ostr"}) {
        const LibraryContents contents = readLibraryFile(folder / name);
        // Neither a missing file nor a folder counts as opened, and both give count 0 and no
        // entries.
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
    // Path lengths scatter with i: i = 1 gives 7919 bytes, and i = 2 gives 15838 % 9000 = 6838.
    // Entries therefore end at many different offsets within the 64 KiB pieces.
    for (std::size_t i = 1; i <= 400; ++i) {
        entries.push_back({std::string("n").append(std::to_string(i)),
                           std::string((i * 7919) % 9000, static_cast<char>('a' + i % 26))});
    }
    // A name and, after the first insert shifts positions, a path of the longest allowed length,
    // the length that comes closest to spanning a read piece.
    entries.insert(entries.begin() + 200, LibraryEntry{std::string(kMaxLibraryTextBytes, 'N'), "/long"});
    entries.insert(entries.begin() + 300, LibraryEntry{"long", std::string(kMaxLibraryTextBytes, 'P')});
    std::string error;
    const std::string bytes = encodeLibrary(entries, error);
    ASSERT_EQ(error, "");
    // Over 20 pieces of 64 KiB, so many boundaries fall inside entries.
    ASSERT_GT(bytes.size(), 20 * 65536u);

    // The whole file, plus cuts at 13, 14 and 15 bytes, around the end of the 14-byte header.
    std::vector<std::size_t> cuts{bytes.size(), 13, 14, 15};
    // Cuts one byte before, at and after every third piece boundary.
    for (std::size_t piece = 65536; piece < bytes.size(); piece += 65536 * 3) {
        cuts.insert(cuts.end(), {piece - 1, piece, piece + 1});
    }
    for (const std::size_t cut : cuts) {
        const std::string_view prefix = std::string_view(bytes).substr(0, cut);
        writeBytes(folder / "Library.ostr", prefix);
        const LoadedLibrary loaded = loadLibraryFile(folder / "Library.ostr");
        // parseLibrary over the same prefix in memory is the reference the piecewise reader must
        // match.
        const LibraryContents expected = parseLibrary(prefix);
        // size counts every byte of the file, including a trailing partial entry.
        EXPECT_EQ(loaded.size, cut);
        EXPECT_EQ(loaded.view.headerCount, expected.headerCount) << "cut after " << cut;
        EXPECT_EQ(copied(loaded.view), expected.entries) << "cut after " << cut;
    }
    writeBytes(folder / "Library.ostr", bytes);
    // The whole file, read with copies, must give back all 402 entries in order.
    EXPECT_EQ(readLibraryFile(folder / "Library.ostr").entries, entries);
}

TEST(LibraryFile, encodesTheDocumentedLayout)
{
    std::string error;
    // Lengths count bytes: "Ä.jpg" is 6 bytes and "/p/Ä.jpg" is 9, because Ä takes two bytes in
    // UTF-8. The empty entry is four zero bytes.
    const std::string bytes = encodeLibrary({{"Ä.jpg", "/p/Ä.jpg"}, {"", ""}}, error);
    EXPECT_EQ(error, "");
    const std::string expected = std::string("Ostrand   ") + std::string("\x02\x00\x00\x00", 4) + le16(6) + "Ä.jpg" +
                                 le16(9) + "/p/Ä.jpg" + le16(0) + le16(0);
    EXPECT_EQ(bytes, expected);
    // An empty list is the 14-byte header with count 0.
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
    // Entries start after the 14-byte header.
    std::size_t end = 14;
    for (const LibraryEntry& e : all) {
        // Each entry takes 4 length bytes plus its text. The first ends at 14 + 4 + 5 + 11 = 34.
        entryEnds.push_back(end += 4 + e.name.size() + e.path.size());
    }
    ASSERT_EQ(entryEnds.back(), bytes.size());

    // Every cut from 0 to the full size, inclusive.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const LibraryContents contents = parseLibrary(std::string_view(bytes).substr(0, cut));
        std::size_t whole = 0;
        // Counts the entries that end at or before the cut; those are exactly the entries the
        // readers may return.
        while (whole < entryEnds.size() && entryEnds[whole] <= cut) {
            ++whole;
        }
        // The count is read only once all 14 header bytes are present; shorter data gives 0.
        EXPECT_EQ(contents.headerCount, cut >= 14 ? 4 : 0) << "cut after " << cut << " bytes";
        // The entry without a path is passed over.
        std::vector<LibraryEntry> expected;
        for (std::size_t i = 0; i < whole; ++i) {
            // "Ĉ.gif" is left out here, as the readers leave out entries without a path.
            if (!all[i].path.empty()) {
                expected.push_back(all[i]);
            }
        }
        EXPECT_EQ(contents.entries, expected) << "cut after " << cut << " bytes";
        // The view reader must give the same result on the same prefix.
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
    // 01 02 03 04 reading as 0x04030201 shows little-endian order. 00 00 00 80 reading as
    // INT32_MIN shows the field is signed.
    for (const Case& c :
         {Case{std::string("\x01\x02\x03\x04", 4), 0x04030201}, Case{std::string("\xFF\xFF\xFF\xFF", 4), -1},
          Case{std::string("\x00\x00\x00\x80", 4), INT32_MIN}, Case{std::string("\xFF\xFF\xFF\x7F", 4), INT32_MAX}}) {
        // A header alone: the count is read, and there are no entries.
        const LibraryContents contents = parseLibrary("Ostrand   " + c.countBytes);
        EXPECT_EQ(contents.headerCount, c.expected);
        EXPECT_TRUE(contents.entries.empty());
    }
}

TEST(LibraryFile, roundTripKeepsTextAndOrder)
{
    TempFolder folder;
    // Entries cover non-ASCII text, two entries differing only by case, a quote, and bytes that
    // are not valid UTF-8. All must come back byte for byte and in order.
    const std::vector<LibraryEntry> entries{{"Été.jpg", "/home/Zoë/Bilder/Été.jpg"},
                                            {"日本.gif", "/data/日本.gif"},
                                            {"a.jpg", "/pics/a.jpg"},
                                            {"A.JPG", "/PICS/A.JPG"},
                                            {"quote\".bmp", std::string("/odd/\x01\xFF name.bmp")}};
    ASSERT_EQ(writeLibraryFile(folder / "Library.ostr", entries), "");
    const LibraryContents contents = readLibraryFile(folder / "Library.ostr");
    EXPECT_TRUE(contents.opened);
    // The writer sets the header count to the number of entries.
    EXPECT_EQ(contents.headerCount, 5);
    EXPECT_EQ(contents.entries, entries);
}

TEST(LibraryFile, textOfLengthLimitIsKeptAndOneByteMoreIsRefused)
{
    // The longest allowed text, used for both name and path at once; one more byte in either must
    // refuse the entry.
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
        // The entry goes after a valid one, so a refusal must drop the whole output and not stop
        // after the first entry.
        const std::string bytes = encodeLibrary({{"first", "/first"}, c.entry}, error);
        if (c.fits) {
            EXPECT_EQ(error, "");
            // On success the last entry reads back unchanged.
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

    // The path is one byte over the limit, so the whole library is refused before the file is
    // touched.
    const std::vector<LibraryEntry> tooLong{{"A.jpg", "/pics/A.jpg"},
                                            {"B.bmp", std::string(kMaxLibraryTextBytes + 1, 'p')}};
    EXPECT_NE(writeLibraryFile(file, tooLong), "");
    // The good library written first must still be there, byte for byte.
    EXPECT_EQ(readBytes(file), old);

    writeBytes(folder / "plain", "not a folder");
    // One path runs through a plain file and the other through a missing folder; both must fail
    // with a reason.
    EXPECT_NE(writeLibraryFile(folder / "plain" / "Library.ostr", picturesNamed({"C.gif"})), "");
    EXPECT_NE(writeLibraryFile(folder / "missing" / "Library.ostr", picturesNamed({"C.gif"})), "");
    EXPECT_EQ(readBytes(file), old);
    // No temporary file or other name is left behind by the failed writes.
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
    // The good library's bytes are planted wherever the hostile kind holds content.
    plantHostile(kind, file, encodeLibrary(good, error), folder);
    const PathState before = stateOf(file);
    const auto namesBefore = folder.names();

    // Runs the view reader under a deadline and keeps only whether it opened and how many entries
    // it gave.
    const auto loaded = withinDeadline([&] {
        const LoadedLibrary library = loadLibraryFile(file);
        return std::pair(library.opened, library.view.entries.size());
    });
    ASSERT_TRUE(loaded) << "the main program's read did not return";
    const auto read = withinDeadline([&] { return readLibraryFile(file); });
    ASSERT_TRUE(read) << "the library manager's read did not return";
    // Anything unreadable reads as an unopened, empty library with count 0, from both readers.
    if (isUnreadable(kind)) {
        EXPECT_EQ(*loaded, std::pair(false, std::size_t{0}));
        EXPECT_FALSE(read->opened);
        EXPECT_EQ(read->headerCount, 0);
        EXPECT_TRUE(read->entries.empty());
    } else if (kind != Hostile::Garbage) {
        EXPECT_EQ(*loaded, std::pair(true, good.size()));
        EXPECT_EQ(read->entries, good);
    }
    // Reading must not change the planted file in any way.
    EXPECT_EQ(stateOf(file), before) << "reading changed the file";

    // The new list is a single "C.gif" entry, so a successful write is easy to tell from the
    // planted two.
    const auto written = withinDeadline([&] { return writeLibraryFile(file, picturesNamed({"C.gif"})); });
    ASSERT_TRUE(written) << "the write did not return";
    EXPECT_EQ(folder.names(), namesBefore) << "a file was added or removed";
    // A FIFO, a folder, a link to a device and a read-only file are refused with a reason and stay
    // unchanged. A sparse huge file and garbage are replaced. A link keeps pointing at its target,
    // and the new list is written there.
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
    // Only the owner's read bit remains on the file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string reason = writeLibraryFile(file, picturesNamed({"B.jpg"}));
    // The reason names the file as read-only, so the user can act on it.
    EXPECT_NE(reason.find("read-only"), std::string::npos) << reason;
    // The refused save leaves the old entry in place.
    EXPECT_EQ(readLibraryFile(file).entries, picturesNamed({"A.jpg"}));
}

namespace {

// A library file of the header (with `count`) and `size` bytes after it, made by `fill` at once:
// large ones are sparse, so a test does not write them.
std::filesystem::path craftedLibrary(const TempFolder& folder, const std::string& name, std::int32_t count,
                                     std::size_t size, const std::string& entries = {})
{
    // The file is the header, then the given entry bytes, then resize_file sets the total to 14 +
    // size. Extending fills the rest with zeros without writing them, and a size shorter than the
    // entries would cut them off.
    const auto file = folder / name;
    std::string header("Ostrand   ");
    // The count goes through uint32_t, so a negative count keeps its two's-complement bytes: -1
    // gives FF FF FF FF, lowest byte first.
    for (int shift = 0; shift < 32; shift += 8) {
        header += static_cast<char>((static_cast<std::uint32_t>(count) >> shift) & 0xFF);
    }
    writeBytes(file, header + entries);
    std::filesystem::resize_file(file, 14 + size);
    return file;
}

// `count` smallest entries: no name, a path of one byte.
std::string smallestEntries(std::size_t count)
{
    // Each entry takes 5 bytes: 2 + 0 for the name, 2 + 1 for the path.
    std::string bytes;
    bytes.reserve(count * 5);
    for (std::size_t i = 0; i < count; ++i) {
        // A name length of 0, a path length of 1 (little-endian), then a path of one letter
        // cycling through 'a' to 'z'.
        bytes += std::string("\0\0\1\0", 4) + static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// What the child reported: its entry count and peak resident memory in MiB.
struct Peak
{
    // The number of entries the child printed after its read.
    std::size_t entries = 0;
    long megabytes = -1; // -1: the child did not end well
};

// Reads `file` in a process of its own with the reader `how` and takes its peak resident memory.
Peak readInChild(const char* how, const std::filesystem::path& file)
{
    // The child's standard output comes back through this pipe. A failed pipe returns a Peak with
    // megabytes -1.
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output, and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = VISTREL_LIBRARY_READ_CHILD;
    const std::string path = file.string();
    // argv is the program, the reader mode and the file, ending in a null pointer. The const_casts
    // only fit posix_spawn's signature, and the strings outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(how), const_cast<char*>(path.c_str()),
                            nullptr};
    pid_t child = 0;
    // The child is the helper program the build names, run with this process's environment.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Peak peak;
    std::string printed;
    char buffer[64];
    // Collects all output until end of file. If the spawn failed, nothing is read.
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) {
        return peak;
    }
    int status = 0;
    struct rusage usage = {};
    // wait4 reaps the child and fills its resource usage. A crash or a non-zero exit leaves
    // megabytes at -1.
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return peak;
    }
    // The child's output is its entry count in decimal.
    peak.entries = std::stoul(printed);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    peak.megabytes = usage.ru_maxrss / 1024;
    return peak;
}

} // namespace

// A crafted file must not make the reader allocate more than a small multiple of its own size: the
// header's count is not believed beyond what the file can hold, entries without a path are none,
// and a file beyond the limit is not read at all.
TEST(LibraryFile, craftedFilesCostAtMostASmallMultipleOfTheirSize)
{
    TempFolder folder;
    constexpr std::size_t kMiB = 1024 * 1024;
    constexpr std::int32_t kHugeCount = 0x7FFFFFFF;
    // A header-only library read in a child is the memory the program needs without a library.
    // Each case is judged above that baseline.
    const auto baseline = readInChild("view", craftedLibrary(folder, "header-only.ostr", 0, 0));
    ASSERT_GE(baseline.megabytes, 0);

    struct Case
    {
        const char* what;
        std::filesystem::path file;
        std::size_t entries;
        long mostMegabytes; // above the baseline, for either reader
    };
    // 4 MiB / 5 = 838860 entries of 5 bytes each, the most a 4 MiB body can hold.
    const std::size_t smallest = 4 * kMiB / 5;
    // Four zero bytes make an entry with an empty name and an empty path, so zeros yield no
    // entries whatever the count claims. The limit case allows the file's size in MiB plus 64. For
    // the smallest entries, copies cost 838860 × 64 ≈ 51 MiB, under the 60 allowed.
    const Case cases[] = {
        // What made the programs take gigabytes: zeros after a header, four bytes an empty entry.
        {"64 MiB of zeros", craftedLibrary(folder, "zeros-64.ostr", kHugeCount, 64 * kMiB), 0, 200},
        // A file at the limit costs its own size once, and little more.
        {"zeros up to the limit", craftedLibrary(folder, "zeros-limit.ostr", kHugeCount, filelimits::kLibrary - 14), 0,
         static_cast<long>(filelimits::kLibrary / kMiB) + 64},
        // The most entries a file can hold, under a count that claims many more: the views take
        // 32 bytes and the copies 64 for each 5 bytes of file.
        {"4 MiB of the smallest entries",
         craftedLibrary(folder, "smallest-4.ostr", kHugeCount, smallest * 5, smallestEntries(smallest)), smallest,
         4 * 15},
    };
    for (const Case& c : cases) {
        // Both modes of the child, views and copies, must stay within the same bound.
        for (const char* how : {"view", "copy"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            const Peak peak = readInChild(how, c.file);
            ASSERT_GE(peak.megabytes, 0) << "the read did not end well";
            EXPECT_EQ(peak.entries, c.entries);
            // The bound applies to the peak above the baseline, not to the peak itself.
            EXPECT_LE(peak.megabytes - baseline.megabytes, c.mostMegabytes)
                << "peak " << peak.megabytes << " MB, " << baseline.megabytes << " MB without a library";
            // Prints each measurement to the test log whether it passes or fails.
            std::printf("%s, %s: %zu entries, peak %ld MB (%ld MB without a library)\n", c.what, how, peak.entries,
                        peak.megabytes, baseline.megabytes);
        }
    }
}

TEST(LibraryFile, aFileBeyondTheLimitIsNotReadAndNoneIsWritten)
{
    TempFolder folder;
    // 14 + kLibrary - 13 is kLibrary + 1 bytes, one over the limit. Neither reader opens it.
    const auto over = craftedLibrary(folder, "over.ostr", 1, filelimits::kLibrary - 13);
    EXPECT_FALSE(readLibraryFile(over).opened);
    EXPECT_FALSE(loadLibraryFile(over).opened);
    // 14 + kLibrary - 14 is exactly kLibrary bytes, which is read with no problem reported.
    const auto at = craftedLibrary(folder, "at.ostr", 1, filelimits::kLibrary - 14);
    EXPECT_TRUE(readLibraryFile(at).opened);
    EXPECT_EQ(readLibraryFile(at).problem, "");

    // The writer refuses what the readers would not read back, and says so.
    std::vector<LibraryEntry> many(filelimits::kLibrary / 60000 + 1, LibraryEntry{"name.jpg", std::string(60000, 'p')});
    std::string error;
    EXPECT_EQ(encodeLibrary(many, error), "");
    // The refusal gives the limit in MB.
    EXPECT_NE(error.find("MB"), std::string::npos) << error;
    many.pop_back();
    // Two entries come off, not one: each costs 12 bytes more than 60000, so kLibrary / 60000 of
    // them can still pass the limit.
    many.pop_back();
    EXPECT_NE(encodeLibrary(many, error), "");
    EXPECT_EQ(error, "");
}

TEST(LibraryFile, readsAndWritesAtMostTheEntryLimit)
{
    TempFolder folder;
    // Three entries over the limit, with a header count that says so.
    const std::size_t over = kMaxLibraryEntries + 3;
    const auto file =
        craftedLibrary(folder, "many.ostr", static_cast<std::int32_t>(over), over * 5, smallestEntries(over));
    const LoadedLibrary loaded = loadLibraryFile(file);
    // The reader stops at kMaxLibraryEntries but still reports the header's count.
    ASSERT_EQ(loaded.view.entries.size(), kMaxLibraryEntries);
    EXPECT_EQ(loaded.view.headerCount, static_cast<std::int32_t>(over));
    // The first ones in file order.
    EXPECT_EQ(loaded.view.entries.back().path, std::string(1, static_cast<char>('a' + (kMaxLibraryEntries - 1) % 26)));
    // The copying reader keeps to the same limit.
    EXPECT_EQ(readLibraryFile(file).entries.size(), kMaxLibraryEntries);

    // One entry over the limit is refused, and the message gives the limit's number; one fewer is
    // accepted with no error.
    std::vector<LibraryEntry> entries(kMaxLibraryEntries + 1, LibraryEntry{"", "p"});
    std::string error;
    EXPECT_EQ(encodeLibrary(entries, error), "");
    EXPECT_NE(error.find(std::to_string(kMaxLibraryEntries)), std::string::npos) << error;
    entries.pop_back();
    EXPECT_NE(encodeLibrary(entries, error), "");
    EXPECT_EQ(error, "");
}

// The folders of a photo archive: a library that the programs of an earlier version read as empty
// (34 MB, beyond their 32 MiB) is read and written back whole, and a million entries of ordinary
// paths fit.
TEST(LibraryFile, aLargeArchiveIsReadAndWrittenBackWhole)
{
    TempFolder folder;
    // Builds count entries whose name and path together take pathBytes bytes, grouped 1000 to a
    // folder.
    const auto archive = [](std::size_t count, std::size_t pathBytes) {
        std::vector<LibraryEntry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // "IMG_" + 7 digits + ".jpg" is 15 bytes while i stays below 9000000.
            std::string name = "IMG_" + std::to_string(1000000 + i) + ".jpg";
            std::string path = "/home/someone/Pictures/" + std::to_string(i / 1000) + "/";
            // The folder part is padded with 'f' or cut, so the full path (folder part plus name)
            // is exactly pathBytes bytes.
            path.resize(pathBytes - name.size(), 'f');
            entries.push_back({name, path + name});
        }
        return entries;
    };
    const auto file = folder / "Library.ostr";
    // Each entry takes 4 + 15 + 96 = 115 bytes, and 300003 × 115 + 14 = 34,500,359 bytes, over the
    // 34 MB checked next.
    const std::vector<LibraryEntry> large = archive(300003, 96);
    ASSERT_EQ(writeLibraryFile(file, large), "");
    const std::string bytes = readBytes(file);
    ASSERT_GT(bytes.size(), 34u * 1000 * 1000);
    const LibraryContents read = readLibraryFile(file);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.headerCount, 300003);
    // Compared with == inside EXPECT_TRUE, so a failure does not print 300003 entries.
    EXPECT_TRUE(read.entries == large);
    const LoadedLibrary loaded = loadLibraryFile(file);
    EXPECT_EQ(loaded.view.entries.size(), large.size());
    std::string error;
    // Encoding what was read gives the identical file, so the read lost nothing.
    EXPECT_TRUE(encodeLibrary(read.entries, error) == bytes);

    // A million pictures with names and paths of 200 bytes together.
    const std::vector<LibraryEntry> million = archive(kMaxLibraryEntries, 180);
    EXPECT_NE(encodeLibrary(million, error), "");
    EXPECT_EQ(error, "");
}

// Why a library is not read is told; a missing one is an empty library, with nothing to tell.
TEST(LibraryFile, aLibraryThatIsThereButUnreadableSaysWhy)
{
    TempFolder folder;
    // A missing library is an empty one, with no problem reported by either reader.
    EXPECT_EQ(readLibraryFile(folder / "missing.ostr").problem, "");
    EXPECT_EQ(loadLibraryFile(folder / "missing.ostr").problem, "");

    // kLibrary + 1 bytes: both readers must give the same message, which states the limit.
    const auto over = craftedLibrary(folder, "over.ostr", 1, filelimits::kLibrary - 13);
    const std::string tooLarge = readLibraryFile(over).problem;
    EXPECT_NE(tooLarge.find("more than the 256 MB"), std::string::npos) << tooLarge;
    EXPECT_EQ(loadLibraryFile(over).problem, tooLarge);

    std::filesystem::create_directory(folder / "folder.ostr");
    // A folder at the library's path is reported as not a regular file.
    EXPECT_NE(readLibraryFile(folder / "folder.ostr").problem.find("not a regular file"), std::string::npos);
}
