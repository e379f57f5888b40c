/*
 * Turns page text into a PreviewDocument by walking a stream of tags. parsePreviewPage caps the
 * text and hands each tag to DocumentBuilder; it skips the content of text-only elements and stops
 * at `plaintext`. As tags arrive, the builder tracks table depth, cell state and whether an image
 * line is open, and files each image into a line block or the outermost table's block. finish then
 * settles the background from the merged body attributes and drops image lines that hold nothing.
 * The helpers read dimensions, style declarations, zoom, colours and alignment keywords.
 */
#include "common/PreviewMarkup.h"
#include "common/MarkupTags.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace vistrel {

namespace {

using namespace std::string_view_literals;

using markup::attribute;
using markup::Attributes;
using markup::equalsIgnoringCase;
using markup::isAsciiDigit;
using markup::Tag;
using markup::TagReader;
using markup::toLowerAscii;
using markup::trimHtmlSpace;

// from_chars takes no leading '+', so one is dropped first. The whole text must be a number, and
// an infinite or NaN result is refused.
std::optional<double> parseNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Browsers cap lengths far beyond any screen; so does this view, so that sizes stay finite.
constexpr double kLargestLength = 1.0e6;

// An HTML dimension such as `263` or ` 197px`: leading digits count; a percentage is not a size
// this view can give.
std::optional<double> parseDimension(const std::string* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string_view rest = trimHtmlSpace(*text);
    // Only the leading digits and an optional fraction count. ` 197px` gives 197, `10.` gives 10,
    // `-5` and `px` give nothing, and `50%` gives nothing.
    std::size_t end = 0;
    while (end < rest.size() && isAsciiDigit(rest[end])) {
        ++end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    if (end < rest.size() && rest[end] == '.') {
        ++end;
        while (end < rest.size() && isAsciiDigit(rest[end])) {
            ++end;
        }
    }
    if (end < rest.size() && rest[end] == '%') {
        return std::nullopt;
    }
    std::string_view number = rest.substr(0, end);
    // `end` is at least 1 here, so back() exists; a bare trailing dot is dropped before parsing.
    if (number.back() == '.') {
        number.remove_suffix(1);
    }
    const auto value = parseNumber(number);
    if (!value) {
        return std::nullopt;
    }
    return std::min(*value, kLargestLength);
}

// The declarations of a style attribute, in order; a later one of the same name wins.
std::vector<std::pair<std::string, std::string>> parseDeclarations(std::string_view style)
{
    std::vector<std::pair<std::string, std::string>> declarations;
    std::size_t start = 0;
    // The `<=` lets the text after the last ';' count, and the loop ends once `start` passes the
    // end. A piece without ':' is passed over. ` Zoom : 33% !important` becomes the name `zoom`
    // and the value `33%`.
    while (start <= style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos) {
            end = style.size();
        }
        const std::string_view declaration = style.substr(start, end - start);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos) {
            std::string name;
            for (char c : trimHtmlSpace(declaration.substr(0, colon))) {
                name += toLowerAscii(c);
            }
            std::string_view value = trimHtmlSpace(declaration.substr(colon + 1));
            constexpr std::string_view kImportant = "!important";
            if (value.size() >= kImportant.size() &&
                equalsIgnoringCase(value.substr(value.size() - kImportant.size()), kImportant)) {
                value = trimHtmlSpace(value.substr(0, value.size() - kImportant.size()));
            }
            declarations.emplace_back(std::move(name), std::string(value));
        }
        start = end + 1;
    }
    return declarations;
}

// `33%` gives 0.33 and `2` gives 2. A negative or unreadable value gives nothing, while `normal`,
// `reset`, `0` and `0%` give 1.
std::optional<double> parseZoom(std::string_view value)
{
    if (equalsIgnoringCase(value, "normal") || equalsIgnoringCase(value, "reset")) {
        return 1.0;
    }
    const bool percent = !value.empty() && value.back() == '%';
    if (percent) {
        value.remove_suffix(1);
    }
    auto number = parseNumber(value);
    if (!number || *number < 0) {
        return std::nullopt;
    }
    if (percent) {
        *number /= 100.0;
    }
    // A zoom of nothing counts as no zoom at all.
    if (*number == 0) {
        return 1.0;
    }
    return std::min(*number, kLargestLength);
}

std::optional<double> styleZoom(const std::string* style)
{
    std::optional<double> zoom;
    if (style == nullptr) {
        return zoom;
    }
    // A later valid declaration replaces an earlier one, but an unreadable one leaves the earlier
    // value in place.
    for (const auto& [name, value] : parseDeclarations(*style)) {
        if (name == "zoom") {
            if (auto parsed = parseZoom(value)) {
                zoom = parsed;
            }
        }
    }
    return zoom;
}

