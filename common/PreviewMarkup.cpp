#include "common/PreviewMarkup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace vistrel {

namespace {

using namespace std::string_view_literals;

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Tag
{
    bool isEnd = false;
    std::string name;
    Attributes attributes;
};

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c);
}

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toLowerAscii(x) == toLowerAscii(y); });
}

std::string_view trimHtmlSpace(std::string_view text)
{
    while (!text.empty() && isHtmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isHtmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes the character references that can matter in an attribute value; any other `&` stays as
// written, as a browser leaves an unknown reference.
std::string decodeAttributeValue(std::string_view raw)
{
    struct Named
    {
        std::string_view name;
        std::string_view text;
        bool legacy; // recognised without the closing `;`
    };
    static constexpr std::array kNamed{
        Named{"quot", "\"", true}, Named{"amp", "&", true},   Named{"lt", "<", true},
        Named{"gt", ">", true},    Named{"apos", "'", false}, Named{"nbsp", "\xC2\xA0", true},
    };
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        std::string_view rest = raw.substr(i + 1);
        if (!rest.empty() && rest.front() == '#') {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::size_t j = hex ? 2 : 1;
            std::uint32_t code = 0;
            std::size_t digits = 0;
            while (j < rest.size() &&
                   (hex ? std::isxdigit(static_cast<unsigned char>(rest[j])) != 0 : isAsciiDigit(rest[j]))) {
                const char c = toLowerAscii(rest[j]);
                const std::uint32_t value =
                    isAsciiDigit(c) ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'a' + 10);
                code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + value, 0x110000);
                ++digits;
                ++j;
            }
            if (digits == 0) {
                out += raw[i++];
                continue;
            }
            if (j < rest.size() && rest[j] == ';') {
                ++j;
            }
            appendUtf8(out, code);
            i += 1 + j;
            continue;
        }
        bool decoded = false;
        for (const Named& named : kNamed) {
            if (rest.substr(0, named.name.size()) != named.name) {
                continue;
            }
            const std::string_view after = rest.substr(named.name.size());
            if (!after.empty() && after.front() == ';') {
                out += named.text;
                i += 1 + named.name.size() + 1;
                decoded = true;
            } else if (named.legacy && (after.empty() || (!isAsciiAlnum(after.front()) && after.front() != '='))) {
                out += named.text;
                i += 1 + named.name.size();
                decoded = true;
            }
            break;
        }
        if (!decoded) {
            out += raw[i++];
        }
    }
    return out;
}

// Reads tags out of the page the way the HTML tokenizer does, skipping text, comments and the
// content of elements whose text is never markup.
class TagReader
{
public:
    explicit TagReader(std::string_view html) : m_html(html) {}

    std::optional<Tag> next()
    {
        while (m_pos < m_html.size()) {
            const std::size_t open = m_html.find('<', m_pos);
            if (open == std::string_view::npos) {
                break;
            }
            m_pos = open + 1;
            const char c = peek();
            if (isAsciiAlpha(c)) {
                if (auto tag = readTag(false)) {
                    return tag;
                }
            } else if (c == '/') {
                ++m_pos;
                if (isAsciiAlpha(peek())) {
                    if (auto tag = readTag(true)) {
                        return tag;
                    }
                } else if (peek() == '>') {
                    ++m_pos;
                } else {
                    skipPast(">");
                }
            } else if (c == '!') {
                ++m_pos;
                if (m_html.substr(m_pos, 2) == "--") {
                    m_pos += 2;
                    if (peek() == '>') {
                        ++m_pos;
                    } else if (m_html.substr(m_pos, 2) == "->") {
                        m_pos += 2;
                    } else {
                        skipPast("-->");
                    }
                } else {
                    skipPast(">");
                }
            } else if (c == '?') {
                skipPast(">");
            }
        }
        m_pos = m_html.size();
        return std::nullopt;
    }

