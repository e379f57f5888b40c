#include "PictureLibrary.h"

#include "common/TextCase.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vistrel {

namespace {

// Lower-cases the ASCII letters of eight bytes at once; bytes of 0x80 and above pass unchanged,
// and no byte carries into its neighbour.
std::uint64_t asciiLowerWord(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t seven = word & ~kHigh;
    const std::uint64_t atLeastA = seven + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = seven + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHigh;
    return word | (upper >> 2);
}

// Hashes `text` as if its ASCII letters were lower case; `nonAscii` tells whether a byte of 0x80
// or above was seen, in which case the text's key needs the Unicode-aware rule instead. For a key
// (already lower case) this is simply the key's hash, so paths and keys meet in one table.
std::size_t loweredHash(std::string_view text, bool& nonAscii)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = text.size() * kMultiplier;
    std::uint64_t seen = 0;
    std::size_t at = 0;
    const auto mix = [&](std::uint64_t word) {
        seen |= word;
        hash = (hash ^ asciiLowerWord(word)) * kMultiplier;
        hash ^= hash >> 29;
    };
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        mix(word);
    }
    if (at < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, text.size() - at);
        mix(word);
    }
    nonAscii = (seen & 0x8080808080808080ull) != 0;
    hash ^= hash >> 32;
    return static_cast<std::size_t>(hash * kMultiplier);
}

// The hash of the key of `path`.
std::size_t pathKeyHash(std::string_view path)
{
    bool nonAscii = false;
    const std::size_t hash = loweredHash(path, nonAscii);
    if (!nonAscii) {
        return hash;
    }
    return loweredHash(lowerCaseKey(path), nonAscii);
}

std::size_t keyHash(std::string_view key)
{
    bool nonAscii = false;
    return loweredHash(key, nonAscii);
}

std::uint32_t tagOf(std::size_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32);
}

// The key of `path` into `buffer`, which is reused from call to call. Paths are nearly always
// plain ASCII, where lower case is A-Z to a-z; anything else takes the Unicode-aware rule.
void keyInto(std::string_view path, std::string& buffer)
{
    buffer.assign(path);
    for (char& c : buffer) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            buffer = lowerCaseKey(path);
            return;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

} // namespace

PictureLibrary::PictureLibrary(QObject* parent) : QAbstractListModel(parent) {}

void PictureLibrary::setEntries(const std::vector<LibraryEntry>& entries)
{
    std::string error;
    const std::string bytes = encodeLibrary(entries, error);
    LoadedLibrary library;
    library.opened = true;
    library.size = bytes.size();
    library.bytes = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), library.bytes.get());
    library.view = viewLibrary(std::string_view(library.bytes.get(), library.size));
    setLibrary(std::move(library));
}

void PictureLibrary::setLibrary(LoadedLibrary library)
{
    beginResetModel();
    m_library = std::move(library);
    m_entries = std::move(m_library.view.entries);
    std::size_t slotCount = 16;
    while (slotCount < m_entries.size() + m_entries.size() / 2) {
        slotCount *= 2;
    }
    m_slots.assign(slotCount, Slot{});

    // Duplicates are squeezed out in place, keeping file order. The keys are hashed a block at a
    // time and their slots fetched ahead, since a large table is read at random.
    constexpr std::size_t kBlock = 64;
    std::size_t hashes[kBlock];
    std::size_t kept = 0;
    for (std::size_t first = 0; first < m_entries.size(); first += kBlock) {
        const std::size_t last = std::min(first + kBlock, m_entries.size());
        for (std::size_t i = first; i < last; ++i) {
            hashes[i - first] = pathKeyHash(m_entries[i].path);
            __builtin_prefetch(&m_slots[hashes[i - first] & (m_slots.size() - 1)]);
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t hash = hashes[i - first];
            if (findRow(m_entries[i].path, hash, true) >= 0) {
                continue;
            }
            if (kept != i) {
                m_entries[kept] = std::move(m_entries[i]);
            }
            insertRow(hash, static_cast<int>(kept));
            ++kept;
        }
    }
    m_entries.resize(kept);
    m_entries.shrink_to_fit();
    endResetModel();
}

void PictureLibrary::clear()
{
    beginResetModel();
    m_entries = {};
    m_slots = {};
    m_library = {};
    endResetModel();
}

std::string PictureLibrary::key(int row) const
{
    std::string key;
    keyInto(entry(row).path, key);
    return key;
}

int PictureLibrary::findRow(std::string_view text, std::size_t hash, bool textIsPath) const
{
    // The text is lowered only when a slot's tag matches, which is rare except for duplicates.
    std::string lowered;
    bool haveKey = !textIsPath;
    const auto sameKey = [&](int row) {
        if (!haveKey) {
            keyInto(text, lowered);
            text = lowered;
            haveKey = true;
        }
        return this->key(row) == text;
    };
    if (m_slots.empty()) {
        return -1;
    }
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.row < 0) {
            return -1;
        }
        if (slot.tag == tag && sameKey(slot.row)) {
            return slot.row;
        }
    }
}

void PictureLibrary::insertRow(std::size_t hash, int row)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    while (m_slots[at].row >= 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = Slot{tagOf(hash), row};
}

int PictureLibrary::rowOfKey(std::string_view key) const
{
    return findRow(key, keyHash(key), false);
}

int PictureLibrary::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PictureLibrary::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() != 0) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(entry(index.row()).name.data(), qsizetype(entry(index.row()).name.size()));
    case KeyRole:
        return QString::fromStdString(key(index.row()));
    case PathRole:
        return QString::fromUtf8(entry(index.row()).path.data(), qsizetype(entry(index.row()).path.size()));
    default:
        return {};
    }
}

QVariant PictureLibrary::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return QStringLiteral("Images");
    }
    return {};
}

Qt::ItemFlags PictureLibrary::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vistrel
