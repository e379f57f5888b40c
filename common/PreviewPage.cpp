#include "common/PreviewPage.h"

#include "common/AtomicFile.h"

#include <array>
#include <span>

namespace vistrel {

namespace {

// Where a line holds the picture reference, the reference goes between `before` and `after`.
struct PageLine
{
    std::string_view before;
    bool hasReference = false;
    std::string_view after = {};
};

constexpr std::string_view kHtmlOpen = "<html>";
constexpr std::string_view kPlainBodyOpen = R"(<body scroll=no leftmargin="0" topmargin="0" marginwidth="0" )"
                                            R"(marginheight="0" STYLE="background-color:#3A6EA5">)";
constexpr std::string_view kBodyClose = "</body>";
constexpr std::string_view kHtmlClose = "</html>";

constexpr std::array kStretchPage{
    PageLine{kHtmlOpen},  PageLine{kPlainBodyOpen}, PageLine{R"(<img src=")", true, R"(" height="197" width="263">)"},
    PageLine{kBodyClose}, PageLine{kHtmlClose},
};

// The missing blank before `background=` is part of the page as it has always been written.
constexpr std::array kTilePage{
    PageLine{kHtmlOpen},
    PageLine{R"(<body scroll=no leftmargin="0" topmargin="0" marginwidth="0" marginheight="0" )"
             R"(STYLE="background-color:#3A6EA5"background=")",
             true, R"(" STYLE="zoom:33%">)"},
    PageLine{kBodyClose},
    PageLine{kHtmlClose},
};

constexpr std::array kCenterPage{
    PageLine{kHtmlOpen},
    PageLine{kPlainBodyOpen},
    PageLine{R"(<table width="263" height="197" border="0" cellpadding="0" cellspacing="0">)"},
    PageLine{"<tr>"},
    PageLine{R"(<td width="100%" height="100%" valign="center" halign="center" align="center">)"},
    PageLine{R"(<img src=")", true, R"(" STYLE="zoom:33%">)"},
    PageLine{"</td>"},
    PageLine{"</tr>"},
    PageLine{"</table>"},
    PageLine{kBodyClose},
    PageLine{kHtmlClose},
};

// The reference is read first as an attribute value and then as a URL, by a browser and by the
// preview view alike. Everything that either reading would change is escaped as the percent-encoding
// of its byte, which both decode back to exactly the stored byte:
// - `%`, `#`, `?` and `\` mean something in a URL, and a tab, line break or other control
//   character is dropped or cut;
// - `&` would begin a character reference (`a&amp;b.jpg` would name `a&b.jpg`);
// - bytes outside ASCII would be read in whatever encoding the browser guesses for the page, and a
//   name that is no UTF-8 could not be read at all;
// - blanks at either end are trimmed from a URL.
// A `"` would end the attribute and stays `&quot;`; every other character is written as it is.
void appendAttributeText(std::string& page, std::string_view reference)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    const std::size_t first = reference.find_first_not_of(' ');
    const std::size_t last = reference.find_last_not_of(' ');
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const auto byte = static_cast<unsigned char>(reference[i]);
        const bool endBlank = byte == ' ' && (first == std::string_view::npos || i < first || i > last);
        if (byte == '"') {
            page += "&quot;";
        } else if (byte < 0x20 || byte >= 0x7F || byte == '%' || byte == '#' || byte == '?' || byte == '\\' ||
                   byte == '&' || endBlank) {
            page += '%';
            page += kHex[byte >> 4];
            page += kHex[byte & 0x0F];
        } else {
            page += static_cast<char>(byte);
        }
    }
}

std::string joinLines(std::span<const PageLine> lines, std::string_view reference)
{
    std::string page;
    for (const PageLine& line : lines) {
        if (!page.empty()) {
            page += "\r\n";
        }
        page += line.before;
        if (line.hasReference) {
            appendAttributeText(page, reference);
            page += line.after;
        }
    }
    return page;
}

} // namespace

std::string buildPreviewPage(std::string_view reference, int positionIndex)
{
    switch (positionIndex) {
    case previewposition::kCenter:
        return joinLines(kCenterPage, reference);
    case previewposition::kTile:
        return joinLines(kTilePage, reference);
    case previewposition::kStretch:
    case previewposition::kSpan:
        return joinLines(kStretchPage, reference);
    default:
        return {};
    }
}

bool writePreviewPage(const std::filesystem::path& file, std::string_view page)
{
    // A page the user made read-only is left as it is, as any file we replace. The page is made
    // afresh for every preview: a click need not wait for the disk.
    return replaceFileAtomically(file, page, Durability::Unsynced).empty();
}

} // namespace vistrel
