#pragma once

#include "LibraryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The library manager's rows: library entries in list order, each identified by the lower-cased
// path. A key already present refuses the row, which is the only duplicate test of the library.
class LibraryRows
{
public:
    // Appends one entry; false when its key is already present or it does not fit the file.
    bool add(LibraryEntry entry);

    // Removes every row whose flag is set, keeping the order of the others; linear in the rows.
    // Returns how many rows went.
    std::size_t removeMarked(const std::vector<bool>& marked);
    void clear();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const LibraryEntry& at(std::size_t index) const { return m_entries[index]; }
    const std::string& keyAt(std::size_t index) const { return m_keys[index].key; }
    bool contains(std::string_view key) const;
    // The entries in list order, as the library file stores them.
    const std::vector<LibraryEntry>& entries() const { return m_entries; }

private:
    struct Key
    {
        std::string key;
        std::size_t hash;
    };
    // The key index: open addressing over row numbers. A slot keeps part of the key's hash so a
    // probe rarely has to visit the row itself; a folder scan adds rows by the hundred thousand,
    // and a node-based set spent most of its time in cache misses.
    struct Slot
    {
        std::uint32_t row; // row number + 1; 0 marks an empty slot
        std::uint32_t hash;
    };

    // The slot holding `key`, or the empty slot where it would go.
    std::size_t probe(std::string_view key, std::size_t hash) const;
    void rebuildIndex(std::size_t slotCount);

    std::vector<LibraryEntry> m_entries;
    std::vector<Key> m_keys;   // one per entry, at the same position
    std::vector<Slot> m_slots; // a power of two in size, at most half full
};

} // namespace vistrel
