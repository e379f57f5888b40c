#pragma once

#include "common/LibraryRows.h"

#include <QAbstractTableModel>

#include <vector>

namespace vistrel {

// The rows of lvWallList: column 0 "File Name", column 1 "File Path". Text is kept as the bytes
// found on disk; only the display decodes it, so a name that is not valid UTF-8 is still written
// back unchanged.
class LibraryModel : public QAbstractTableModel
{
public:
    explicit LibraryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends the entries whose lower-cased path is not listed yet; returns how many were added.
    int addEntries(std::vector<LibraryEntry> entries);
    // Between these two, added rows are listed at once (for the duplicate test and the count)
    // but announced to views only at the end: a view lays out all its rows on every insertion,
    // which made a scan adding rows folder by folder quadratic in the rows.
    void beginBulkAdd();
    void endBulkAdd();
    // Every listed row, announced or not.
    int listedRows() const { return static_cast<int>(m_rows.size()); }
    // Removes every row whose flag is set, in one pass over the rows.
    int removeMarked(const std::vector<bool>& marked);
    void clear();

    const LibraryRows& rows() const { return m_rows; }

private:
    LibraryRows m_rows;
    bool m_bulk = false;
    int m_announced = 0;
};

} // namespace vistrel
