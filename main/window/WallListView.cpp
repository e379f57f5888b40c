/*
 * Sets a tree view up as a flat, read-only, unsorted list that selects one whole row at a time. It
 * adds helpers that read and set that row by index, and turns left-button releases, left double
 * clicks and key releases that are not auto-repeats into signals.
 */
#include "WallListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vistrel {

WallListView::WallListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Rows of one height let the view lay out a list of a hundred thousand entries at once.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

int WallListView::selectedRow() const
{
    if (!selectionModel()) {
        return -1;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void WallListView::selectRow(int row)
{
    if (!model() || !selectionModel()) {
        return;
    }
    // A row outside the model, say 5 in a list of 3, gives an invalid index and nothing changes.
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) {
        return;
    }
    // Setting the current index also selects the row and drops any older selection, so
    // selectionChanged fires for the view's listeners.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void WallListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit listClicked();
    }
}

void WallListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit listDoubleClicked();
    }
}

void WallListView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeView::keyReleaseEvent(event);
    // A held key sends repeated releases that are flagged as auto-repeat; only the final one is
    // reported, so one press gives one signal.
    if (!event->isAutoRepeat()) {
        emit listKeyReleased();
    }
}

} // namespace vistrel
