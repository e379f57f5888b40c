/*
 * Tests settings stored as INI text. It starts with the two pure functions, iniLookup and
 * iniUpdate, checked against case tables and one round-trip property. It then tests IniFile and
 * SettingsStore on real files in a TempFolder. Writes may take a FileMutex. The test doubles below
 * record that lock, refuse it, or share it between threads. Every failure case (bad folders,
 * hostile files, a full disk, oversized files, refused values) must return false and leave the
 * file on disk byte for byte as it was. Reads must notice any new version of the file, and a
 * locked write must remove stale temporary files.
 */
#include "common/IniFile.h"
#include "common/SettingsStore.h"

#include "common/FileReader.h"
#include "common/TextCase.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vistrel;
using vistrel::testing::Hostile;
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

namespace {

// Appends piece times times. The count is in pieces, not bytes: repeated("é", 300) is 600 bytes of
// UTF-8, which lets the clipping cases below count characters apart from bytes.
std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out.append(piece);
    }
    return out;
}

// A literal with NUL bytes inside, taken whole.
template <std::size_t N> std::string withNul(const char (&literal)[N])
{
    // N - 1 drops only the literal's closing NUL and keeps the ones inside, so withNul("v\0w") is
    // the 3 bytes v, NUL, w. Building the string from the pointer alone would stop at the first
    // NUL.
    return std::string(literal, N - 1);
}

// 300 bytes of 'a', more than the 254 characters that lookup keeps, so the cases can show where
// the clip falls.
const std::string k300 = repeated("a", 300);
// One line of 2 + 5 × 200000 = 1,000,002 bytes with no line end inside, used to test that very
// long lines neither stop a lookup nor get lost in an update.
const std::string kLongLine = "x=" + repeated("long ", 200000);

} // namespace

// One lookup row: the INI text, the section and key asked for, the default given, and the value
// lookup must return. what names the row in failure output.
struct LookupCase
{
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    std::string defaultValue;
    std::string expected;
};

// Found by argument-dependent lookup, so a failing row is shown by its label instead of a byte
// dump of the struct.
void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.what;
}

class IniLookup : public ::testing::TestWithParam<LookupCase>
{};

TEST_P(IniLookup, findsTheValueAsTheIniRulesSay)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(iniLookup(c.text, c.section, c.key, c.defaultValue), c.expected) << c.what;
}

