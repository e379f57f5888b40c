#include "HeifCanvas.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vistrel {

namespace {

// Big-endian fields read one after the other; a read past the end leaves the reader failed.
class Fields
{
public:
    explicit Fields(std::string_view bytes) : m_bytes(bytes) {}

    bool failed() const { return m_failed; }
    std::size_t left() const { return m_failed ? 0 : m_bytes.size() - m_at; }

    std::uint64_t number(std::size_t size)
    {
        if (m_failed || size > 8 || m_bytes.size() - m_at < size) {
            m_failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_at + i]);
        }
        m_at += size;
        return value;
    }
    std::string_view take(std::size_t size)
    {
        if (m_failed || m_bytes.size() - m_at < size) {
            m_failed = true;
            return {};
        }
        const std::string_view part = m_bytes.substr(m_at, size);
        m_at += size;
        return part;
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_failed = false;
};

struct Box
{
    std::string_view type;
    std::string_view body;
};

// The boxes one after the other in `bytes`; nothing when one runs past the end, unless `cutEnd`
// lets the boxes end in one cut short (the top level of a file, whose picture data may be cut
// while its description is whole), which is left out.
std::optional<std::vector<Box>> boxesIn(std::string_view bytes, bool cutEnd = false)
{
    std::vector<Box> boxes;
    Fields fields(bytes);
    while (fields.left() > 0) {
        const std::size_t start = bytes.size() - fields.left();
        std::uint64_t size = fields.number(4);
        const std::string_view type = fields.take(4);
        std::size_t header = 8;
        if (size == 1) {
            size = fields.number(8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - start;
        }
        if (fields.failed() || size < header || size > bytes.size() - start) {
            return cutEnd ? std::optional(boxes) : std::nullopt;
        }
        boxes.push_back({type, fields.take(static_cast<std::size_t>(size) - header)});
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, std::string_view type)
{
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return box == boxes.end() ? nullptr : &*box;
}

struct Extent
{
    std::uint64_t offset;
    std::uint64_t length;
};

struct Location
{
    int construction = 0;
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

// The items and their types from the "infe" entries of "iinf", each entry as it stands (a crafted
// file may give one item two entries); entries of versions before 2 have no type.
std::optional<std::vector<std::pair<std::uint32_t, std::string_view>>> itemTypes(std::string_view iinf)
{
    Fields fields(iinf);
    const auto version = fields.number(1);
    fields.number(3);
    fields.number(version == 0 ? 2 : 4);
    if (fields.failed()) {
        return std::nullopt;
    }
    const auto entries = boxesIn(iinf.substr(iinf.size() - fields.left()));
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::pair<std::uint32_t, std::string_view>> types;
    for (const Box& entry : *entries) {
        if (entry.type != "infe") {
            continue;
        }
        Fields infe(entry.body);
        const auto entryVersion = infe.number(1);
        infe.number(3);
        if (entryVersion < 2) {
            continue;
        }
        const auto id = static_cast<std::uint32_t>(infe.number(entryVersion == 2 ? 2 : 4));
        infe.number(2); // protection index
        const std::string_view type = infe.take(4);
        if (infe.failed()) {
            return std::nullopt;
        }
        types.emplace_back(id, type);
    }
    return types;
}

// Every location "iloc" gives, by item; an item may be given more than one.
std::optional<std::multimap<std::uint32_t, Location>> itemLocations(std::string_view iloc)
{
    Fields fields(iloc);
    const auto version = fields.number(1);
    fields.number(3);
    const auto sizes = fields.number(1);
    const auto moreSizes = fields.number(1);
    const std::size_t offsetSize = sizes >> 4;
    const std::size_t lengthSize = sizes & 0xf;
    const std::size_t baseSize = moreSizes >> 4;
    const std::size_t indexSize = version >= 1 ? (moreSizes & 0xf) : 0;
    const auto count = fields.number(version < 2 ? 2 : 4);
    if (fields.failed() || version > 2) {
        return std::nullopt;
    }
    std::multimap<std::uint32_t, Location> locations;
    for (std::uint64_t i = 0; i < count && !fields.failed(); ++i) {
        const auto id = static_cast<std::uint32_t>(fields.number(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1) {
            location.construction = static_cast<int>(fields.number(2) & 0xf);
        }
        fields.number(2); // data reference index
        location.base = fields.number(baseSize);
        const auto extents = fields.number(2);
        for (std::uint64_t e = 0; e < extents && !fields.failed(); ++e) {
            fields.number(indexSize);
            const auto offset = fields.number(offsetSize);
            const auto length = fields.number(lengthSize);
            location.extents.push_back({offset, length});
        }
        locations.emplace(id, std::move(location));
    }
    if (fields.failed()) {
        return std::nullopt;
    }
    return locations;
}

// The first bytes of an item, up to `wanted`, gathered over its extents.
std::optional<std::string> headOf(const Location& location, std::string_view file, std::string_view idat,
                                  std::size_t wanted)
{
    std::string_view from;
    if (location.construction == 0) {
        from = file;
    } else if (location.construction == 1) {
        from = idat;
    } else {
        return std::nullopt;
    }
    std::string head;
    for (const Extent& extent : location.extents) {
        if (head.size() >= wanted) {
            break;
        }
        const std::uint64_t start = location.base + extent.offset;
        if (start < location.base || start > from.size()) {
            return std::nullopt;
        }
        // A length of 0 is the rest of the data.
        const std::uint64_t length = extent.length == 0 ? from.size() - start : extent.length;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, wanted - head.size()));
        if (take > from.size() - start) {
            return std::nullopt;
        }
        head.append(from.substr(static_cast<std::size_t>(start), take));
    }
    return head;
}

// The canvas of a grid or an overlay from its first bytes: version 0, flags whose lowest bit
// makes the sizes 32 bits, then for a grid its rows and columns, for an overlay its fill colour.
std::optional<std::uint64_t> canvasOf(std::string_view type, std::string_view head)
{
    Fields fields(head);
    const auto version = fields.number(1);
    const auto flags = fields.number(1);
    fields.take(type == "grid" ? 2 : 8);
    const std::size_t size = (flags & 1) != 0 ? 4 : 2;
    const auto width = fields.number(size);
    const auto height = fields.number(size);
    if (fields.failed() || version != 0) {
        return std::nullopt;
    }
    return width * height;
}

} // namespace

std::optional<std::uint64_t> largestHeifCanvas(std::string_view file)
{
    const auto top = boxesIn(file, true);
    if (!top) {
        return std::nullopt;
    }
    const Box* meta = find(*top, "meta");
    if (!meta || meta->body.size() < 4) {
        return meta ? std::nullopt : std::optional<std::uint64_t>(0);
    }
    const auto parts = boxesIn(meta->body.substr(4));
    if (!parts) {
        return std::nullopt;
    }
    const Box* iinf = find(*parts, "iinf");
    if (!iinf) {
        return 0;
    }
    const auto types = itemTypes(iinf->body);
    if (!types) {
        return std::nullopt;
    }
    const Box* iloc = find(*parts, "iloc");
    const Box* idat = find(*parts, "idat");
    std::optional<std::multimap<std::uint32_t, Location>> locations;
    std::uint64_t largest = 0;
    for (const auto& [id, type] : *types) {
        if (type != "grid" && type != "iovl") {
            continue;
        }
        if (!locations) {
            locations = iloc ? itemLocations(iloc->body) : std::nullopt;
            if (!locations) {
                return std::nullopt;
            }
        }
        const auto [first, last] = locations->equal_range(id);
        if (first == last) {
            return std::nullopt;
        }
        for (auto location = first; location != last; ++location) {
            const auto head = headOf(location->second, file, idat ? idat->body : std::string_view(), 20);
            const auto canvas = head ? canvasOf(type, *head) : std::nullopt;
            if (!canvas) {
                return std::nullopt;
            }
            largest = std::max(largest, *canvas);
        }
    }
    return largest;
}

} // namespace vistrel
