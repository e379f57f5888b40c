#include "common/AtomicFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace vistrel;
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

TEST(AtomicFile, createsAMissingFileAndReplacesAnExistingOne)
{
    TempFolder folder;
    const auto file = folder / "data.bin";
    EXPECT_EQ(replaceFileAtomically(file, std::string("first\0x", 7)), "");
    EXPECT_EQ(readBytes(file), std::string("first\0x", 7));
    EXPECT_EQ(replaceFileAtomically(file, "second, shorter or not"), "");
    EXPECT_EQ(readBytes(file), "second, shorter or not");
    EXPECT_EQ(replaceFileAtomically(file, ""), "");
    EXPECT_EQ(readBytes(file), "");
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
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
}

// Running as root, permission bits do not stop a write; these places fail for everyone.
struct UnwritablePlace
{
    const char* what;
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
    if (!bitsBite)
        GTEST_SKIP() << "permission bits do not stop this user";
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_NE(replaceFileAtomically(inner / "data.bin", "new"), "");
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    EXPECT_EQ(readBytes(inner / "data.bin"), "old");
}

TEST(ReadWholeFile, givesTheBytesOrNothing)
{
    TempFolder folder;
    std::string binary;
    for (int i = 0; i < 200000; ++i)
        binary.push_back(static_cast<char>(i * 7));
    writeBytes(folder / "binary", binary);
    writeBytes(folder / "empty", "");
    std::filesystem::create_directory(folder / "dir");

    EXPECT_EQ(readWholeFile(folder / "binary"), binary);
    EXPECT_EQ(readWholeFile(folder / "empty"), std::string());
    EXPECT_EQ(readWholeFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(readWholeFile(folder / "dir"), std::nullopt);
}
