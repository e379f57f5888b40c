/*
 * Keeps library entries in the order they were added, each with its path in lower case as the key,
 * and a hash index of slots that map a key to its row. Rows are numbered from 1, so a slot whose
 * row is 0 is empty. add refuses an entry that does not fit the file or whose lower-cased path is
 * already listed. removeMarked closes up the gaps and rebuilds the index.
 */
#include "LibraryRows.h"

#include "TextCase.h"

#include <functional>
#include <utility>

namespace vistrel {

namespace {

// probe masks with size - 1, so the slot count must be a power of two; doubling keeps it one.
constexpr std::size_t kFirstSlotCount = 1024;

std::size_t hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::uint32_t slotHash(std::size_t hash)
{
    // The 32 bits kept in a slot let most non-matching keys be passed over without reading m_keys.
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
}

} // namespace

std::size_t LibraryRows::probe(std::string_view key, std::size_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = slotHash(hash);
    // This is linear probing. It ends because add keeps the index at most half full, and it
    // returns either the key's slot or the empty slot where the key would go.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.row == 0) {
            return i;
        }
        if (slot.hash == tag) {
            const Key& other = m_keys[slot.row - 1];
            if (other.hash == hash && other.key == key) {
                return i;
            }
        }
    }
}

void LibraryRows::rebuildIndex(std::size_t slotCount)
{
    m_slots.assign(slotCount, Slot{0, 0});
    for (std::size_t r = 0; r < m_keys.size(); ++r) {
        const std::size_t i = probe(m_keys[r].key, m_keys[r].hash);
        m_slots[i] = Slot{static_cast<std::uint32_t>(r + 1), slotHash(m_keys[r].hash)};
    }
}

bool LibraryRows::add(LibraryEntry entry)
{
    if (!fitsLibraryFile(entry)) {
        return false;
    }
    // When the 513th entry is added to 1024 slots, 513 × 2 = 1026 > 1024, so the index grows to
    // 2048 slots.
    if ((m_entries.size() + 1) * 2 > m_slots.size()) {
        rebuildIndex(m_slots.empty() ? kFirstSlotCount : m_slots.size() * 2);
    }
    std::string key = lowerCaseKey(entry.path);
    const std::size_t hash = hashOf(key);
    const std::size_t i = probe(key, hash);
    // A filled slot means the same lower-cased path is already listed, so nothing changes.
    if (m_slots[i].row != 0) {
        return false;
    }
    m_slots[i] = Slot{static_cast<std::uint32_t>(m_entries.size() + 1), slotHash(hash)};
    m_entries.push_back(std::move(entry));
    m_keys.push_back({std::move(key), hash});
    return true;
}

bool LibraryRows::contains(std::string_view key) const
{
    return !m_slots.empty() && m_slots[probe(key, hashOf(key))].row != 0;
}

std::size_t LibraryRows::removeMarked(const std::vector<bool>& marked)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Rows beyond the end of a shorter `marked` are kept.
        if (i < marked.size() && marked[i]) {
            continue;
        }
        if (kept != i) {
            m_entries[kept] = std::move(m_entries[i]);
            m_keys[kept] = std::move(m_keys[i]);
        }
        ++kept;
    }
    const std::size_t removed = m_entries.size() - kept;
    m_entries.resize(kept);
    m_keys.resize(kept);
    // Row numbers have moved, so the index is built afresh; that is linear like the pass above.
    if (removed > 0) {
        rebuildIndex(m_slots.size());
    }
    return removed;
}

void LibraryRows::clear()
{
    m_entries.clear();
    m_keys.clear();
    // With no slots, contains returns false, and the next add starts again at kFirstSlotCount.
    m_slots.clear();
}

} // namespace vistrel
