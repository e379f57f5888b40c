/*
 * Holds the library's entries for Qt views and indexes them by a lower-cased path key in an
 * open-addressing hash table with linear probing. setEntries fills the table and drops every later
 * entry whose key repeats an earlier one; findRow and rowOfKey look keys up; data serves name, key
 * and path by role. Each slot keeps a row and the upper 32 bits of the key's hash as a tag, so
 * most probes are settled without building a key.
 */
#include "WallListModel.h"

#include "common/TextCase.h"

#include <algorithm>
#include <functional>

namespace vistrel {

namespace {

std::size_t keyHash(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::uint32_t tagOf(std::size_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32);
}

// The key of `path` into `buffer`, which is reused from entry to entry. Paths are nearly always
// plain ASCII, where lower case is A-Z to a-z; anything else takes the Unicode-aware rule.
void keyInto(std::string_view path, std::string& buffer)
{
    buffer.assign(path);
    for (char& c : buffer) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            buffer = lowerCaseKey(path);
            return;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace

WallListModel::WallListModel(QObject* parent) : QAbstractListModel(parent) {}

void WallListModel::setEntries(std::vector<LibraryEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    // The slot count is a power of two, for the mask, and at least one and a half times the
    // entries, so empty slots always remain to end probes; 100 entries give 256 slots.
    std::size_t slotCount = 16;
    while (slotCount < m_entries.size() + m_entries.size() / 2)
        slotCount *= 2;
    // A slot is empty while its row is negative; both probing loops rely on that.
    m_slots.assign(slotCount, Slot{});

    // Duplicates are squeezed out in place, keeping file order. The keys are hashed a block at a
    // time and their slots fetched ahead, since a large table is read at random.
    constexpr std::size_t kBlock = 16;
    std::size_t hashes[kBlock];
    std::size_t kept = 0;
    std::string key;
    for (std::size_t first = 0; first < m_entries.size(); first += kBlock) {
        const std::size_t last = std::min(first + kBlock, m_entries.size());
        for (std::size_t i = first; i < last; ++i) {
            keyInto(m_entries[i].path, key);
            hashes[i - first] = keyHash(key);
            __builtin_prefetch(&m_slots[hashes[i - first] & (m_slots.size() - 1)]);
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t hash = hashes[i - first];
            // A key already present means an earlier entry with the same path, in any letter case,
            // is kept and this one is skipped.
            if (findRow(m_entries[i].path, hash, true) >= 0)
                continue;
            // Moving only when kept lags behind avoids moving an entry onto itself.
            if (kept != i)
                m_entries[kept] = std::move(m_entries[i]);
            // The slot records the entry's row after squeezing, which is its final row.
            insertRow(hash, static_cast<int>(kept));
            ++kept;
        }
    }
    m_entries.resize(kept);
    m_entries.shrink_to_fit();
    endResetModel();
}

void WallListModel::clear()
{
    beginResetModel();
    m_entries = {};
    m_slots = {};
    endResetModel();
}

std::string WallListModel::key(int row) const
{
    std::string key;
    keyInto(entry(row).path, key);
    return key;
}

int WallListModel::findRow(std::string_view text, std::size_t hash, bool textIsPath) const
{
    // The text is lowered only when a slot's tag matches, which is rare except for duplicates.
    std::string lowered;
    // A path is lowered only on its first tag match; text passed as a key is taken as already
    // lowered.
    bool haveKey = !textIsPath;
    const auto sameKey = [&](int row) {
        if (!haveKey) {
            keyInto(text, lowered);
            text = lowered;
            haveKey = true;
        }
        // The row's key is rebuilt from its path for each comparison.
        return this->key(row) == text;
    };
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    // The probe wraps through the mask and always ends, since the table always holds an empty
    // slot.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.row < 0)
            return -1;
        if (slot.tag == tag && sameKey(slot.row))
            return slot.row;
    }
}

void WallListModel::insertRow(std::size_t hash, int row)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    while (m_slots[at].row >= 0)
        at = (at + 1) & mask;
    m_slots[at] = Slot{tagOf(hash), row};
}

int WallListModel::rowOfKey(std::string_view key) const
{
    return findRow(key, keyHash(key), false);
}

int WallListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant WallListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end and any column other than the first yield an empty value.
    if (!index.isValid() || index.row() >= count() || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry(index.row()).name);
    case KeyRole:
        return QString::fromStdString(key(index.row()));
    case PathRole:
        return QString::fromStdString(entry(index.row()).path);
    default:
        return {};
    }
}

QVariant WallListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Images");
    return {};
}

Qt::ItemFlags WallListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vistrel