std::optional<std::uint32_t> styleBackgroundColor(const std::string* style)
{
    std::optional<std::uint32_t> color;
    if (style == nullptr) {
        return color;
    }
    for (const auto& [name, value] : parseDeclarations(*style)) {
        // The shorthand counts only when its whole value is a hex colour. `background:#3A6EA5`
        // gives 0x3A6EA5, while `background:url(x) #fff` is passed over.
        if (name == "background-color" || name == "background") {
            if (auto parsed = parseHexColor(value)) {
                color = parsed;
            }
        }
    }
    return color;
}

CellAlign horizontalAlign(const std::string* align)
{
    if (align == nullptr) {
        return CellAlign::Start;
    }
    const std::string_view value = trimHtmlSpace(*align);
    // `middle` also centres; `left` and any unknown word keep the start.
    if (equalsIgnoringCase(value, "center") || equalsIgnoringCase(value, "middle")) {
        return CellAlign::Center;
    }
    if (equalsIgnoringCase(value, "right")) {
        return CellAlign::End;
    }
    return CellAlign::Start;
}

// Only the keywords of `valign` count; anything else, "center" among them, leaves the cell at
// the middle that table rows give it.
CellAlign verticalAlign(const std::string* valign)
{
    if (valign == nullptr) {
        return CellAlign::Center;
    }
    const std::string_view value = trimHtmlSpace(*valign);
    if (equalsIgnoringCase(value, "top") || equalsIgnoringCase(value, "baseline")) {
        return CellAlign::Start;
    }
    if (equalsIgnoringCase(value, "bottom")) {
        return CellAlign::End;
    }
    return CellAlign::Center;
}

