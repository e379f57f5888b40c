#pragma once

#include "common/LibraryFile.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The main program's in-memory library behind `WallList`: one row per library entry in file
// order, showing the entry's name under the heading "Images". A row is known by its key, the path
// in lower case (identity, duplicates, the stored current wallpaper); the path keeps its stored
// letter case, and that is the one used to open the picture.
class PictureLibrary : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        KeyRole = Qt::UserRole, // QString: the lower-case key
        PathRole                // QString: the path in its stored letter case
    };

    explicit PictureLibrary(QObject* parent = nullptr);

    // Replaces the rows with the entries of `library`, whose bytes the model keeps: the rows are
    // views into them. An entry whose key is already listed is dropped, the first one stays.
    void setLibrary(LoadedLibrary library);
    // The same from entries in memory.
    void setEntries(const std::vector<LibraryEntry>& entries);
    void clear();

    int count() const { return static_cast<int>(m_entries.size()); }
    const LibraryEntryView& entry(int row) const { return m_entries[static_cast<std::size_t>(row)]; }
    std::string key(int row) const;
    // The row whose key equals `key` exactly, or -1.
    int rowOfKey(std::string_view key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // An open-addressing table of rows by key hash: a library of a hundred thousand entries costs
    // two small arrays instead of a node and a key string per entry. Keys are computed again only
    // when two hashes are equal.
    struct Slot
    {
        std::uint32_t tag = 0; // the high bits of the key's hash
        std::int32_t row = -1; // -1: free
    };
    // `text` is a key, or a path whose key is wanted when `textIsPath`.
    int findRow(std::string_view text, std::size_t hash, bool textIsPath) const;
    void insertRow(std::size_t hash, int row);

    LoadedLibrary m_library;                 // the file's bytes, which the rows point into
    std::vector<LibraryEntryView> m_entries; // the listed rows
    std::vector<Slot> m_slots;               // size a power of two
};

} // namespace vistrel