// The table fixes the lookup rules. Keys match without regard to case, but sections match exactly.
// Blanks around names and values are trimmed, and one pair of matching outer quotes is removed.
// The first matching section and the first matching key win. Only LF ends a line, so "[u]\rk=v\n"
// is one line. Values and defaults are clipped to 254 characters, counting a UTF-8 sequence as one
// and each invalid byte as one. For example, 253 'a' followed by 日本 keeps 日 as the 254th character
// and drops 本.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniLookup,
    ::testing::Values(
        LookupCase{"key name without regard to case", "[alice]\r\nCurrentWallpaper=/p/a.jpg\r\n", "alice",
                   "currentWallpaper", "", "/p/a.jpg"},
        LookupCase{"section name matched exactly: user names differ by case", "[ALICE]\nk=v\n", "Alice", "k", "d", "d"},
        LookupCase{"ROOT does not read root's section", "[root]\nk=v\n[ROOT]\nk=w\n", "ROOT", "k", "d", "w"},
        LookupCase{"non-ASCII section name", "[Élodie]\nk=v\n", "Élodie", "k", "d", "v"},
        LookupCase{"blanks around names and value", "  [ alice ]  \n \t k \t=  some value \t\n", "alice", "k", "",
                   "some value"},
        LookupCase{"double quotes removed", "[u]\nk=\" spaced \"\n", "u", "k", "", " spaced "},
        LookupCase{"single quotes removed", "[u]\nk='x'\n", "u", "k", "", "x"},
        LookupCase{"quotes that do not pair are kept", "[u]\nk=\"x'\n", "u", "k", "", "\"x'"},
        LookupCase{"a lone quote is kept", "[u]\nk=\"\n", "u", "k", "", "\""},
        LookupCase{"inner quotes are kept", "[u]\nk=a \"b\" c\n", "u", "k", "", "a \"b\" c"},
        LookupCase{"empty value is not the default", "[u]\nk=\n", "u", "k", "", ""},
        LookupCase{"empty value with a default", "[u]\nk=\n", "u", "k", "d", ""},
        LookupCase{"missing key", "[u]\nother=1\n", "u", "k", "Stretch", "Stretch"},
        LookupCase{"missing section", "[v]\nk=1\n", "u", "k", "Ordered", "Ordered"},
        LookupCase{"empty text", "", "u", "k", "75", "75"},
        LookupCase{"key of another user's section", "[alice]\nk=A\n[bob]\nk=B\n", "bob", "k", "", "B"},
        LookupCase{"key before any section", "k=loose\n[u]\n", "u", "k", "d", "d"},
        LookupCase{"300 characters seen as 254", "[u]\nk=" + k300 + "\n", "u", "k", "", k300.substr(0, 254)},
        LookupCase{"254 two-byte characters, never half of one", "[u]\nk=" + repeated("é", 300) + "\n", "u", "k", "",
                   repeated("é", 254)},
        LookupCase{"last character of the limit is multi-byte", "[u]\nk=" + repeated("a", 253) + "日本\n", "u", "k", "",
                   repeated("a", 253) + "日"},
        LookupCase{"invalid bytes count one character each", "[u]\nk=" + repeated("\xFF", 253) + "\xC3\xA9" + "zz\n",
                   "u", "k", "", repeated("\xFF", 253) + "\xC3\xA9"},
        LookupCase{"clipped after the quotes are removed", "[u]\nk=\"" + k300 + "\"\n", "u", "k", "",
                   k300.substr(0, 254)},
        LookupCase{"default clipped like a value", "", "u", "k", k300, k300.substr(0, 254)},
        LookupCase{"CRLF line ends", "[u]\r\nk=v\r\nj=w\r\n", "u", "j", "", "w"},
        LookupCase{"LF line ends", "[u]\nk=v\nj=w", "u", "j", "", "w"},
        LookupCase{"duplicate section, the first wins", "[u]\nk=1\n[u]\nk=2\nj=3\n", "u", "k", "", "1"},
        LookupCase{"duplicate section, keys of the second are shadowed", "[u]\nk=1\n[u]\nj=3\n", "u", "j", "d", "d"},
        LookupCase{"duplicate key: the first wins", "[u]\nK=1\nk=2\n", "u", "k", "", "1"},
        LookupCase{"line without '=' is skipped", "[u]\ngarbage line\nk=v\n", "u", "k", "", "v"},
        LookupCase{"header without ']' starts no section", "[u]\n[broken\nk=v\n", "u", "k", "", "v"},
        LookupCase{"header without ']' is not the section", "[u\nk=v\n", "u", "k", "d", "d"},
        LookupCase{"comment line is no key", "[u]\n;k=commented\nk=real\n", "u", "k", "", "real"},
        LookupCase{"value keeps its own '='", "[u]\nk=a=b\n", "u", "k", "", "a=b"},
        LookupCase{"NUL bytes in lines", withNul("[u]\nbad\0line\nk=v\0w\n"), "u", "k", "", withNul("v\0w")},
        LookupCase{"invalid UTF-8 lines", "[u]\n\xFF\xFE=\xC0\n\x80\nk=v\n", "u", "k", "", "v"},
        LookupCase{"very long line before the key", "[u]\n" + kLongLine + "\nk=v\n", "u", "k", "", "v"},
        LookupCase{"byte order mark before the first header", "\xEF\xBB\xBF[u]\nk=v\n", "u", "k", "", "v"},
        LookupCase{"lone CR is no line end", "[u]\rk=v\n", "u", "k", "d", "d"}));

// One update row: the text before, the section, key and value to write, and the exact text
// iniUpdate must return.
struct UpdateCase
{
    const char* what;
    std::string text;
    std::string section;
    std::string key;
    std::string value;
    std::string expected;
};

void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.what;
}

class IniUpdate : public ::testing::TestWithParam<UpdateCase>
{};

TEST_P(IniUpdate, changesOnlyTheKeyLineAndKeepsEveryOtherByte)
{
    const UpdateCase& c = GetParam();
    // The comparison is byte for byte, so any change to line ends, blank lines or malformed lines
    // that should stay as they were makes the row fail.
    EXPECT_EQ(iniUpdate(c.text, c.section, c.key, c.value), c.expected) << c.what;
}

