/*
 * Tests replaceFileAtomically and readWholeFile against real files in a TempFolder.
 * replaceFileAtomically returns an empty string on success and a reason otherwise. The tests check
 * the bytes written, that no temporary file stays in the folder, that a replaced file keeps its
 * permissions and its link, and how a new file's mode follows who may write its folder.
 * readWholeFile gives the bytes, or nothing for a missing path, a folder or a file over its size
 * limit.
 */
#include "common/AtomicFile.h"
#include "common/FileReader.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vistrel;
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

TEST(AtomicFile, createsAMissingFileAndReplacesAnExistingOne)
{
    TempFolder folder;
    const auto file = folder / "data.bin";
    // The length is given explicitly so the embedded NUL is kept, checking that bytes pass through
    // unchanged rather than as a C string.
    EXPECT_EQ(replaceFileAtomically(file, std::string("first\0x", 7)), "");
    EXPECT_EQ(readBytes(file), std::string("first\0x", 7));
    EXPECT_EQ(replaceFileAtomically(file, "second, shorter or not"), "");
    EXPECT_EQ(readBytes(file), "second, shorter or not");
    // An empty write leaves an empty file, not a missing one.
    EXPECT_EQ(replaceFileAtomically(file, ""), "");
    EXPECT_EQ(readBytes(file), "");
    // names lists every entry in the folder, so a leftover temporary file under any name fails
    // here.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"data.bin"}) << "a temporary file stayed behind";
}

TEST(AtomicFile, keepsThePermissionsOfTheReplacedFile)
{
    TempFolder folder;
    const auto file = folder / "data.bin";
    writeBytes(file, "old");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_EQ(replaceFileAtomically(file, "new"), "");
    // The mode set above, 0640, must come through the replacement unchanged.
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
}

// Running as root, permission bits do not stop a write; these places fail for everyone.
struct UnwritablePlace
{
    const char* what;
    // Builds the failing situation inside the given folder and returns the path to be written.
    std::filesystem::path (*prepare)(const TempFolder&); // returns the file to write
};

void PrintTo(const UnwritablePlace& place, std::ostream* out)
{
    *out << place.what;
}

class AtomicFileFailure : public ::testing::TestWithParam<UnwritablePlace>
{};

TEST_P(AtomicFileFailure, reportsTheReasonAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    writeBytes(folder / "keep.txt", "untouched");
    const auto file = GetParam().prepare(folder);
    // The names are taken after prepare, so only what replaceFileAtomically adds or removes
    // changes the comparison.
    const auto before = folder.names();
    const std::string reason = replaceFileAtomically(file, "new bytes");
    EXPECT_NE(reason, "") << GetParam().what;
    EXPECT_EQ(folder.names(), before) << GetParam().what;
    EXPECT_EQ(readBytes(folder / "keep.txt"), "untouched");
}

INSTANTIATE_TEST_SUITE_P(Places, AtomicFileFailure,
                         ::testing::Values(UnwritablePlace{"folder does not exist",
                                                           [](const TempFolder& f) {
                                                               return f / "missing" / "data.bin";
                                                           }},
                                           UnwritablePlace{"parent is a regular file",
                                                           [](const TempFolder& f) {
                                                               writeBytes(f / "plain", "a file, not a folder");
                                                               return f / "plain" / "data.bin";
                                                           }},
                                           UnwritablePlace{"target is a folder", [](const TempFolder& f) {
                                                               // The folder at the target path holds a file, and
                                                               // both must survive the failed write.
                                                               std::filesystem::create_directory(f / "data.bin");
                                                               writeBytes(f / "data.bin" / "inner", "x");
                                                               return f / "data.bin";
                                                           }}));

TEST(AtomicFile, readOnlyFolderKeepsTheOldFile)
{
    TempFolder folder;
    const auto inner = folder / "ro";
    std::filesystem::create_directory(inner);
    writeBytes(inner / "data.bin", "old");
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root ignores the permission bits; the same fault is covered above by places that fail for everyone.
    const bool bitsBite = !std::ofstream(inner / "probe");
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    if (!bitsBite) {
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_NE(replaceFileAtomically(inner / "data.bin", "new"), "");
    // Write permission is restored before the old content is read and before the folder is
    // removed.
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    EXPECT_EQ(readBytes(inner / "data.bin"), "old");
}

TEST(ReadWholeFile, givesTheBytesOrNothing)
{
    TempFolder folder;
    std::string binary;
    // Taken modulo 256, i * 7 runs through every byte value, NUL included, because 7 and 256 share
    // no factor.
    for (int i = 0; i < 200000; ++i) {
        binary.push_back(static_cast<char>(i * 7));
    }
    writeBytes(folder / "binary", binary);
    writeBytes(folder / "empty", "");
    std::filesystem::create_directory(folder / "dir");

    EXPECT_EQ(readWholeFile(folder / "binary"), binary);
    // An empty file gives an empty string, which is distinct from nothing.
    EXPECT_EQ(readWholeFile(folder / "empty"), std::string());
    EXPECT_EQ(readWholeFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(readWholeFile(folder / "dir"), std::nullopt);
}

TEST(ReadWholeFile, refusesAFileBeyondItsLimit)
{
    TempFolder folder;
    writeBytes(folder / "ten", "0123456789");
    // The limit is inclusive: the 10-byte file passes a limit of 10 and is refused at 9.
    EXPECT_EQ(readWholeFile(folder / "ten", 10), "0123456789");
    EXPECT_EQ(readWholeFile(folder / "ten", 9), std::nullopt);
}

// Root may write any file, so permission bits alone say read-only, as they do on Windows.
TEST(AtomicFile, refusesToReplaceAReadOnlyFileAndSaysWhy)
{
    TempFolder folder;
    const auto file = folder / "data.bin";
    writeBytes(file, "old");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string reason = replaceFileAtomically(file, "new");
    // The reason must name the cause, and the old bytes must stay with no temporary file beside
    // them.
    EXPECT_NE(reason.find("read-only"), std::string::npos) << reason;
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"data.bin"});
}

