/*
 * Exercises LibraryRows, a list of library entries that also keeps a lower-case key for each path,
 * so a path that differs from a listed one only in letter case is refused. Entries are added as
 * name and path pairs. The tests then check the row order, the keys and the lookup through size,
 * at, keyAt and contains after adding, removing marked rows and clearing.
 */
#include "common/LibraryRows.h"
#include "common/TextCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

// Collects the paths in row order, so a test can compare the whole list at once.
std::vector<std::string> paths(const LibraryRows& rows)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        result.push_back(rows.at(i).path);
    }
    return result;
}

TEST(LibraryRows, refusesAPathAlreadyListedInAnotherLetterCase)
{
    LibraryRows rows;
    EXPECT_TRUE(rows.add({"A.JPG", "/Pics/A.JPG"}));
    // Refused because both paths give the key "/pics/a.jpg"; the names differ here and on the next
    // line, so only the path decides.
    EXPECT_FALSE(rows.add({"a.jpg", "/pics/a.jpg"}));
    EXPECT_FALSE(rows.add({"Ä.jpg", "/pics/a.jpg"}));
    // The folding covers non-ASCII letters too: this path is new, but "/pics/ä.jpg" then lowers to
    // the same key and is refused.
    EXPECT_TRUE(rows.add({"Ä.jpg", "/Pics/Ä.jpg"}));
    EXPECT_FALSE(rows.add({"ä.jpg", "/pics/ä.jpg"}));
    EXPECT_EQ(paths(rows), (std::vector<std::string>{"/Pics/A.JPG", "/Pics/Ä.jpg"}));
    // The row keeps its text as given; only the key is lowered.
    EXPECT_EQ(rows.at(0).name, "A.JPG");
    EXPECT_EQ(rows.keyAt(0), "/pics/a.jpg");
    EXPECT_EQ(rows.keyAt(1), "/pics/ä.jpg");
}

TEST(LibraryRows, refusesEntriesTooLongForTheFile)
{
    LibraryRows rows;
    // A path of kMaxLibraryTextBytes + 2 bytes or a name of kMaxLibraryTextBytes + 1 is refused,
    // while a path of exactly kMaxLibraryTextBytes bytes is kept.
    const std::string longName(kMaxLibraryTextBytes + 1, 'x');
    EXPECT_FALSE(rows.add({"a.jpg", "/" + longName}));
    EXPECT_FALSE(rows.add({longName, "/a.jpg"}));
    const std::string longest(kMaxLibraryTextBytes - 1, 'y');
    EXPECT_TRUE(rows.add({"a.jpg", "/" + longest}));
    EXPECT_EQ(rows.size(), 1U);
}

struct RemoveCase
{
    const char* what;
    std::vector<bool> marked;
    std::vector<std::string> kept;
};

TEST(LibraryRows, removesEveryMarkedRowAndFreesItsKey)
{
    const std::vector<RemoveCase> cases = {
        {"nothing marked", {false, false, false, false}, {"/a", "/b", "/c", "/d"}},
        {"two adjacent rows", {false, true, true, false}, {"/a", "/d"}},
        {"first and last", {true, false, false, true}, {"/b", "/c"}},
        {"every row", {true, true, true, true}, {}},
        {"marks shorter than the list", {true}, {"/b", "/c", "/d"}},
    };
    for (const RemoveCase& c : cases) {
        LibraryRows rows;
        for (const char* p : {"/a", "/b", "/c", "/d"}) {
            // p + 1 skips the slash, so "/a" gets the name "a".
            rows.add({p + 1, p});
        }
        const std::size_t removed = rows.removeMarked(c.marked);
        EXPECT_EQ(paths(rows), c.kept) << c.what;
        // With the marks {false, true, true, false}, /b and /c go and removeMarked returns 2.
        EXPECT_EQ(removed, 4 - c.kept.size()) << c.what;
        for (const char* p : {"/a", "/b", "/c", "/d"}) {
            // Each removed path must also be gone from the key index, not only from the list.
            const bool kept = std::find(c.kept.begin(), c.kept.end(), p) != c.kept.end();
            EXPECT_EQ(rows.contains(p), kept) << c.what << " " << p;
        }
    }
}

TEST(LibraryRows, clearFreesEveryKey)
{
    LibraryRows rows;
    rows.add({"a.jpg", "/a.jpg"});
    rows.clear();
    EXPECT_TRUE(rows.empty());
    // Succeeds only because clear dropped the key "/a.jpg" as well as the row.
    EXPECT_TRUE(rows.add({"a.jpg", "/A.jpg"}));
}

TEST(LibraryRows, findsEveryKeyAsTheListGrowsAndShrinks)
{
    LibraryRows rows;
    const int count = 5000; // several times the first size of the key index
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(rows.add({"p.jpg", "/Pics/" + std::to_string(i) + "/P.JPG"})) << i;
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_FALSE(rows.add({"p.jpg", "/pics/" + std::to_string(i) + "/p.jpg"})) << i;
    }

    std::vector<bool> marked(count);
    // Marks rows 0, 3, …, 4998, so 1667 rows go and 3333 stay.
    for (int i = 0; i < count; i += 3) {
        marked[static_cast<std::size_t>(i)] = true;
    }
    rows.removeMarked(marked);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows.contains("/pics/" + std::to_string(i) + "/p.jpg"), i % 3 != 0) << i;
    }
    // After the rows close up, each remaining key must still sit at the same index as its row.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows.keyAt(r), lowerCaseKey(rows.at(r).path));
    }
    // Row 0 was removed, so its path can be added again; row 1 stayed, so its lower-cased path is
    // still refused.
    EXPECT_TRUE(rows.add({"p.jpg", "/pics/0/p.jpg"}));
    EXPECT_FALSE(rows.add({"p.jpg", "/pics/1/p.jpg"}));
}

} // namespace
