#pragma once

#include "LibraryModel.h"

#include "platform/BackgroundTask.h"

#include <QWidget>

#include <filesystem>

class QLabel;
class QPushButton;
class QTreeView;

namespace vistrel {

class LibraryDialogs;
class Prompter;

// The library manager's window: the rows of the library file, and buttons to add pictures, remove
// rows and write the file back. Nothing is written until "Update".
class frmLibrary : public QWidget
{
public:
    frmLibrary(std::filesystem::path libraryFile, Prompter& prompter, LibraryDialogs& dialogs,
               QWidget* parent = nullptr);

    // Fills the list from the library file, and counts the entries read. A file that is there but
    // cannot be read is remembered: Update then asks before it replaces it.
    void loadLibrary();
    // Tells the user, in a box, why the library file could not be read; nothing when it was.
    void reportLoadProblem();
    // Adds the pictures of `folder` and of every folder below it.
    void getWallpaperList(const QString& folder);

    void addFile();
    void addDir();
    void removeSelected();
    void clearList();
    // Writes the rows as they are now, in the background: the write waits for the folder's lock
    // (other programs of the user may be writing), and the window stays usable meanwhile. A second
    // Update is not started while one runs.
    void saveLibrary();
    bool saving() const { return m_saveTask.busy(); }

    const LibraryModel& model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class WaitScope;

    void showCount(long long count);
    void showRowCount();
    void takeFocus();
    void saveFinished(const std::string& error);
    bool mayReplaceUnreadLibrary();

    std::filesystem::path m_libraryFile;
    Prompter& m_prompter;
    LibraryDialogs& m_dialogs;
    LibraryModel m_model;
    int m_busy = 0;
    // Why the file could not be read when the window opened; empty once it was read, or replaced.
    std::string m_loadProblem;

    QTreeView* m_lvWallList;
    QLabel* m_lblFileCount;
    QPushButton* m_cmdAddFile;
    QPushButton* m_cmdAddDir;
    QPushButton* m_cmdRemove;
    QPushButton* m_cmdClear;
    QPushButton* m_cmdSave;
    QPushButton* m_cmdClose;

    // Last, so that it is gone first: a window that goes away waits for a write still running.
    BackgroundTask m_saveTask;
    bool m_closeAfterSave = false;
};

} // namespace vistrel