    // After the start tag of an element whose content is text, moves past its end tag.
    void skipTextContent(std::string_view name)
    {
        while (m_pos < m_html.size()) {
            const std::size_t close = m_html.find("</", m_pos);
            if (close == std::string_view::npos) {
                break;
            }
            m_pos = close + 2;
            if (equalsIgnoringCase(m_html.substr(m_pos, name.size()), name)) {
                const std::size_t after = m_pos + name.size();
                if (after >= m_html.size() || isHtmlSpace(m_html[after]) || m_html[after] == '/' ||
                    m_html[after] == '>') {
                    m_pos -= 2;
                    return;
                }
            }
        }
        m_pos = m_html.size();
    }

    void stop() { m_pos = m_html.size(); }

private:
    char peek() const { return m_pos < m_html.size() ? m_html[m_pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_html.size(); }

    void skipPast(std::string_view marker)
    {
        const std::size_t found = m_html.find(marker, m_pos);
        m_pos = found == std::string_view::npos ? m_html.size() : found + marker.size();
    }

    void skipSpaces()
    {
        while (!atEnd() && isHtmlSpace(m_html[m_pos])) {
            ++m_pos;
        }
    }

    // A tag cut off by the end of the page is dropped, as the tokenizer drops it.
    std::optional<Tag> readTag(bool isEnd)
    {
        Tag tag;
        tag.isEnd = isEnd;
        while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>') {
            tag.name += toLowerAscii(m_html[m_pos++]);
        }
        while (true) {
            while (!atEnd() && (isHtmlSpace(peek()) || peek() == '/')) {
                ++m_pos;
            }
            if (atEnd()) {
                return std::nullopt;
            }
            if (peek() == '>') {
                ++m_pos;
                return tag;
            }
            std::string name(1, toLowerAscii(m_html[m_pos++]));
            while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>' && peek() != '=') {
                name += toLowerAscii(m_html[m_pos++]);
            }
            skipSpaces();
            std::string value;
            if (peek() == '=') {
                ++m_pos;
                skipSpaces();
                if (atEnd()) {
                    return std::nullopt;
                }
                const char quote = peek();
                if (quote == '"' || quote == '\'') {
                    ++m_pos;
                    const std::size_t close = m_html.find(quote, m_pos);
                    if (close == std::string_view::npos) {
                        return std::nullopt;
                    }
                    value = decodeAttributeValue(m_html.substr(m_pos, close - m_pos));
                    m_pos = close + 1;
                } else if (quote != '>') {
                    const std::size_t start = m_pos;
                    while (!atEnd() && !isHtmlSpace(peek()) && peek() != '>') {
                        ++m_pos;
                    }
                    value = decodeAttributeValue(m_html.substr(start, m_pos - start));
                }
            }
            const bool seen = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                          [&](const auto& attribute) { return attribute.first == name; });
            if (!seen) {
                tag.attributes.emplace_back(std::move(name), std::move(value));
            }
        }
    }

    std::string_view m_html;
    std::size_t m_pos = 0;
};

const std::string* attribute(const Attributes& attributes, std::string_view name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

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

class DocumentBuilder
{
public:
    void startTag(const Tag& tag)
    {
        if (tag.name == "body") {
            mergeBodyAttributes(tag.attributes);
        } else if (tag.name == "table") {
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

        if (m_tableDepth > 1 || (m_tableDepth == 1 && m_cellOpen)) {
            m_document.blocks[m_tableIndex].images.push_back(std::move(image));
        } else if (m_tableDepth == 1) {
            // Content that stands in a table but in no cell is moved in front of the table.
            auto table = m_document.blocks.begin() + static_cast<std::ptrdiff_t>(m_tableIndex);
            if (table == m_document.blocks.begin() || std::prev(table)->isTable) {
                table = std::next(m_document.blocks.insert(table, PreviewBlock{}));
                ++m_tableIndex;
            }
            std::prev(table)->images.push_back(std::move(image));
        } else {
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
        if (text.size() == 3) {
            value = value * 16 + digit;
        }
    }
    return value;
}

PreviewDocument parsePreviewPage(std::string_view html)
{
    html = html.substr(0, kPreviewPageReadLimit);
    TagReader reader(html);
    DocumentBuilder builder;
    while (auto tag = reader.next()) {
        if (tag->isEnd) {
            builder.endTag(*tag);
            continue;
        }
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
