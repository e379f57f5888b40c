#include "LibraryModel.h"

#include <utility>

namespace vistrel {

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : announced_;
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const LibraryEntry& entry = rows_.at(static_cast<std::size_t>(index.row()));
    if (role == Qt::ToolTipRole || index.column() == 1)
        return QString::fromUtf8(entry.path);
    return QString::fromUtf8(entry.name);
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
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
    for (LibraryEntry& entry : entries)
        added += rows_.add(std::move(entry)) ? 1 : 0;
    if (added > 0 && !bulk_) {
        beginInsertRows(QModelIndex(), announced_, listedRows() - 1);
        announced_ = listedRows();
        endInsertRows();
    }
    return added;
}

void LibraryModel::beginBulkAdd()
{
    bulk_ = true;
}

void LibraryModel::endBulkAdd()
{
    bulk_ = false;
    if (announced_ == listedRows())
        return;
    // The rows are in place already; views learn of them in one insertion.
    beginInsertRows(QModelIndex(), announced_, listedRows() - 1);
    announced_ = listedRows();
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
        if (!marked[static_cast<std::size_t>(row)])
            continue;
        if (row != last + 1 || first < 0) {
            ++blocks;
            first = first < 0 ? row : first;
        }
        last = row;
    }
    if (blocks == 0)
        return 0;
    if (blocks == 1) {
        beginRemoveRows(QModelIndex(), first, last);
        const auto removed = rows_.removeMarked(marked);
        announced_ = listedRows();
        endRemoveRows();
        return static_cast<int>(removed);
    }
    beginResetModel();
    const auto removed = rows_.removeMarked(marked);
    announced_ = listedRows();
    endResetModel();
    return static_cast<int>(removed);
}

void LibraryModel::clear()
{
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    announced_ = 0;
    endResetModel();
}

} // namespace vistrel
