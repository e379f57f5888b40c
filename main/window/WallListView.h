#pragma once

#include <QTreeView>

namespace vistrel {

// `WallList`: a one-column list with the heading "Images". Its click, double click and key
// release are reported for the whole control, on an item or not, after the view has updated its
// selection, so the window's handlers look at the selection as the user left it.
class WallListView : public QTreeView
{
    Q_OBJECT

public:
    explicit WallListView(QWidget* parent = nullptr);

    // The 0-based row of the selected item, or -1 when none is selected.
    int selectedRow() const;
    void selectRow(int row);

signals:
    void listClicked();
    void listDoubleClicked();
    void listKeyReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace vistrel
