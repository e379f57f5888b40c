#include "LibraryRows.h"

#include "TextCase.h"

#include <functional>
#include <utility>

namespace vistrel {

namespace {

constexpr std::size_t kFirstSlotCount = 1024;

std::size_t hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::uint32_t slotHash(std::size_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
}

} // namespace

std::size_t LibraryRows::probe(std::string_view key, std::size_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = slotHash(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.row == 0)
            return i;
        if (slot.hash == tag) {
            const Key& other = keys_[slot.row - 1];
            if (other.hash == hash && other.key == key)
                return i;
        }
    }
}

void LibraryRows::rebuildIndex(std::size_t slotCount)
{
    slots_.assign(slotCount, Slot{0, 0});
    for (std::size_t r = 0; r < keys_.size(); ++r) {
        const std::size_t i = probe(keys_[r].key, keys_[r].hash);
        slots_[i] = Slot{static_cast<std::uint32_t>(r + 1), slotHash(keys_[r].hash)};
    }
}

bool LibraryRows::add(LibraryEntry entry)
{
    if (!fitsLibraryFile(entry))
        return false;
    if ((entries_.size() + 1) * 2 > slots_.size())
        rebuildIndex(slots_.empty() ? kFirstSlotCount : slots_.size() * 2);
    std::string key = lowerCaseKey(entry.path);
    const std::size_t hash = hashOf(key);
    const std::size_t i = probe(key, hash);
    if (slots_[i].row != 0)
        return false;
    slots_[i] = Slot{static_cast<std::uint32_t>(entries_.size() + 1), slotHash(hash)};
    entries_.push_back(std::move(entry));
    keys_.push_back({std::move(key), hash});
    return true;
}

bool LibraryRows::contains(std::string_view key) const
{
    return !slots_.empty() && slots_[probe(key, hashOf(key))].row != 0;
}

std::size_t LibraryRows::removeMarked(const std::vector<bool>& marked)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i < marked.size() && marked[i])
            continue;
        if (kept != i) {
            entries_[kept] = std::move(entries_[i]);
            keys_[kept] = std::move(keys_[i]);
        }
        ++kept;
    }
    const std::size_t removed = entries_.size() - kept;
    entries_.resize(kept);
    keys_.resize(kept);
    // Row numbers have moved, so the index is built afresh; that is linear like the pass above.
    if (removed > 0)
        rebuildIndex(slots_.size());
    return removed;
}

void LibraryRows::clear()
{
    entries_.clear();
    keys_.clear();
    slots_.clear();
}

} // namespace vistrel