// The table fixes the update rules. Only the first matching key line in the first matching section
// is rewritten; it takes the caller's spelling of the key, loses its blanks and keeps its own line
// end. New lines and new sections use CRLF. A new key goes after the section's last non-blank
// line. Text without a final line end first gets a CRLF. The write is refused, returning the text
// unchanged, for a value containing CR or LF, and for a key that is blank, holds '=', or starts
// with ';' or '['. A section that is empty or holds a line break is refused the same way.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniUpdate,
    ::testing::Values(
        UpdateCase{"first write creates the section", "", "u", "k", "v", "[u]\r\nk=v\r\n"},
        UpdateCase{"replaced line keeps its LF, other lines stay as they were",
                   "; comment\n[other]\nk=x\n\n[u]\nk=old\nz=1\n", "u", "k", "v",
                   "; comment\n[other]\nk=x\n\n[u]\nk=v\nz=1\n"},
        UpdateCase{"key name matched without regard to case", "[U]\r\n  CurrentWallpaper = old \r\n", "U",
                   "currentWallpaper", "new", "[U]\r\ncurrentWallpaper=new\r\n"},
        UpdateCase{"a section differing by case is another user's", "[U]\r\nk=old\r\n", "u", "k", "new",
                   "[U]\r\nk=old\r\n[u]\r\nk=new\r\n"},
        UpdateCase{"new key goes after the section's last line, before blank lines", "[u]\r\na=1\r\n\r\n[v]\r\nb=2\r\n",
                   "u", "k", "v", "[u]\r\na=1\r\nk=v\r\n\r\n[v]\r\nb=2\r\n"},
        UpdateCase{"section header last, without a line end", "[u]", "u", "k", "v", "[u]\r\nk=v\r\n"},
        UpdateCase{"last key without a line end", "[u]\na=1", "u", "k", "v", "[u]\na=1\r\nk=v\r\n"},
        UpdateCase{"new section after text without a final line end", "[other]\nx=1", "u", "k", "v",
                   "[other]\nx=1\r\n[u]\r\nk=v\r\n"},
        UpdateCase{"duplicate sections, the first is written", "[u]\na=1\n[u]\nk=2\n", "u", "k", "v",
                   "[u]\na=1\nk=v\r\n[u]\nk=2\n"},
        UpdateCase{"duplicate keys: the first is written", "[u]\nk=1\nk=2\n", "u", "k", "v", "[u]\nk=v\nk=2\n"},
        UpdateCase{"malformed lines kept", "junk\n[broken\nk=old\n[u\n", "u", "k", "v",
                   "junk\n[broken\nk=old\n[u\n[u]\r\nk=v\r\n"},
        UpdateCase{"NUL and invalid UTF-8 kept", withNul("[u]\n\xFF\0\xC0\nk=1\n"), "u", "k", "v",
                   withNul("[u]\n\xFF\0\xC0\nk=v\n")},
        UpdateCase{"empty value", "[u]\nk=1\n", "u", "k", "", "[u]\nk=\n"},
        UpdateCase{"a value with a line break is refused", "[u]\nk=1\n", "u", "k", "a\nVisibility=10", "[u]\nk=1\n"},
        UpdateCase{"a value with a CR is refused", "[u]\nk=1\n", "u", "k", "a\rb", "[u]\nk=1\n"},
        UpdateCase{"a key with '=' is refused", "", "u", "a=b", "v", ""},
        UpdateCase{"an empty key is refused", "", "u", " ", "v", ""},
        UpdateCase{"a key like a comment is refused", "", "u", ";k", "v", ""},
        UpdateCase{"a key like a header is refused", "", "u", "[k]", "v", ""},
        UpdateCase{"an empty section is refused", "", "", "k", "v", ""},
        UpdateCase{"a section with a line break is refused", "", "u\n[x", "k", "v", ""}));

