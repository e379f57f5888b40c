#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// A registry export file ("REGEDIT4"): keys in brackets, each followed by its values. Only string
// values are read and written; every other line (other value types, comments, lines that cannot
// be parsed) is kept as it was, so rewriting the file loses nothing it held. Key paths and value
// names compare without regard to letter case, as the registry does. An empty value name is the
// key's default value ("@").
class RegFile
{
public:
    static constexpr std::string_view kHeader = "REGEDIT4";

    static RegFile parse(std::string_view text);
    // The file's text with CRLF line ends.
    std::string text() const;

    // A key exists when it has a section of its own or a section below it.
    bool hasKey(std::string_view keyPath) const;
    void addKey(std::string_view keyPath);
    std::optional<std::string> stringValue(std::string_view keyPath, std::string_view name) const;
    // Adds the key when missing; replaces a value of the same name of any type.
    void setStringValue(std::string_view keyPath, std::string_view name, std::string_view data);
    // False when there was no such value.
    bool removeValue(std::string_view keyPath, std::string_view name);

    // Whether `data` can be written to the file: a line end inside a value would break the format.
    static bool canHoldString(std::string_view data);

private:
    struct Entry
    {
        std::optional<std::string> name;       // empty for lines that are no value
        std::optional<std::string> stringData; // set for string values
        std::vector<std::string> lines;        // the lines as read, or as written for this entry
    };
    struct Section
    {
        std::string path;
        std::string headerLine;
        std::vector<Entry> entries;
    };

    std::vector<Section*> sectionsOf(std::string_view keyPath);
    std::vector<const Section*> sectionsOf(std::string_view keyPath) const;

    std::string m_header;
    std::vector<std::string> m_preamble;
    std::vector<Section> m_sections;
};

} // namespace vistrel
