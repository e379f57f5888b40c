#include "LibraryModel.h"

#include <utility>

namespace vistrel {

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const LibraryEntry& entry = m_rows.at(static_cast<std::size_t>(index.row()));
    if (role == Qt::ToolTipRole || index.column() == 1) {
        return QString::fromUtf8(entry.path);
    }
    return QString::fromUtf8(entry.name);
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case 0:
        return QStringLiteral("File Name");
    case 1:
        return QStringLiteral("File Path");
    default:
        return {};
    }
}

int LibraryModel::addEntries(std::vector<LibraryEntry> entries)
{
    // The rows go into the list first, since only that tells which ones are new; views see
    // rowCount() change between the insertion signals, as they must.
    int added = 0;
    for (LibraryEntry& entry : entries) {
        added += m_rows.add(std::move(entry)) ? 1 : 0;
    }
    if (added > 0 && !m_bulk) {
        beginInsertRows(QModelIndex(), m_announced, listedRows() - 1);
        m_announced = listedRows();
        endInsertRows();
    }
    return added;
}

void LibraryModel::beginBulkAdd()
{
    m_bulk = true;
}

void LibraryModel::endBulkAdd()
{
    m_bulk = false;
    if (m_announced == listedRows()) {
        return;
    }
    // The rows are in place already; views learn of them in one insertion.
    beginInsertRows(QModelIndex(), m_announced, listedRows() - 1);
    m_announced = listedRows();
    endInsertRows();
}

int LibraryModel::removeMarked(const std::vector<bool>& marked)
{
    // One block goes with a plain removal, which keeps the view's state; scattered rows go in one
    // pass and a reset, since a removal signal per block would make the view's work quadratic.
    int blocks = 0;
    int first = -1;
    int last = -1;
    const int count = rowCount();
    for (int row = 0; row < count && static_cast<std::size_t>(row) < marked.size(); ++row) {
        if (!marked[static_cast<std::size_t>(row)]) {
            continue;
        }
        if (row != last + 1 || first < 0) {
            ++blocks;
            first = first < 0 ? row : first;
        }
        last = row;
    }
    if (blocks == 0) {
        return 0;
    }
    if (blocks == 1) {
        beginRemoveRows(QModelIndex(), first, last);
        const auto removed = m_rows.removeMarked(marked);
        m_announced = listedRows();
        endRemoveRows();
        return static_cast<int>(removed);
    }
    beginResetModel();
    const auto removed = m_rows.removeMarked(marked);
    m_announced = listedRows();
    endResetModel();
    return static_cast<int>(removed);
}

void LibraryModel::clear()
{
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_announced = 0;
    endResetModel();
}

} // namespace vistrel
