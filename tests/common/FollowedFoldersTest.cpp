/*
 * Checks the followed-folders list. parseFollowedFolders reads one escaped absolute path per line
 * and normalises them, encodeFollowedFolders writes them back, and isInFollowedFolder tests
 * whether a path lies below a folder. updateFollowedFile takes the given FileMutex, reads the
 * file, lets a callback edit the list and writes it back. It returns an empty string on success
 * and a message on failure. The two mutex doubles count lock calls or refuse the timed lock.
 */
#include "common/FollowedFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vistrel;
namespace fs = std::filesystem;

namespace {

struct ParseCase
{
    const char* name;
    std::string bytes;
    std::vector<std::string> folders;
};

// Lets gtest name each parameterised run by its case name.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class FollowedParseTest : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(FollowedParseTest, readsTheFoldersThatAreWhole)
{
    EXPECT_EQ(parseFollowedFolders(GetParam().bytes), GetParam().folders);
}

const ParseCase kParseCases[] = {
    {"empty", "", {}},
    {"oneLinePerFolderInOrder", "/b\n/a\n", {"/b", "/a"}},
    {"lastLineWithoutLineEnd", "/a\n/b", {"/a", "/b"}},
    {"crlfLineEnds", "/a\r\n/b\r\n", {"/a", "/b"}},
    {"trailingSlashesGo", "/a/\n/b//\n/\n", {"/a", "/b", "/"}},
    {"duplicatesAndBlankLinesGo", "/a\n\n/a/\n/b\n", {"/a", "/b"}},
    {"relativePathsGo", "a/b\n~/x\n/c\n", {"/c"}},
    {"escapes", "/a\\nb\n/c\\\\d\n/e\\rf\n", {"/a\nb", "/c\\d", "/e\rf"}},
    {"bytesThatAreNoUtf8", "/\xff\xfe\n", {"/\xff\xfe"}},
    {"caseDiffersIsAnotherFolder", "/Pics\n/pics\n", {"/Pics", "/pics"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FollowedParseTest, ::testing::ValuesIn(kParseCases));

TEST(FollowedFolders, encodingReadsBackEveryByte)
{
    std::string odd = "/";
    // The name holds every byte from 1 to 255 except '/', so encoding and parsing must carry any
    // byte through unchanged.
    for (int c = 1; c < 256; ++c) {
        if (c != '/') {
            odd += static_cast<char>(c);
        }
    }
    const std::vector<std::string> folders{"/plain", odd, "/ends\\", "/line\nfeed\r"};
    EXPECT_EQ(parseFollowedFolders(encodeFollowedFolders(folders)), folders);
}

TEST(FollowedFolders, listIsBounded)
{
    std::string bytes;
    // Ten lines more than kMaxFollowedFolders are written, and only kMaxFollowedFolders come back.
    for (std::size_t i = 0; i < kMaxFollowedFolders + 10; ++i) {
        bytes += "/f" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(parseFollowedFolders(bytes).size(), kMaxFollowedFolders);
}

struct InsideCase
{
    const char* path;
    const char* folder;
    bool inside;
};

TEST(FollowedFolders, pathIsInsideOnlyBelowTheFolder)
{
    // Only paths strictly below the folder count: the folder itself, the sibling /p2 and a path
    // that differs in case do not, and "/" holds every absolute path.
    const InsideCase cases[] = {
        {"/p/a.jpg", "/p", true}, {"/p/s/a.jpg", "/p", true}, {"/p2/a.jpg", "/p", false},
        {"/p", "/p", false},      {"/a.jpg", "/", true},      {"/P/a.jpg", "/p", false},
    };
    for (const InsideCase& c : cases) {
        EXPECT_EQ(isInFollowedFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

// Counts how often the file's lock was taken.
class CountingMutex : public FileMutex
{
public:
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;
};

class RefusingMutex : public FileMutex
{
public:
    void lock() override {}
    void unlock() override {}
    // A timed lock that always fails makes the update give up before it reads or writes anything.
    bool tryLockFor(std::chrono::milliseconds) override { return false; }
};

TEST(FollowedFile, updatesUnderTheLockAndReadsBack)
{
    const vistrel::testing::TempFolder folder;
    const fs::path file = folder / "Followed.txt";
    CountingMutex mutex;
    // "/a/" is stored as "/a", each update takes and releases the lock once, and only Followed.txt
    // is left in the folder.
    EXPECT_EQ(updateFollowedFile(file, mutex, [](std::vector<std::string>& list) { list.push_back("/a/"); }), "");
    EXPECT_EQ(updateFollowedFile(file, mutex, [](std::vector<std::string>& list) { list.push_back("/b"); }), "");
    EXPECT_EQ(readFollowedFile(file), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(mutex.locks, 2);
    EXPECT_EQ(mutex.unlocks, 2);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Followed.txt"}));
}

TEST(FollowedFile, unchangedListIsNotRewritten)
{
    const vistrel::testing::TempFolder folder;
    const fs::path file = folder / "Followed.txt";
    CountingMutex mutex;
    ASSERT_EQ(updateFollowedFile(file, mutex, [](std::vector<std::string>& list) { list = {"/a"}; }), "");
    const auto before = fs::last_write_time(file);
    // The modification time is set back an hour, so a rewrite would show as a changed time.
    fs::last_write_time(file, before - std::chrono::hours(1));
    // "/a/" normalises to the "/a" already listed, so the list is unchanged and the file keeps the
    // back-dated time.
    EXPECT_EQ(updateFollowedFile(file, mutex, [](std::vector<std::string>& list) { list.push_back("/a/"); }), "");
    EXPECT_EQ(fs::last_write_time(file), before - std::chrono::hours(1));
}

TEST(FollowedFile, failuresLeaveTheFileAndSayWhy)
{
    const vistrel::testing::TempFolder folder;
    const fs::path file = folder / "Followed.txt";
    RefusingMutex refusing;
    bool changed = false;
    EXPECT_NE(updateFollowedFile(file, refusing, [&](std::vector<std::string>&) { changed = true; }), "");
    EXPECT_FALSE(changed);
    EXPECT_FALSE(fs::exists(file));

    // A folder in the file's place (or any file that cannot be read) is not replaced.
    fs::create_directory(file);
    CountingMutex mutex;
    // Because the existing path cannot be read as a file, the update reports an error and the
    // directory stays in place.
    EXPECT_NE(updateFollowedFile(file, mutex, [](std::vector<std::string>& list) { list.push_back("/a"); }), "");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(readFollowedFile(file).empty());
}

} // namespace