// The reader skips the content of these elements, so tags written inside them are not read as
// tags.
bool isTextOnlyElement(std::string_view name)
{
    static constexpr std::array kNames{"script"sv, "style"sv,   "title"sv,    "textarea"sv, "xmp"sv,
                                       "iframe"sv, "noembed"sv, "noframes"sv, "noscript"sv};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool breaksLine(std::string_view name)
{
    static constexpr std::array kNames{"br"sv, "p"sv,   "div"sv,  "hr"sv,         "center"sv, "h1"sv, "h2"sv,
                                       "h3"sv, "h4"sv,  "h5"sv,   "h6"sv,         "ul"sv,     "ol"sv, "li"sv,
                                       "dl"sv, "pre"sv, "form"sv, "blockquote"sv, "address"sv};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Builds the document as tags arrive. m_tableDepth counts open tables, and only the outermost one
// has a block, at m_tableIndex. m_cellOpen decides whether an image goes into that table or in
// front of it, and m_cellSeen marks that the table's alignment has been taken. m_lineOpen tells
// whether the last block is a line that the next image outside a table joins.
class DocumentBuilder
{
public:
    void startTag(const Tag& tag)
    {
        if (tag.name == "body") {
            mergeBodyAttributes(tag.attributes);
        } else if (tag.name == "table") {
            // Only the outermost table gets a block; images in nested tables go into the outer
            // table's block.
            if (m_tableDepth++ == 0) {
                PreviewBlock table;
                table.isTable = true;
                table.width = parseDimension(attribute(tag.attributes, "width"));
                table.height = parseDimension(attribute(tag.attributes, "height"));
                m_document.blocks.push_back(std::move(table));
                m_tableIndex = m_document.blocks.size() - 1;
                m_cellOpen = false;
                m_cellSeen = false;
            }
        } else if ((tag.name == "td" || tag.name == "th") && m_tableDepth == 1) {
            // Only the first cell's align and valign place the line of the whole table.
            if (!m_cellSeen) {
                PreviewBlock& table = m_document.blocks[m_tableIndex];
                table.horizontal = horizontalAlign(attribute(tag.attributes, "align"));
                table.vertical = verticalAlign(attribute(tag.attributes, "valign"));
                m_cellSeen = true;
            }
            m_cellOpen = true;
        } else if (tag.name == "tr" && m_tableDepth == 1) {
            m_cellOpen = false;
        } else if (tag.name == "img" || tag.name == "image") {
            addImage(tag.attributes);
        } else if (breaksLine(tag.name) && m_tableDepth == 0) {
            m_lineOpen = false;
        }
    }

    void endTag(const Tag& tag)
    {
        if (tag.name == "table" && m_tableDepth > 0) {
            // Closing the outermost table ends the line, so the next image outside it starts a new
            // block. An end tag with no table open is ignored.
            if (--m_tableDepth == 0) {
                m_lineOpen = false;
            }
        } else if ((tag.name == "td" || tag.name == "th" || tag.name == "tr") && m_tableDepth == 1) {
            m_cellOpen = false;
        } else if (breaksLine(tag.name) && m_tableDepth == 0) {
            m_lineOpen = false;
        }
    }

    PreviewDocument finish()
    {
        // A colour in the body's style wins over bgcolor, which is read only when the style gives
        // none.
        if (const std::string* style = attribute(m_body, "style")) {
            m_document.backgroundColor = styleBackgroundColor(style);
        }
        if (!m_document.backgroundColor) {
            if (const std::string* bgcolor = attribute(m_body, "bgcolor")) {
                m_document.backgroundColor = parseHexColor(trimHtmlSpace(*bgcolor));
            }
        }
        if (const std::string* background = attribute(m_body, "background")) {
            m_document.backgroundSource = std::string(trimHtmlSpace(*background));
        }
        // Lines without images are dropped, but tables stay even when empty, since they still take
        // up their given size.
        std::erase_if(m_document.blocks,
                      [](const PreviewBlock& block) { return !block.isTable && block.images.empty(); });
        return std::move(m_document);
    }

private:
    // A second body tag only adds the attributes that the body does not have yet.
    void mergeBodyAttributes(const Attributes& attributes)
    {
        for (const auto& [name, value] : attributes) {
            if (attribute(m_body, name) == nullptr) {
                m_body.emplace_back(name, value);
            }
        }
    }

    void addImage(const Attributes& attributes)
    {
        // Every image tag counts toward the limit, with or without a src; any beyond it are
        // dropped entirely.
        if (m_imageCount >= kPreviewImageLimit) {
            return;
        }
        ++m_imageCount;
        PreviewImage image;
        if (const std::string* source = attribute(attributes, "src")) {
            image.source = std::string(trimHtmlSpace(*source));
        }
        image.width = parseDimension(attribute(attributes, "width"));
        image.height = parseDimension(attribute(attributes, "height"));
        image.zoom = styleZoom(attribute(attributes, "style")).value_or(1.0);

        // An image inside a cell, or anywhere in a nested table, belongs to the outermost table's
        // block.
        if (m_tableDepth > 1 || (m_tableDepth == 1 && m_cellOpen)) {
            m_document.blocks[m_tableIndex].images.push_back(std::move(image));
        } else if (m_tableDepth == 1) {
            // Content that stands in a table but in no cell is moved in front of the table.
            auto table = m_document.blocks.begin() + static_cast<std::ptrdiff_t>(m_tableIndex);
            // If nothing stands before the table, or the block before it is a table too, an empty
            // block is inserted. The table then moves back one place, hence ++m_tableIndex.
            // Otherwise the image joins the block just before the table.
            if (table == m_document.blocks.begin() || std::prev(table)->isTable) {
                table = std::next(m_document.blocks.insert(table, PreviewBlock{}));
                ++m_tableIndex;
            }
            std::prev(table)->images.push_back(std::move(image));
        } else {
            // Outside tables, an image joins the last block while the line is open, and otherwise
            // starts a new one.
            if (!m_lineOpen) {
                m_document.blocks.emplace_back();
                m_lineOpen = true;
            }
            m_document.blocks.back().images.push_back(std::move(image));
        }
    }

    PreviewDocument m_document;
    Attributes m_body;
    int m_tableDepth = 0;
    std::size_t m_tableIndex = 0;
    bool m_cellOpen = false;
    bool m_cellSeen = false;
    bool m_lineOpen = false;
    std::size_t m_imageCount = 0;
};

} // namespace

std::optional<std::uint32_t> parseHexColor(std::string_view text)
{
    text = trimHtmlSpace(text);
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if ((text.size() != 3 && text.size() != 6) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        const char lower = toLowerAscii(c);
        const std::uint32_t digit = isAsciiDigit(lower) ? static_cast<std::uint32_t>(lower - '0')
                                                        : static_cast<std::uint32_t>(lower - 'a' + 10);
        value = value * 16 + digit;
        // A three-digit colour doubles each digit: `#abc` gives 0xAABBCC, while `#3A6EA5` gives
        // 0x3A6EA5.
        if (text.size() == 3) {
            value = value * 16 + digit;
        }
    }
    return value;
}

PreviewDocument parsePreviewPage(std::string_view html)
{
    // substr reads a count beyond the end as up to the end, so shorter pages are read whole.
    html = html.substr(0, kPreviewPageReadLimit);
    TagReader reader(html);
    DocumentBuilder builder;
    while (auto tag = reader.next()) {
        if (tag->isEnd) {
            builder.endTag(*tag);
            continue;
        }
        // After `plaintext` a browser reads the rest of the page as text, so reading stops here.
        if (tag->name == "plaintext") {
            reader.stop();
        } else if (isTextOnlyElement(tag->name)) {
            reader.skipTextContent(tag->name);
        } else {
            builder.startTag(*tag);
        }
    }
    return builder.finish();
}

} // namespace vistrel
