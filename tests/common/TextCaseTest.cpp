/*
 * Tests lowerCaseKey, which lowers the letters in UTF-8 text, and isValidUtf8, which checks that
 * text is well-formed UTF-8. The lowering rows show non-ASCII letters lowered and the result
 * sometimes longer than the input. Bytes that form no valid sequence are copied unchanged while
 * letters around them are still lowered; the validity rows list the well-formed and malformed
 * forms each answer depends on.
 */
#include "common/TextCase.h"

#include <gtest/gtest.h>

using namespace vistrel;

struct CaseRow
{
    const char* what;
    std::string input;
    std::string expected;
};

void PrintTo(const CaseRow& row, std::ostream* out)
{
    *out << row.what;
}

class LowerCaseKey : public ::testing::TestWithParam<CaseRow>
{};

TEST_P(LowerCaseKey, lowersLettersAndKeepsOtherBytes)
{
    EXPECT_EQ(lowerCaseKey(GetParam().input), GetParam().expected) << GetParam().what;
}

// Each malformed row ends with an ASCII letter that must still be lowered after the bad bytes, so
// a bad sequence can neither swallow the rest of the text nor stop it.
INSTANTIATE_TEST_SUITE_P(
    Texts, LowerCaseKey,
    ::testing::Values(CaseRow{"ascii path", "C:/Pics/A.JPG", "c:/pics/a.jpg"}, CaseRow{"empty", "", ""},
                      CaseRow{"latin letters", "/ÉCOLE/Ärger.JPG", "/école/ärger.jpg"},
                      CaseRow{"greek and cyrillic", "ΑΒΓ ЖЁ", "αβγ жё"},
                      CaseRow{"lower case grows a byte", "\xC8\xBA", "\xE2\xB1\xA5"},      // U+023A -> U+2C65
                      CaseRow{"four-byte letter", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"}, // U+10400 -> U+10428
                      CaseRow{"already lower and no letters", "/é/日本/ß_1.jpg", "/é/日本/ß_1.jpg"},
                      CaseRow{"stray bytes pass through",
                              "A\xFF"
                              "B\x80",
                              "a\xFF"
                              "b\x80"},
                      CaseRow{"overlong form passes through",
                              "\xC0\xAF"
                              "X",
                              "\xC0\xAF"
                              "x"},
                      CaseRow{"encoded surrogate passes through",
                              "\xED\xA0\x80"
                              "Q",
                              "\xED\xA0\x80"
                              "q"},
                      CaseRow{"sequence cut at the end", "\xC3\x89\xC3", "\xC3\xA9\xC3"},
                      CaseRow{"lead byte without continuation",
                              "\xC3"
                              "A",
                              "\xC3"
                              "a"},
                      CaseRow{"beyond U+10FFFF",
                              "\xF4\x90\x80\x80"
                              "Z",
                              "\xF4\x90\x80\x80"
                              "z"},
                      CaseRow{"nul byte kept", std::string("A\0B", 3), std::string("a\0b", 3)}));

struct Utf8Row
{
    const char* what;
    std::string text;
    bool valid;
};

void PrintTo(const Utf8Row& row, std::ostream* out)
{
    *out << row.what;
}

class ValidUtf8 : public ::testing::TestWithParam<Utf8Row>
{};

TEST_P(ValidUtf8, acceptsWellFormedTextOnly)
{
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid) << GetParam().what;
}

// Empty text and NUL bytes are valid; overlong forms, encoded surrogates, code points above the
// highest, stray continuation bytes, and sequences cut short by the end of the text or by an ASCII
// byte are not.
INSTANTIATE_TEST_SUITE_P(Texts, ValidUtf8,
                         ::testing::Values(Utf8Row{"empty", "", true},
                                           Utf8Row{"ascii with nul", std::string("a\0b", 3), true},
                                           Utf8Row{"two, three and four bytes", "é日\xF0\x90\x90\x80", true},
                                           Utf8Row{"highest code point", "\xF4\x8F\xBF\xBF", true},
                                           Utf8Row{"stray continuation", "a\x80", false},
                                           Utf8Row{"latin-1 byte", "caf\xE9", false},
                                           Utf8Row{"overlong slash", "\xC0\xAF", false},
                                           Utf8Row{"overlong three bytes", "\xE0\x80\xAF", false},
                                           Utf8Row{"encoded surrogate", "\xED\xA0\x80", false},
                                           Utf8Row{"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
                                           Utf8Row{"cut short at the end", "ab\xE6\x97", false},
                                           Utf8Row{"lead byte then ascii",
                                                   "\xC3"
                                                   "A",
                                                   false}));