// Whatever the file holds, a write must read back as written and leave every other key as it read.
TEST(IniUpdate, writeReadsBackAndLosesNoOtherKey)
{
    // Each text is a different shape. They cover: empty; CRLF; a repeated section; malformed
    // lines; NUL, invalid UTF-8 and a section differing only by case; a header with no line end;
    // lone CRs, which do not end lines; a byte order mark; and a huge last line with no line end.
    const std::vector<std::string> texts{
        "",
        "[u]\r\na=1\r\nb=2\r\n",
        "[v]\nk=other\n[u]\nk=1\n[u]\nk=2\n",
        "junk\n[broken\n[u\n=\n;k=c\nk\n",
        withNul("[u]\n\0\xFF\xFE\n[U]\na=\"q\"\n"),
        "[u]",
        "[u]\ra=1\r",
        "\xEF\xBB\xBF[u]\nb = spaced \n",
        "[u]\n" + kLongLine,
    };
    // Probes include "U"/"A", which differs from "u"/"a" only by case and so is a separate
    // section, and "w", a section no text has.
    const std::vector<std::pair<std::string, std::string>> probes{{"u", "a"}, {"u", "b"}, {"u", "k"},
                                                                  {"v", "k"}, {"U", "A"}, {"w", "x"}};
    for (const std::string& text : texts) {
        for (const auto& [section, key] : probes) {
            // The value has inner quotes but starts with 'n', so lookup must not strip them;
            // reading back the same bytes shows the quote rule and the write agree.
            const std::string updated = iniUpdate(text, section, key, "new \"value\"");
            EXPECT_EQ(iniLookup(updated, section, key, "?"), "new \"value\"") << text;
            for (const auto& [otherSection, otherKey] : probes) {
                // The probe just written is skipped. Keys compare through lowerCaseKey because
                // they match without regard to case. Sections compare exactly, so writing "u"/"a"
                // must still leave "U"/"A" as it was.
                if (otherSection == section && lowerCaseKey(otherKey) == lowerCaseKey(key)) {
                    continue;
                }
                // Every other probe must read the same before and after the write, with "?"
                // standing for absent in both cases.
                EXPECT_EQ(iniLookup(updated, otherSection, otherKey, "?"), iniLookup(text, otherSection, otherKey, "?"))
                    << "writing " << section << "/" << key << " changed " << otherSection << "/" << otherKey;
            }
        }
    }
}

namespace {

// Counts how often a write locks. The EXPECTs fail the test if lock is taken twice without an
// unlock, or released when not held.
class RecordingMutex : public FileMutex
{
public:
    void lock() override
    {
        EXPECT_FALSE(held);
        held = true;
        ++locks;
    }
    void unlock() override
    {
        EXPECT_TRUE(held);
        held = false;
    }
    // True between lock and unlock; it must be false again once write returns.
    bool held = false;
    // Counts calls to lock; it is never reset.
    int locks = 0;
};

// Held by someone else for as long as anyone waits.
class HeldMutex : public FileMutex
{
public:
    // Any call to plain lock fails the test, because a write facing this mutex must only try for a
    // bounded time.
    void lock() override { ADD_FAILURE() << "a write waited without a deadline"; }
    void unlock() override { ADD_FAILURE() << "unlocked a lock it never took"; }
    // Records the patience it was given and always reports failure, as if the other holder kept
    // the lock for the whole wait.
    bool tryLockFor(std::chrono::milliseconds patience) override
    {
        asked = patience;
        return false;
    }
    // Compared with kFileLockPatience after the write, to prove the write waited that exact time.
    std::chrono::milliseconds asked{0};
};

// A real lock shared by several IniFile objects in one process, so the thread test can show that a
// held lock keeps their writes from interleaving.
class InProcessMutex : public FileMutex
{
public:
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

} // namespace

// A missing file is not an error: reads give the default until the first write creates the file
// with a CRLF section.
TEST(IniFile, missingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    TempFolder folder;
    IniFile store(folder / "Settings.ini");
    EXPECT_EQ(store.read("alice", "Visibility", "75"), "75");
    EXPECT_TRUE(store.write("alice", "Visibility", "50"));
    EXPECT_EQ(readBytes(folder / "Settings.ini"), "[alice]\r\nVisibility=50\r\n");
    // The lowercase key finds "Visibility", but the section "Alice" is not the section written, so
    // that read falls back to "75".
    EXPECT_EQ(store.read("alice", "visibility", "75"), "50");
    EXPECT_EQ(store.read("Alice", "visibility", "75"), "75");
}

TEST(IniFile, writeHoldsTheMutexAndReleasesIt)
{
    TempFolder folder;
    RecordingMutex mutex;
    IniFile store(folder / "Settings.ini", &mutex);
    EXPECT_TRUE(store.write("u", "k", "v"));
    EXPECT_TRUE(store.write("u", "k", "v")); // unchanged: nothing to replace, still under the lock
    // Two locks for two writes means each write takes the lock exactly once, including the one
    // that changes nothing.
    EXPECT_EQ(mutex.locks, 2);
    // Released at the end, so the next write will not trip the check in lock.
    EXPECT_FALSE(mutex.held);
}

TEST(IniFile, threadsWritingAtOnceLoseNoKey)
{
    TempFolder folder;
    InProcessMutex mutex;
    // Keys per thread. Each key is a new line, so every write changes the file.
    constexpr int kKeys = 300;
    auto writer = [&](const std::string& prefix) {
        // Each thread has its own IniFile on the same path; only the mutex is shared. A write that
        // merged into text read before taking the lock would drop the other thread's newest keys.
        IniFile store(folder / "Settings.ini", &mutex);
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_TRUE(store.write("u", prefix + std::to_string(i), std::to_string(i)));
        }
    };
    // The "a" and "b" prefixes keep the two threads' keys apart, so every one of the 600 keys can
    // be checked.
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    // A fresh store without a mutex reads the file as the two writers left it.
    IniFile store(folder / "Settings.ini");
    for (int i = 0; i < kKeys; ++i) {
        // "lost" as the default marks a key that some write overwrote.
        EXPECT_EQ(store.read("u", std::string("a").append(std::to_string(i)), "lost"), std::to_string(i));
        EXPECT_EQ(store.read("u", std::string("b").append(std::to_string(i)), "lost"), std::to_string(i));
    }
}

