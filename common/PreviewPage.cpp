#include "common/PreviewPage.h"

#include "common/AtomicFile.h"

#include <array>
#include <fstream>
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

void appendAttributeText(std::string& page, std::string_view reference)
{
    for (char c : reference) {
        if (c == '"') {
            page += "&quot;";
        } else {
            page += c;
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
        return joinLines(kStretchPage, reference);
    default:
        return {};
    }
}

bool writePreviewPage(const std::filesystem::path& file, std::string_view page)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (std::filesystem::is_regular_file(status)) {
        // A file without write permission is read-only even for a user whom permissions do not
        // stop; one that cannot be opened for writing is read-only to us. Opening it for
        // appending changes nothing.
        using std::filesystem::perms;
        const bool writeBit =
            (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
        if (!writeBit || !std::ofstream(file, std::ios::binary | std::ios::app)) {
            return false;
        }
    }
    return replaceFileAtomically(file, page).empty();
}

} // namespace vistrel
