#pragma once

#include "LibraryModel.h"

#include "platform/BackgroundTask.h"

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace vistrel {

class KeyStore;
class LibraryDialogs;
class Prompter;

// The library manager's window: the rows of the library file, and buttons to add pictures, remove
// rows and write the file back, and the folders the library follows (kept in "Followed.txt"
// beside the library file). Nothing is written until "Update". The user's last choice of "Keep
// following this folder" is remembered in `keyStore`, where one is given.
class frmLibrary : public QWidget
{
public:
    frmLibrary(std::filesystem::path libraryFile, Prompter& prompter, LibraryDialogs& dialogs,
               KeyStore* keyStore = nullptr, QWidget* parent = nullptr);

    // Fills the list from the library file, and counts the entries read. A file that is there but
    // cannot be read is remembered: Update then asks before it replaces it.
    void loadLibrary();
    // Tells the user, in a box, why the library file could not be read; nothing when it was.
    // First, once, the followed folders the main program rescans instead of watching.
    void reportLoadProblem();
    // Adds the pictures of `folder` and of every folder below it.
    void getWallpaperList(const QString& folder);

    void addFile();
    void addDir();
    void removeSelected();
    void clearList();
    // Stops following the folder selected in the list of followed folders, after asking whether
    // its pictures leave the list too.
    void stopFollowing();
    // The followed folders as they will be saved, in the order they were followed.
    const std::vector<std::string>& followedFolders() const { return m_followed; }
    // Writes the rows as they are now, in the background: the write waits for the folder's lock
    // (other programs of the user may be writing), and the window stays usable meanwhile. A second
    // Update is not started while one runs.
    void saveLibrary();
    bool saving() const { return m_saveTask.busy(); }

    const LibraryModel& model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The followed folders the main program could not watch, told once (FollowNotices.txt).
    void reportFollowNotices();
    class WaitScope;

    void showCount(long long count);
    void showRowCount();
    void takeFocus();
    void saveFinished(const std::string& error, const std::string& followedError,
                      const std::vector<std::string>& followed, const std::vector<std::string>& unfollowed);
    void follow(const std::string& folder);
    void showFollowed();
    bool rememberedKeepFollowing() const;
    void rememberKeepFollowing(bool keep);
    bool mayReplaceUnreadLibrary();

    std::filesystem::path m_libraryFile;
    Prompter& m_prompter;
    LibraryDialogs& m_dialogs;
    KeyStore* m_keyStore;
    std::filesystem::path m_followedFile;
    std::vector<std::string> m_followed;
    // Changes to the followed folders not yet saved; Update applies them to the file as it is then,
    // so a folder followed meanwhile by another program stays.
    std::vector<std::string> m_toFollow;
    std::vector<std::string> m_toUnfollow;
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
    QLabel* m_lblFollowed;
    QListWidget* m_lstFollowed;
    QPushButton* m_cmdUnfollow;
    QPushButton* m_cmdSave;
    QPushButton* m_cmdClose;

    // Last, so that it is gone first: a window that goes away waits for a write still running.
    BackgroundTask m_saveTask;
    bool m_closeAfterSave = false;
};

} // namespace vistrel