TEST(IniFile, failedWriteLeavesTheOldFile)
{
    TempFolder folder;
    // A plain file stands where a folder should be, so the path below it cannot exist.
    writeBytes(folder / "plain", "a file, not a folder");
    EXPECT_FALSE(IniFile(folder / "plain" / "Settings.ini").write("u", "k", "v"));
    // A write does not create missing parent folders; it fails instead.
    EXPECT_FALSE(IniFile(folder / "missing" / "Settings.ini").write("u", "k", "v"));

    // A settings "file" that cannot be read must not be replaced by one holding a single key.
    std::filesystem::create_directory(folder / "Settings.ini");
    writeBytes(folder / "Settings.ini" / "inner", "kept");
    // The settings path is a folder here. The write must fail rather than stand a new file holding
    // one key in its place.
    EXPECT_FALSE(IniFile(folder / "Settings.ini").write("u", "k", "v"));
    EXPECT_EQ(readBytes(folder / "Settings.ini" / "inner"), "kept");

    const std::string old = "[u]\nk=old\n";
    writeBytes(folder / "kept.ini", old);
    // A value with a line break is refused before anything touches the file.
    EXPECT_FALSE(IniFile(folder / "kept.ini").write("u", "k", "line\nbreak"));
    EXPECT_EQ(readBytes(folder / "kept.ini"), old);
    // Only the files made by the test remain. The failed writes left no temporary file and created
    // nothing under "plain" or "missing".
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Settings.ini", "kept.ini", "plain"}));
}

// /proc refuses new files even to root: an existing file in a folder that takes no new files.
TEST(IniFile, folderThatTakesNoNewFilesLeavesTheOldFile)
{
    // The file exists and can be read, but its folder takes no new file, so a write that builds
    // its new copy beside the file cannot finish.
    const std::filesystem::path file = "/proc/version";
    const auto old = readWholeFile(file);
    // Skipped on systems without /proc.
    if (!old) {
        GTEST_SKIP() << "no /proc/version here";
    }
    EXPECT_FALSE(IniFile(file).write("u", "k", "v"));
    // The content read back must be exactly what was there before the failed write.
    EXPECT_EQ(readWholeFile(file), old);
}

