/*
 * Reads start and end tags out of HTML text. TagReader::next scans for '<' and lets the next
 * character decide whether a tag, an end tag, a comment, a doctype or a processing instruction
 * starts. Tags go to readTag, which lower-cases names and decodes each attribute value through
 * decodeAttributeValue. The reader's only state is a view of the page and the position m_pos,
 * which the helpers advance, so the page text must outlive the reader. A caller that gets the
 * start tag of an element whose content is text calls skipTextContent before the next call to
 * next, so that text is never read as tags.
 */
#include "common/MarkupTags.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace vistrel::markup {

namespace {

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(char c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c);
}

// Writes one code point as UTF-8 in one to four bytes; NUL, values past U+10FFFF and surrogates
// become U+FFFD first. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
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

} // namespace

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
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

std::string decodeAttributeValue(std::string_view raw)
{
    struct Named
    {
        std::string_view name;
        std::string_view text;
        bool legacy; // recognised without the closing `;`
    };
    // Searched in order, stopping at the first name that begins the text after '&'. No name here
    // begins another, so the order decides nothing.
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
                // The minimum caps the value at 0x110000, just past Unicode's range, so a long run
                // of digits cannot wrap the 32-bit value, and appendUtf8 turns the result into
                // U+FFFD; 0x110000 * 16 + 15 still fits.
                code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + value, 0x110000);
                ++digits;
                ++j;
            }
            // '&#' or '&#x' without digits is no reference: only the '&' is copied here, and the
            // rest follows as plain text.
            if (digits == 0) {
                out += raw[i++];
                continue;
            }
            // The ';' is optional, so '&#65;' and '&#65' both give 'A'; i then moves past '&',
            // '#', any 'x', the digits and the ';'.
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
            // Only the first name that matches is tried; when it cannot be decoded, the '&' is
            // copied below as text.
            break;
        }
        if (!decoded) {
            out += raw[i++];
        }
    }
    return out;
}

// Compares bytes exactly, so `name` must be lower case, as readTag stores names; readTag keeps one
// entry per name, so the first match is the only one.
const std::string* attribute(const Attributes& attributes, std::string_view name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<Tag> TagReader::next()
{
    while (m_pos < m_html.size()) {
        const std::size_t open = m_html.find('<', m_pos);
        if (open == std::string_view::npos) {
            break;
        }
        m_pos = open + 1;
        // The character after '<' decides: a letter starts a tag, '/' an end tag, '!' a comment or
        // doctype, and '?' a processing instruction. Anything else leaves the '<' as text, and the
        // search goes on from the next character.
        const char c = peek();
        if (isAsciiAlpha(c)) {
            // readTag gives nothing when the tag cannot be completed; the loop then searches on
            // from wherever it stopped.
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
                // '<!-->' and '<!--->' are complete, empty comments. Any other comment runs to the
                // next '-->', or to the end of the page when there is none.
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
    // Marks the page as read, so later calls return nothing at once.
    m_pos = m_html.size();
    return std::nullopt;
}

void TagReader::skipTextContent(std::string_view name)
{
    while (m_pos < m_html.size()) {
        const std::size_t close = m_html.find("</", m_pos);
        if (close == std::string_view::npos) {
            break;
        }
        m_pos = close + 2;
        // An end tag matches only when its name is followed by a blank, '/', '>' or the end of the
        // page: for 'script', '</scripts>' is passed over as text.
        if (equalsIgnoringCase(m_html.substr(m_pos, name.size()), name)) {
            const std::size_t after = m_pos + name.size();
            if (after >= m_html.size() || isHtmlSpace(m_html[after]) || m_html[after] == '/' || m_html[after] == '>') {
                // Steps back onto the '<' so that the following next() reads this end tag itself.
                m_pos -= 2;
                return;
            }
        }
    }
    m_pos = m_html.size();
}

void TagReader::skipPast(std::string_view marker)
{
    const std::size_t found = m_html.find(marker, m_pos);
    m_pos = found == std::string_view::npos ? m_html.size() : found + marker.size();
}

void TagReader::skipSpaces()
{
    while (!atEnd() && isHtmlSpace(m_html[m_pos])) {
        ++m_pos;
    }
}

// A tag cut off by the end of the page is dropped, as the tokenizer drops it.
std::optional<Tag> TagReader::readTag(bool isEnd)
{
    Tag tag;
    tag.isEnd = isEnd;
    // The tag name runs to the first blank, '/' or '>' and is lower-cased. It is never empty,
    // because next() calls readTag only at a letter.
    while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>') {
        tag.name += toLowerAscii(m_html[m_pos++]);
    }
    while (true) {
        // A '/' between attributes or before '>' is passed over like a blank, so '<br/>' reads as
        // a plain start tag.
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
        // The first character joins the name whatever it is, even '='. Without this, a leading '='
        // would stop the name loop at once and the position would never advance; '<a =x>' gives an
        // attribute named '=x'.
        std::string name(1, toLowerAscii(m_html[m_pos++]));
        while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>' && peek() != '=') {
            name += toLowerAscii(m_html[m_pos++]);
        }
        skipSpaces();
        std::string value;
        // An attribute without '=' keeps an empty value. An '=' right before '>' also gives an
        // empty value and leaves the '>' to close the tag.
        if (peek() == '=') {
            ++m_pos;
            skipSpaces();
            if (atEnd()) {
                return std::nullopt;
            }
            const char quote = peek();
            if (quote == '"' || quote == '\'') {
                ++m_pos;
                // A quoted value ends only at the same quote character, so it may hold blanks, '>'
                // and the other quote. Without a closing quote the tag is dropped.
                const std::size_t close = m_html.find(quote, m_pos);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                value = decodeAttributeValue(m_html.substr(m_pos, close - m_pos));
                m_pos = close + 1;
            } else if (quote != '>') {
                const std::size_t start = m_pos;
                // An unquoted value ends at a blank or '>'; a '/' belongs to the value, so
                // 'href=a/>' gives 'a/'.
                while (!atEnd() && !isHtmlSpace(peek()) && peek() != '>') {
                    ++m_pos;
                }
                value = decodeAttributeValue(m_html.substr(start, m_pos - start));
            }
        }
        // Of repeated names only the first is kept; the later value is still read, so that the
        // position moves past it.
        const bool seen = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                      [&](const auto& attribute) { return attribute.first == name; });
        if (!seen) {
            tag.attributes.emplace_back(std::move(name), std::move(value));
        }
    }
}

} // namespace vistrel::markup
