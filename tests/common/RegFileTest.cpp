/*
 * Tests RegFile, a registry export text that can be parsed, queried, edited and written back. Each
 * test builds a file with parse, changes it with setStringValue or removeValue, and then checks
 * the output of text() or parses it again. The checks cover the exact written format, keys and
 * value names that ignore letter case, lines the class cannot interpret surviving unchanged,
 * readable values recovered from damaged input, and the refusal of strings that hold line ends.
 */
#include "common/RegFile.h"

#include <gtest/gtest.h>

using namespace vistrel;
using namespace std::string_literals;

namespace {

const char* const kDesktop = "HKEY_CURRENT_USER\\Control Panel\\desktop";

TEST(RegFile, writesAnExportFileAndReadsItBack)
{
    // Parsing an empty string gives an empty file, and text() still writes it with the REGEDIT4
    // header.
    RegFile reg = RegFile::parse("");
    reg.setStringValue(kDesktop, "TileWallpaper", "0");
    reg.setStringValue(kDesktop, "Wallpaper", "C:\\a \"b\"\\c");
    // Lines end in CR LF, and a blank line follows the header and each section; inside quotes,
    // backslashes and double quotes get a backslash, so C:\a "b"\c is written as "C:\\a \"b\"\\c".
    EXPECT_EQ(reg.text(), "REGEDIT4\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
                          "\"TileWallpaper\"=\"0\"\r\n"
                          "\"Wallpaper\"=\"C:\\\\a \\\"b\\\"\\\\c\"\r\n"
                          "\r\n");
    const RegFile again = RegFile::parse(reg.text());
    EXPECT_EQ(again.stringValue(kDesktop, "Wallpaper"), "C:\\a \"b\"\\c");
    // Parsing the output and writing it again gives identical text, so repeated read-modify-write
    // cycles do not drift.
    EXPECT_EQ(again.text(), reg.text());
}

TEST(RegFile, keysAndValueNamesIgnoreLetterCase)
{
    // Bare line feeds are accepted on input as well as CR LF.
    RegFile reg = RegFile::parse("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"TileWallpaper\"=\"1\"\n");
    EXPECT_EQ(reg.stringValue("HKEY_CURRENT_USER\\CONTROL PANEL\\desktop", "tilewallpaper"), "1");
    // A different spelling replaces the existing entry and writes the name as given here, so the
    // old spelling disappears from the text.
    reg.setStringValue(kDesktop, "TILEWALLPAPER", "0");
    EXPECT_EQ(reg.stringValue(kDesktop, "TileWallpaper"), "0");
    // Replaced in place, not added beside the old one.
    EXPECT_EQ(reg.text().find("\"TileWallpaper\""), std::string::npos);
    // hasKey also finds a parent of a section, ignoring case, but only at whole path components: a
    // prefix that stops inside a name is no key.
    EXPECT_TRUE(reg.hasKey("hkey_current_user\\control panel"));
    EXPECT_FALSE(reg.hasKey("HKEY_CURRENT_USER\\Control"));
}

TEST(RegFile, keepsEverythingItDoesNotUnderstand)
{
    // Holds a comment, a dword, a hex value continued on the next line, a default value, an
    // unterminated string and a line with control and high bytes.
    const std::string original = "REGEDIT4\r\n\r\n"
                                 "; a comment\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                                 "\"Count\"=dword:0000002a\r\n"
                                 "\"Blob\"=hex:01,02,03,\\\r\n"
                                 "  04,05\r\n"
                                 "@=\"default text\"\r\n"
                                 "\"Broken\"=\"no end\r\n"
                                 "garbage \x01\xff line\r\n"
                                 "\r\n";
    RegFile reg = RegFile::parse(original);
    // An empty value name reads the default value, written as @.
    EXPECT_EQ(reg.stringValue("HKEY_CURRENT_USER\\Software\\Other", ""), "default text");
    // stringValue answers only for string values; a dword is not converted.
    EXPECT_EQ(reg.stringValue("HKEY_CURRENT_USER\\Software\\Other", "Count"), std::nullopt);
    // Input that has not been edited is written back byte for byte.
    EXPECT_EQ(reg.text(), original);
    reg.setStringValue(kDesktop, "WallpaperStyle", "2");
    const std::string written = reg.text();
    // After an edit in another key, each line the parser could not interpret is still in the
    // output.
    for (const char* kept :
         {"; a comment", "\"Count\"=dword:0000002a", "  04,05", "\"Broken\"=\"no end", "garbage \x01\xff line"}) {
        EXPECT_NE(written.find(kept), std::string::npos) << kept;
    }
}

TEST(RegFile, corruptFileKeepsItsReadableValues)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // Each case damages the file in a different way but keeps one well-formed WallpaperStyle entry
    // in the desktop key.
    const Case cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Control Panel\\desktop]\n\"WallpaperStyle\"=\"2\"\n"},
        {"junk before the keys", "\x89PNG\r\n\x1a\nREGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\n"
                                 "\"WallpaperStyle\"=\"2\"\n"},
        {"unterminated section", "REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\n"
                                 "[HKEY_CURRENT_USER\\Control Panel\\desktop]\n\"WallpaperStyle\"=\"2\"\n"},
        {"cut in the middle of a value", "REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\n"
                                         "\"WallpaperStyle\"=\"2\"\n\"TileWallpaper\"=\"1"},
        {"a NUL byte", "REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\n\"WallpaperStyle\"=\"2\"\n"
                       "\"X\"=\"a\0b\"\n"s},
    };
    for (const Case& c : cases) {
        RegFile reg = RegFile::parse(c.text);
        EXPECT_EQ(reg.stringValue(kDesktop, "WallpaperStyle"), "2") << c.what;
        // Adds a value under a new key, then parses the written text again to show that both the
        // edit and the surviving value come through.
        reg.setStringValue("HKEY_CURRENT_USER\\Software\\Vistrel", "Probe", "x");
        const RegFile rewritten = RegFile::parse(reg.text());
        EXPECT_EQ(rewritten.stringValue(kDesktop, "WallpaperStyle"), "2") << c.what;
        EXPECT_EQ(rewritten.stringValue("HKEY_CURRENT_USER\\Software\\Vistrel", "Probe"), "x") << c.what;
        // Every non-blank line of the damaged file is still there.
        const std::string text = reg.text();
        std::size_t start = 0;
        // Splits the damaged input on line feeds, drops a trailing CR, and looks up each remaining
        // line as a substring of the output.
        while (start < c.text.size()) {
            std::size_t end = c.text.find('\n', start);
            if (end == std::string::npos) {
                end = c.text.size();
            }
            std::string line = c.text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Blank lines and the header are exempt, since the writer may lay them out
            // differently.
            if (!line.empty() && line != "REGEDIT4") {
                EXPECT_NE(text.find(line), std::string::npos) << c.what << ": lost \"" << line << "\"";
            }
            // Steps past the line feed; when end is the text size, this ends the loop.
            start = end + 1;
        }
    }
}

TEST(RegFile, removesOnlyTheNamedValue)
{
    RegFile reg = RegFile::parse("");
    reg.setStringValue(kDesktop, "A", "1");
    reg.setStringValue(kDesktop, "B", "2");
    // Removal ignores letter case and reports true only when something was removed, so the second
    // call finds nothing.
    EXPECT_TRUE(reg.removeValue(kDesktop, "a"));
    EXPECT_FALSE(reg.removeValue(kDesktop, "a"));
    EXPECT_EQ(reg.stringValue(kDesktop, "A"), std::nullopt);
    EXPECT_EQ(reg.stringValue(kDesktop, "B"), "2");
    // Removing a value leaves its key and the other values in place.
    EXPECT_TRUE(reg.hasKey(kDesktop));
}

TEST(RegFile, refusesLineEndsInsideValues)
{
    // Quotes and backslashes are accepted, since the writer escapes them; any carriage return or
    // line feed makes canHoldString refuse the string.
    EXPECT_TRUE(RegFile::canHoldString("plain \"quoted\" \\ text"));
    EXPECT_FALSE(RegFile::canHoldString("two\nlines"));
    EXPECT_FALSE(RegFile::canHoldString("cr\r"));
}

} // namespace