TEST(IniFile, readOnlyFolderLeavesTheOldFile)
{
    TempFolder folder;
    const auto inner = folder / "app";
    std::filesystem::create_directory(inner);
    writeBytes(inner / "Settings.ini", "[u]\r\nk=old\r\n");
    // The folder keeps read and search but loses write permission. The file inside is still
    // writable on its own.
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Creating a probe file shows whether the permission bits actually stop this user. A
    // privileged user can pass them, and the test would then prove nothing.
    const bool bitsBite = !std::ofstream(inner / "probe");
    if (!bitsBite) {
        // Write permission is restored before skipping, so TempFolder can still remove the folder.
        std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    // The write must fail even though the file itself could be opened for writing, and must leave
    // it as it was.
    EXPECT_FALSE(IniFile(inner / "Settings.ini").write("u", "k", "new"));
    // Restored before the final check, so cleanup can run whatever the result.
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    EXPECT_EQ(readBytes(inner / "Settings.ini"), "[u]\r\nk=old\r\n");
}

TEST(SettingsStore, eachUserHasASectionOfSettingsIni)
{
    TempFolder folder;
    // Both stores share one folder and so one Settings.ini, each with its own section.
    SettingsStore alice(folder.path(), "alice");
    SettingsStore bob(folder.path(), "bob");
    EXPECT_EQ(alice.file(), folder / "Settings.ini");
    EXPECT_TRUE(alice.writeSetting("Sequence", "Random"));
    EXPECT_TRUE(bob.writeSetting("Sequence", "Ordered"));
    EXPECT_TRUE(alice.writeSetting("CurrentWallpaper", "/home/alice/été.jpg"));
    EXPECT_EQ(alice.readSetting("Sequence", "Ordered"), "Random");
    EXPECT_EQ(bob.readSetting("Sequence", "Random"), "Ordered");
    EXPECT_EQ(alice.readSetting("currentWallpaper", ""), "/home/alice/été.jpg");
    EXPECT_EQ(bob.readSetting("currentWallpaper", ""), "");
    // Sections appear in the order the users first wrote, and keys in write order, all with CRLF.
    // The second user's write did not disturb the first user's section.
    EXPECT_EQ(readBytes(folder / "Settings.ini"),
              "[alice]\r\nSequence=Random\r\nCurrentWallpaper=/home/alice/été.jpg\r\n[bob]\r\nSequence=Ordered\r\n");
}

// Parameterised over every kind of hostile file the support code can plant at the settings path.
class SettingsOnHostileFile : public ::testing::TestWithParam<Hostile>
{};

TEST_P(SettingsOnHostileFile, answersAtOnceFallsBackAndOverwritesNothing)
{
    using namespace vistrel::testing;
    const Hostile kind = GetParam();
    TempFolder folder;
    const auto file = folder / "Settings.ini";
    // Plants the given kind at the path, with the given text where that kind holds text at all.
    plantHostile(kind, file, "[u]\r\nVisibility=50\r\n", folder);
    // A snapshot of the path as it was, to show later that a failed write left it untouched.
    const PathState before = stateOf(file);
    const auto namesBefore = folder.names();
    RecordingMutex mutex;
    IniFile store(file, &mutex);

    // withinDeadline yields an empty result if the call does not return in time; that is how a
    // read blocking on a FIFO or a device would show.
    const auto read = withinDeadline([&] { return store.read("u", "Visibility", "75"); });
    ASSERT_TRUE(read) << "the read did not return";
    // Only the read-only file and the link give the planted text; every other kind must make the
    // read fall back to "75".
    const bool holdsGoodFile = kind == Hostile::ReadOnly || kind == Hostile::Link;
    EXPECT_EQ(*read, holdsGoodFile ? "50" : "75");

    const auto written = withinDeadline([&] { return store.write("u", "Visibility", "60"); });
    ASSERT_TRUE(written) << "the write did not return";
    // Neither the read nor the write may leave a temporary file behind or remove the planted
    // thing.
    EXPECT_EQ(folder.names(), namesBefore) << "a file was added or removed";
    // A file the store cannot read, or may not write, is refused whole: the write returns false
    // and the path is unchanged.
    if (isUnreadable(kind) || kind == Hostile::ReadOnly) {
        // A file the store cannot read or may not write is not replaced by one of its own.
        EXPECT_FALSE(*written);
        EXPECT_EQ(stateOf(file), before);
        return;
    }
    EXPECT_TRUE(*written);
    EXPECT_EQ(store.read("u", "Visibility", "75"), "60");
    // A garbage file can be read, so the update adds its key after the bytes already there.
    if (kind == Hostile::Garbage) {
        EXPECT_TRUE(readBytes(file).starts_with(garbageBytes())) << "the lines already there are kept";
    } else {
        EXPECT_EQ(std::filesystem::read_symlink(file), folder / "elsewhere" / "target") << "the link stays";
        EXPECT_EQ(readBytes(folder / "elsewhere" / "target"), "[u]\r\nVisibility=60\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsOnHostileFile, ::testing::ValuesIn(vistrel::testing::kAllHostileKinds));

// A write that cannot be made says why, in words a user can act on, and changes nothing.
TEST(IniFile, failedWriteSaysWhy)
{
    TempFolder folder;
    const auto file = folder / "Settings.ini";
    writeBytes(file, "[u]\r\nk=v\r\n");

    // The held mutex makes the write give up after the patience instead of blocking the caller.
    HeldMutex held;
    const WriteResult locked = IniFile(file, &held).write("u", "k", "w");
    EXPECT_FALSE(locked);
    // The write asked for exactly kFileLockPatience, no more and no less.
    EXPECT_EQ(held.asked, kFileLockPatience);
    EXPECT_NE(locked.error.find("is locked by another program"), std::string::npos) << locked.error;

    // 10u << 20 is 10,485,760 bytes, a valid section padded by a comment line of 'x', so only its
    // size is wrong.
    std::string huge = "[u]\r\nk=v\r\n;";
    huge.resize(10u << 20, 'x');
    writeBytes(file, huge);
    const WriteResult tooLarge = IniFile(file).write("u", "k", "w");
    EXPECT_FALSE(tooLarge);
    // The message gives the file's size and the limit in MB.
    EXPECT_NE(tooLarge.error.find("holds 10 MB, more than the 4 MB"), std::string::npos) << tooLarge.error;
    // A refused write must not shorten or rewrite the oversized file.
    EXPECT_EQ(std::filesystem::file_size(file), huge.size());

    // A value with a line break is refused with some message; its wording is not fixed here.
    const WriteResult refused = IniFile(file).write("u", "k", "a\nb");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error.empty());
    // A successful write, which here creates new.ini, carries an empty error.
    EXPECT_TRUE(IniFile(folder / "new.ini").write("u", "k", "v").error.empty());
}

// A full disk: the change is refused with the disk's own error and the file stays whole. The
// disk is a small tmpfs, where the test may mount one (root in a container); otherwise skipped.
TEST(IniFile, fullDiskKeepsTheFileAndSaysWhy)
{
    TempFolder folder;
    const auto disk = folder / "disk";
    std::filesystem::create_directory(disk);
    // A 16 KiB tmpfs. Mounting needs privileges, so failure only skips the test, and the shell's
    // error output is discarded.
    const std::string mount = "mount -t tmpfs -o size=16k tmpfs '" + disk.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    // Unmounts in its destructor, so the tmpfs is removed on every way out of the test. The
    // command's result is ignored.
    struct Unmount
    {
        std::string command;
        ~Unmount() { [[maybe_unused]] const int ignored = std::system(command.c_str()); }
    } unmount{"umount '" + disk.string() + "'"};

    const auto file = disk / "Settings.ini";
    std::string text = "[u]\r\nk=v\r\n";
    // The file is padded with ';' to 6000 bytes, a valid section followed by comment characters.
    text.resize(6000, ';');
    writeBytes(file, text);
    // 6000 + 7000 = 13000 of 16384 bytes leaves at most 3384 free before block rounding, too
    // little for a new 6000-byte copy.
    writeBytes(disk / "filler", std::string(7000, 'x')); // what is left is less than a second copy

    IniFile store(file);
    const WriteResult result = store.write("u", "k", "w");
    EXPECT_FALSE(result);
    // The message carries the system's own text for a full disk.
    EXPECT_NE(result.error.find("No space left on device"), std::string::npos) << result.error;
    EXPECT_EQ(readBytes(file), text);
    // The same store still reads the old value, so the failed write left no stale text behind in
    // the store.
    EXPECT_EQ(store.read("u", "k", "d"), "v");

    // With the filler gone there is room for a copy, and the same store must now succeed; a
    // failure earlier does not stick.
    std::filesystem::remove(disk / "filler");
    EXPECT_TRUE(store.write("u", "k", "w"));
    EXPECT_EQ(store.read("u", "k", "d"), "w");
}

TEST(IniFile, largestAcceptedFileIsReadAndOneByteMoreIsNot)
{
    TempFolder folder;
    const auto file = folder / "Settings.ini";
    // The limit is counted in file bytes: text of exactly filelimits::kSettings bytes is read, and
    // one byte more is not.
    std::string text = "[u]\r\nk=v\r\n;";
    text.resize(filelimits::kSettings, 'x');
    writeBytes(file, text);
    EXPECT_EQ(IniFile(file).read("u", "k", "d"), "v");
    writeBytes(file, text + "x");
    // Over the limit the whole file is passed over, so even the key at its start gives the
    // default.
    EXPECT_EQ(IniFile(file).read("u", "k", "d"), "d");
    EXPECT_FALSE(IniFile(file).write("u", "k", "w"));
    // The refused write leaves the oversized file at its size.
    EXPECT_EQ(std::filesystem::file_size(file), filelimits::kSettings + 1);
}

// Reads are served from the text read before while the file is unchanged; any other version of
// it, written in place or by another program's rename, is read again.
TEST(IniFile, readsAChangedFileAgain)
{
    TempFolder folder;
    const auto file = folder / "Settings.ini";
    // A time an hour back that the test can set again, so a file's time can be made the same as on
    // an earlier read.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    writeBytes(file, "[u]\r\nk=1\r\n");
    std::filesystem::last_write_time(file, old);
    IniFile store(file);
    EXPECT_EQ(store.read("u", "k", "d"), "1");

    // Same size, new content, and a new modification time from the write; the next read must see
    // "2".
    writeBytes(file, "[u]\r\nk=2\r\n"); // in place, same size
    EXPECT_EQ(store.read("u", "k", "d"), "2");
    // The time goes back to that of the first read, with the same size. The read must still give
    // "2" and not bring back the first text "1".
    std::filesystem::last_write_time(file, old);
    EXPECT_EQ(store.read("u", "k", "d"), "2");

    writeBytes(folder / "other", "[u]\r\nk=3\r\n");
    std::filesystem::last_write_time(folder / "other", old);
    // Renaming another file over the path gives the same size and the same old time as before.
    // Only the file itself is new, and the read must notice that.
    std::filesystem::rename(folder / "other", file);
    EXPECT_EQ(store.read("u", "k", "d"), "3");

    IniFile writer(file);
    // A write by another IniFile object must also be seen by this store.
    EXPECT_TRUE(writer.write("u", "k", "4"));
    EXPECT_EQ(store.read("u", "k", "d"), "4");
    std::filesystem::remove(file);
    // Once the file is removed, reads fall back to the default.
    EXPECT_EQ(store.read("u", "k", "d"), "d");
}

TEST(IniFile, writeUnderTheLockRemovesTemporaryFilesOfKilledWrites)
{
    TempFolder folder;
    const auto file = folder / "Settings.ini";
    writeBytes(file, "[u]\r\nk=1\r\n");
    // A temporary name with a digits-only suffix, 100000 bytes, last written two minutes ago.
    writeBytes(folder / ".Settings.ini.tmp-123456789", std::string(100000, 'x'));
    std::filesystem::last_write_time(folder / ".Settings.ini.tmp-123456789",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    // A writer of another user, who takes another lock, may be filling this one right now.
    writeBytes(folder / ".Settings.ini.tmp-987", "fresh");
    // An empty suffix and one with a letter do not have the temporary-file name form, so they must
    // stay.
    writeBytes(folder / ".Settings.ini.tmp-", "no number: not ours");
    writeBytes(folder / ".Settings.ini.tmp-12x", "not ours");
    // A temporary file of another file is left to that file's writer.
    writeBytes(folder / ".Library.ostr.tmp-42", "another file's: its own writer removes it");
    // A directory with a matching name must stay too.
    std::filesystem::create_directory(folder / ".Settings.ini.tmp-7");

    // Without the lock a temporary file may belong to a writer at work: it stays.
    EXPECT_TRUE(IniFile(file).write("u", "k", "2"));
    // The unlocked write above left even the stale temporary file in place.
    EXPECT_TRUE(std::filesystem::exists(folder / ".Settings.ini.tmp-123456789"));

    RecordingMutex mutex;
    // Under the lock, the write removes only the stale regular file with the right prefix and a
    // digits-only suffix. The fresh one of the same form stays, as do the directory and every
    // other name.
    EXPECT_TRUE(IniFile(file, &mutex).write("u", "k", "3"));
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{".Library.ostr.tmp-42", ".Settings.ini.tmp-", ".Settings.ini.tmp-12x",
                                        ".Settings.ini.tmp-7", ".Settings.ini.tmp-987", "Settings.ini"}));
    // The clean-up did not disturb the write itself.
    EXPECT_EQ(readBytes(file), "[u]\r\nk=3\r\n");
}