// folderMode is set on the folder with chmod, umask is in force during the write, and expected is
// the new file's permission bits.
struct SharedFolderCase
{
    const char* what;
    mode_t folderMode;
    mode_t umask;
    mode_t expected;
};

void PrintTo(const SharedFolderCase& c, std::ostream* out)
{
    *out << c.what;
}

class NewFilePermissions : public ::testing::TestWithParam<SharedFolderCase>
{};

// A portable folder shared by several users: the first writer's umask must not lock the others out.
TEST_P(NewFilePermissions, newFileLetsWriteWhoMayWriteItsFolder)
{
    const SharedFolderCase& c = GetParam();
    TempFolder folder;
    const auto shared = folder / "app";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    // The umask applies to the whole process, so it is set only around this one call and restored
    // right after it.
    const mode_t old = ::umask(c.umask);
    const std::string reason = replaceFileAtomically(shared / "Settings.ini", "[u]\r\n");
    ::umask(old);
    ASSERT_EQ(reason, "");
    struct stat info = {};
    ASSERT_EQ(::stat((shared / "Settings.ini").c_str(), &info), 0);
    // For example, with the folder at 0775 and a umask of 077, the group may write the folder, so
    // the new file is 0660 despite the umask; with 0755 the umask holds and the file is 0600.
    EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << (info.st_mode & 07777);
    // Only a new file takes them: a replaced one keeps its own.
    ASSERT_EQ(::chmod((shared / "Settings.ini").c_str(), 0640), 0);
    ASSERT_EQ(replaceFileAtomically(shared / "Settings.ini", "[v]\r\n"), "");
    ASSERT_EQ(::stat((shared / "Settings.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A sticky folder (01777) gets the umask's 0600 even though everyone may write it, and with a
// umask of 022 and no other writers the file is 0644.
INSTANTIATE_TEST_SUITE_P(Folders, NewFilePermissions,
                         ::testing::Values(SharedFolderCase{"everyone may write the folder", 0777, 077, 0666},
                                           SharedFolderCase{"the group may write the folder", 0775, 077, 0660},
                                           SharedFolderCase{"only the owner may write the folder", 0755, 077, 0600},
                                           SharedFolderCase{"the umask's own choice stays", 0755, 022, 0644},
                                           SharedFolderCase{"a sticky folder shares nothing", 01777, 077, 0600}));

TEST(AtomicFile, replacesTheTargetOfALinkAndKeepsTheLink)
{
    TempFolder folder;
    // The user's own folder, which nobody else may write.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    std::filesystem::create_directory(folder / "kept");
    writeBytes(folder / "kept" / "real.ini", "old");
    std::filesystem::create_symlink(folder / "kept" / "real.ini", folder / "link.ini");
    ASSERT_EQ(replaceFileAtomically(folder / "link.ini", "new"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(readBytes(folder / "kept" / "real.ini"), "new");
    // Only real.ini remains beside the link's target, so no temporary file stayed there.
    EXPECT_EQ(TempFolder::namesIn(folder / "kept"), std::vector<std::string>{"real.ini"});
}

// In a folder that others may write, a link may have been planted by one of them to have this
// user's program write over another of his files: the link is replaced, its target stays.
TEST(AtomicFile, replacesALinkInAFolderOthersMayWriteAndLeavesItsTarget)
{
    // A group-writable folder (0770) and a sticky one (01777) count as writable by others, just as
    // 0777 does.
    for (const mode_t mode : {mode_t(0777), mode_t(0770), mode_t(01777)}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        const auto shared = folder / "app";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        writeBytes(folder / "mine.txt", "the user's own");
        std::filesystem::create_symlink(folder / "mine.txt", shared / "Settings.ini");
        ASSERT_EQ(replaceFileAtomically(shared / "Settings.ini", "new"), "");
        EXPECT_FALSE(std::filesystem::is_symlink(shared / "Settings.ini"));
        EXPECT_EQ(readBytes(shared / "Settings.ini"), "new");
        EXPECT_EQ(readBytes(folder / "mine.txt"), "the user's own");
        // A link to nothing is replaced alike, and nothing is made where it pointed.
        std::filesystem::remove(shared / "Settings.ini");
        std::filesystem::create_symlink(folder / "made.txt", shared / "Settings.ini");
        ASSERT_EQ(replaceFileAtomically(shared / "Settings.ini", "newer"), "");
        EXPECT_EQ(readBytes(shared / "Settings.ini"), "newer");
        // The dangling link is replaced by a regular file, and its target path is never created.
        EXPECT_FALSE(std::filesystem::exists(folder / "made.txt"));
    }
}

TEST(AtomicFile, refusesToWriteOverWhatIsNoRegularFile)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", folder / "device");
    // A FIFO and a link to a character device are both refused with a reason.
    EXPECT_NE(replaceFileAtomically(folder / "fifo", "new"), "");
    EXPECT_NE(replaceFileAtomically(folder / "device", "new"), "");
    // Both stay as they were: the FIFO is not replaced by a regular file, and the link still
    // points at /dev/null.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo"));
    EXPECT_EQ(std::filesystem::read_symlink(folder / "device"), "/dev/null");
}
