#pragma once

#include "common/FollowedUpdate.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace vistrel {

// What changed in the followed folders since the last report: the followed folders concerned,
// the folders to scan again (scanFollowedPlace), and the moves the system reported within them (a
// picture renamed, a folder moved), for the entries to live on under their new paths.
struct FolderChanges
{
    std::vector<std::string> folders; // followed folders, each once, in the order they were given
    // The folders whose trees changed, each at or below a followed folder and none below another:
    // where a file came or went, only its folder; where the watcher lost track (the watch limit,
    // lost events, a followed folder gone or back), the followed folder.
    std::vector<std::string> places;
    std::vector<ReportedMove> moves;
};

// The pictures of the folders that setFolders() started to watch, listed in the walk that set up
// their watches (each folder listed right after its watch was added), for the caller's first look.
struct WatchedScans
{
    std::shared_ptr<std::vector<FollowedScan>> scans;
};

// Watches followed folder trees with the kernel's file notifications (inotify), one watch per
// folder, and reports which trees changed:
// - Folders that appear below a followed folder are watched as they appear. Links to folders are
//   followed as Add Dir's scan follows them; a folder reached twice (a link loop, a link to a
//   folder already watched) takes no second watch and is not entered again.
// - The events of a burst (a thousand files copied in) come out as one report, once the folder
//   has been quiet for a moment or at the latest a second after the first event.
// - A followed folder that is not there (an unplugged drive) is waited for with a watch on its
//   nearest existing parent, and reported as changed when it returns. Nothing runs on a timer:
//   with nothing changing, the watcher never wakes up.
// - When the user's watch limit is reached (inotify_add_watch's ENOSPC) the tree is rescanned
//   every little while instead, until it is followed afresh; when the kernel's event queue
//   overflowed every tree is rescanned once. Either is said once per folder (fellBack).
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    enum class FallBack
    {
        WatchLimit,    // the folder is rescanned instead of watched
        QueueOverflow, // events were lost: the folder was rescanned
    };

    struct Options
    {
        std::chrono::milliseconds quiet{250};         // a burst ends after this long without events
        std::chrono::milliseconds longest{1000};      // ... or this long after its first event
        std::chrono::milliseconds rescanEvery{30000}; // trees the watch limit left unwatched
        std::size_t watchLimit = 0;                   // tests: fewer watches than the system allows; 0 none
    };

    explicit FolderWatcher(QObject* parent = nullptr);
    explicit FolderWatcher(Options options, QObject* parent = nullptr);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when the system offers no file notifications: then every folder is rescanned on the
    // timer, as if the watch limit had been reached at once.
    bool usable() const { return m_fd >= 0; }

    // Follows these folders (absolute paths, normalFollowedFolder) and no others. A folder newly
    // given is watched, not reported: its pictures are listed in the walk that watches it and
    // handed to the caller with `watching`, for its first look. May run on a thread of its own
    // (moveToThread takes the watcher's timers and notifier with it).
    void setFolders(const std::vector<std::string>& folders);
    const std::vector<std::string>& folders() const;

    // Whether `folder` is there and all of its tree has a watch.
    bool isWatched(const std::string& folder) const;
    // The watches held (folders of the trees and parents waited on), for tests and measurements.
    std::size_t watchCount() const { return m_watches.size(); }

signals:
    void changed(const vistrel::FolderChanges& changes);
    // setFolders() has set up its watches: from here on every change in those folders is reported.
    // `scanned` holds the folders newly watched, listed as Add Dir lists them.
    void watching(const vistrel::WatchedScans& scanned);
    void fellBack(const std::string& folder, vistrel::FolderWatcher::FallBack why);

private:
    struct Root
    {
        std::string path;
        bool present = false;
        bool overLimit = false; // part of the tree has no watch: rescanned on the timer
        bool toldLimit = false; // fellBack said for the watch limit
        bool toldOverflow = false;
    };
    struct Watch
    {
        std::vector<std::string> paths; // the first one names the events; others reach the same folder
        bool parentOfMissing = false;
    };
    enum class AddResult
    {
        Added,
        Known, // this path has its watch already
        Alias, // another path of a folder watched already
        LimitReached,
        Failed,
    };

    void readEvents();
    AddResult addWatch(const std::string& path, bool parentOfMissing, int& wd);
    // Watches `folder` and every folder below it; false when the watch limit stopped it.
    bool watchTree(const std::string& folder);
    // The same for a folder newly followed, listing its pictures in the same walk.
    bool watchAndScanTree(const std::string& folder, FollowedScan& scan);
    void unwatchBelow(const std::string& path);
    void forgetWatch(int wd);
    // Brings each followed folder's presence up to date, and the watches on parents of the missing.
    void checkRoots();
    // A name in `folder` changed.
    void markChanged(const std::string& folder);
    void markRootChanged(std::size_t root);
    void overLimit(const std::string& folder);
    void scheduleReport();
    void report();
    void rescanOverLimit();

    Options m_options;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Root> m_roots;
    std::vector<std::string> m_rootPaths;
    std::unordered_map<int, Watch> m_watches;
    std::map<std::string, int> m_pathWatch; // every path of every tree watch, ordered for subtrees

    // While setFolders() runs: where the trees it starts to watch are listed.
    std::vector<FollowedScan>* m_scans = nullptr;
    std::set<std::size_t> m_changedRoots;
    std::set<std::string> m_places;
    std::vector<ReportedMove> m_moves;
    std::unordered_map<std::uint32_t, std::string> m_movedFrom; // by the event's cookie
    QTimer m_quiet;
    QTimer m_longest;
    QTimer m_rescan;
};

} // namespace vistrel
