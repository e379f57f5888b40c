#pragma once

#include "ActionResult.h"
#include "common/LibraryFile.h"
#include "platform/FolderWatcher.h"
#include "platform/FollowedLibraryFile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;

class QThread;

namespace vistrel {

class BackgroundTask;

// Keeps the library file up to date with the folders it follows (Followed.txt) while Kelvore
// runs: a picture that comes into a followed folder (or any folder below it) is added, one that
// goes is removed, one renamed or moved within them is the same entry under its new path.
// - start() brings the library up to date with what changed while the program was not running,
//   with a scan of every followed folder; afterwards only the folders the watcher reports are
//   scanned again, so a picture copied in costs the scan of its folder.
// - The file is read, changed and written on a thread of its own under the folder's lock, which
//   the library manager takes too: whole or not at all, never beside another writer. A library
//   that cannot be read is left alone.
// - While the library manager is open (it writes the whole list at its Update), changes wait:
//   they are carried out once its Update has written the library, or once it has closed.
// - The followed folders and the library file are watched for other programs' writes (the
//   library manager's Update, a folder followed or given up there); nothing runs on a timer
//   while nothing changes.
class FollowedLibrary : public QObject
{
    Q_OBJECT

public:
    // An entry that lives on under a new path (a picture renamed or moved within the folders).
    using Renamed = FollowedWrite::Renamed;
    // What tells one version of a file from the next.
    struct FileStamp
    {
        bool exists = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        bool operator==(const FileStamp&) const = default;
    };

    struct Options
    {
        FolderWatcher::Options watcher;
        // How often changes that wait for the library manager look whether it has closed.
        std::chrono::milliseconds managerRetry{3000};
    };

    // `libraryManagerOpen` tells whether the library manager is open now.
    FollowedLibrary(std::filesystem::path dataFolder, std::function<bool()> libraryManagerOpen,
                    QObject* parent = nullptr);
    FollowedLibrary(std::filesystem::path dataFolder, std::function<bool()> libraryManagerOpen, Options options,
                    QObject* parent = nullptr);
    ~FollowedLibrary() override;
    FollowedLibrary(const FollowedLibrary&) = delete;
    FollowedLibrary& operator=(const FollowedLibrary&) = delete;

    // Reads the followed folders, starts to watch them and catches up. Once; later calls do nothing.
    void start();
    bool started() const { return m_started; }
    const std::vector<std::string>& folders() const { return m_folders; }
    // Whether changes are being carried out or wait to be.
    bool busy() const;

    // The outcome of a follow or unfollow, and for NotSet why.
    using Answer = std::function<void(ActionResult result, const QString& problem)>;
    // Follows `folder` (a path as the file system's bytes): its pictures come into the library,
    // as Add Dir adds them, right after, unless the library manager is open. NotFound when there
    // is nothing at that path, NotAFolder for a file, NotSet when the list of followed folders
    // could not be written; Done for a folder followed already. The list is written on a thread
    // of its own, under the folder's lock, so that a lock another program holds keeps the window
    // waiting for nothing; `answer` is told then (at once when nothing is to be written), on the
    // window's thread. Changes asked for meanwhile are written one after the other.
    void follow(const std::string& folder, Answer answer);
    // Gives `folder` up; its pictures stay. NotFound when it is neither followed nor there.
    void unfollow(const std::string& folder, Answer answer);

signals:
    // This object wrote the library file, which now holds `entries`; `renamed` are the paths of
    // entries that live on under new ones.
    void libraryWritten(const std::vector<vistrel::LibraryEntry>& entries,
                        const std::vector<vistrel::FollowedLibrary::Renamed>& renamed);
    // (The watcher's fall-backs to rescans are kept in FollowNotices.txt for the library manager.)
    // Another program wrote the library file.
    void libraryFileChanged();
    void foldersChanged(const std::vector<std::string>& folders);
    // The library could not be brought up to date; it is tried again with the next change.
    void updateFailed(const QString& reason);

private:
    void readFolders();
    void stopWatcher();
    void changeFollowed(std::function<void(std::vector<std::string>&)> change, Answer answer);
    // Writes the next change of the list that waits, once the one at work has ended.
    void writeNextListChange();
    void onChanges(const FolderChanges& changes);
    // The watcher rescans `folder` instead of watching it: kept for the library manager to tell.
    void keepNotice(const std::string& folder);
    void onDataFolderChanged();
    void carryOut();

    std::filesystem::path m_dataFolder;
    std::filesystem::path m_libraryFile;
    std::filesystem::path m_followedFile;
    std::function<bool()> m_libraryManagerOpen;
    Options m_options;
    bool m_started = false;
    std::vector<std::string> m_folders;
    // The watcher walks the followed trees to watch them, which takes a while for a large archive:
    // it works on a thread of its own, and the scans of newly followed folders wait for its word.
    std::unique_ptr<QThread> m_watcherThread;
    FolderWatcher* m_watcher = nullptr;
    int m_watchesPending = 0; // folder lists given to the watcher and not yet watched
    std::unique_ptr<QFileSystemWatcher> m_dataWatcher;
    std::unique_ptr<BackgroundTask> m_task;
    QTimer m_managerRetry;
    FileStamp m_libraryStamp;
    FileStamp m_followedStamp;
    // Changes of the list of followed folders that wait to be written, and their writer.
    std::deque<std::pair<std::function<void(std::vector<std::string>&)>, Answer>> m_listChanges;
    std::unique_ptr<BackgroundTask> m_listTask;

    // What waits to be carried out: every followed folder, or these places in them.
    bool m_pendingAll = false;
    std::set<std::string> m_pendingPlaces;
    std::vector<ReportedMove> m_pendingMoves;
    // Folders newly followed as the watcher listed them while it started to watch them.
    std::map<std::string, FollowedScan> m_listed;
    // Folders the watcher rescans instead of watching, to be kept for the library manager.
    std::vector<std::string> m_pendingNotices;
};

} // namespace vistrel
