#include "FolderWatcher.h"

#include "common/FollowedFolders.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace vistrel {

namespace fs = std::filesystem;

namespace {

// Everything that changes which pictures a tree holds. Writes into a file (IN_MODIFY,
// IN_CLOSE_WRITE) change no path and would wake the program for every block of a copy.
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string joined(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Whether `path` is `folder` or lies below it.
bool atOrBelow(std::string_view path, std::string_view folder)
{
    return path == folder || isInFollowedFolder(path, folder);
}

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : FolderWatcher(Options{}, parent) {}

FolderWatcher::FolderWatcher(Options options, QObject* parent)
    : QObject(parent), m_options(options), m_quiet(this), m_longest(this), m_rescan(this)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
    m_quiet.setSingleShot(true);
    m_longest.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &FolderWatcher::report);
    connect(&m_longest, &QTimer::timeout, this, &FolderWatcher::report);
    connect(&m_rescan, &QTimer::timeout, this, &FolderWatcher::rescanOverLimit);
}

FolderWatcher::~FolderWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

const std::vector<std::string>& FolderWatcher::folders() const
{
    return m_rootPaths;
}

void FolderWatcher::setFolders(const std::vector<std::string>& folders)
{
    // Changes waiting to be reported are kept for the folders that stay.
    std::vector<std::string> pending;
    for (const std::size_t i : m_changedRoots) {
        pending.push_back(m_roots[i].path);
    }
    std::vector<Root> roots;
    for (const std::string& given : folders) {
        const std::string folder = normalFollowedFolder(given);
        if (folder.empty() ||
            std::any_of(roots.begin(), roots.end(), [&](const Root& r) { return r.path == folder; })) {
            continue;
        }
        const auto old = std::find_if(m_roots.begin(), m_roots.end(), [&](const Root& r) { return r.path == folder; });
        roots.push_back(old != m_roots.end() ? *old : Root{folder});
    }
    const std::vector<Root> oldRoots = std::exchange(m_roots, std::move(roots));
    // A tree that is no longer followed loses its watches, except where a followed tree reaches
    // the same folders.
    for (const Root& old : oldRoots) {
        if (std::none_of(m_roots.begin(), m_roots.end(), [&](const Root& r) { return r.path == old.path; })) {
            unwatchBelow(old.path);
        }
    }
    m_rootPaths.clear();
    for (const Root& root : m_roots) {
        m_rootPaths.push_back(root.path);
    }
    auto scans = std::make_shared<std::vector<FollowedScan>>();
    m_scans = scans.get();
    checkRoots();
    m_scans = nullptr;
    // A folder newly followed is scanned by the caller: only what changes from here on is reported.
    m_changedRoots.clear();
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        if (std::find(pending.begin(), pending.end(), m_roots[i].path) != pending.end()) {
            m_changedRoots.insert(i);
        }
    }
    std::erase_if(m_places, [&](const std::string& place) {
        return std::none_of(m_roots.begin(), m_roots.end(), [&](const Root& r) { return atOrBelow(place, r.path); });
    });
    emit watching(WatchedScans{std::move(scans)});
}

bool FolderWatcher::isWatched(const std::string& folder) const
{
    const auto it = std::find_if(m_roots.begin(), m_roots.end(), [&](const Root& r) { return r.path == folder; });
    return it != m_roots.end() && it->present && !it->overLimit && m_fd >= 0;
}

FolderWatcher::AddResult FolderWatcher::addWatch(const std::string& path, bool parentOfMissing, int& wd)
{
    if (m_fd < 0) {
        return AddResult::LimitReached;
    }
    if (m_options.watchLimit != 0 && m_watches.size() >= m_options.watchLimit) {
        // A folder already watched takes no new watch, so the test hook lets it through.
        const auto known = m_pathWatch.find(path);
        if (known == m_pathWatch.end()) {
            return AddResult::LimitReached;
        }
    }
    wd = inotify_add_watch(m_fd, path.c_str(), kWatchMask | IN_MASK_ADD);
    if (wd < 0) {
        return errno == ENOSPC ? AddResult::LimitReached : AddResult::Failed;
    }
    auto [it, inserted] = m_watches.try_emplace(wd);
    Watch& watch = it->second;
    if (parentOfMissing) {
        watch.parentOfMissing = true;
        return inserted ? AddResult::Added : AddResult::Known;
    }
    if (std::find(watch.paths.begin(), watch.paths.end(), path) != watch.paths.end()) {
        return AddResult::Known;
    }
    const bool alias = !watch.paths.empty();
    watch.paths.push_back(path);
    m_pathWatch[path] = wd;
    return alias ? AddResult::Alias : AddResult::Added;
}

bool FolderWatcher::watchTree(const std::string& folder)
{
    std::deque<std::string> queue{folder};
    std::unordered_set<int> visited;
    while (!queue.empty()) {
        const std::string current = std::move(queue.front());
        queue.pop_front();
        int wd = -1;
        const AddResult added = addWatch(current, false, wd);
        if (added == AddResult::LimitReached) {
            return false;
        }
        // A folder reached again within this walk (a link loop), or by another path than the one
        // it is watched by (a link to a folder watched already), is not entered again: its tree
        // is walked by its first path. A folder known by this path is walked again, for the
        // folders that may have come below it unseen.
        if (added == AddResult::Failed || added == AddResult::Alias || !visited.insert(wd).second) {
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(current, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                queue.push_back(joined(current, it->path().filename().native()));
            }
        }
    }
    return true;
}

bool FolderWatcher::watchAndScanTree(const std::string& folder, FollowedScan& scan)
{
    // Add Dir's scan, which follows links and enters each folder once, with a watch taken on each
    // folder before it is listed. Past the watch limit the listing goes on.
    bool limited = false;
    scan = scanFollowedFolder(folder, [this, &limited](const std::string& path) {
        int wd = -1;
        if (!limited && addWatch(path, false, wd) == AddResult::LimitReached) {
            limited = true;
        }
    });
    return !limited;
}

void FolderWatcher::forgetWatch(int wd)
{
    const auto it = m_watches.find(wd);
    if (it == m_watches.end()) {
        return;
    }
    for (const std::string& path : it->second.paths) {
        const auto known = m_pathWatch.find(path);
        if (known != m_pathWatch.end() && known->second == wd) {
            m_pathWatch.erase(known);
        }
    }
    m_watches.erase(it);
}

void FolderWatcher::unwatchBelow(const std::string& path)
{
    std::vector<std::pair<std::string, int>> gone;
    for (auto it = m_pathWatch.lower_bound(path);
         it != m_pathWatch.end() && it->first.compare(0, path.size(), path) == 0; ++it) {
        if (atOrBelow(it->first, path)) {
            gone.emplace_back(it->first, it->second);
        }
    }
    for (const auto& [goner, wd] : gone) {
        m_pathWatch.erase(goner);
        const auto it = m_watches.find(wd);
        if (it == m_watches.end()) {
            continue;
        }
        auto& paths = it->second.paths;
        paths.erase(std::remove(paths.begin(), paths.end(), goner), paths.end());
        // Another followed tree may still reach this folder by another path.
        const bool stillFollowed = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
            return std::any_of(m_roots.begin(), m_roots.end(), [&](const Root& r) { return atOrBelow(p, r.path); });
        });
        if (!stillFollowed && !it->second.parentOfMissing) {
            inotify_rm_watch(m_fd, wd);
            forgetWatch(wd);
        }
    }
}

void FolderWatcher::checkRoots()
{
    // Parents waited on are chosen afresh: the nearest existing one may have changed.
    std::vector<int> parents;
    for (auto& [wd, watch] : m_watches) {
        if (watch.parentOfMissing) {
            watch.parentOfMissing = false;
            parents.push_back(wd);
        }
    }
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        Root& root = m_roots[i];
        const bool there = isFolder(root.path);
        if (there) {
            // A folder removed and made again at once is another folder: its watch went with the old one.
            const bool wasPresent = root.present;
            root.present = true;
            if (m_pathWatch.count(root.path) == 0) {
                bool watched = true;
                if (m_scans) {
                    watched = watchAndScanTree(root.path, m_scans->emplace_back());
                } else {
                    watched = watchTree(root.path);
                }
                if (!watched) {
                    overLimit(root.path);
                }
                markRootChanged(i);
            } else if (!wasPresent) {
                markRootChanged(i);
            }
        } else if (root.present) {
            root.present = false;
            unwatchBelow(root.path);
            markRootChanged(i);
        }
        if (!root.present) {
            std::string parent = root.path;
            do {
                const std::size_t slash = parent.rfind('/');
                parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
            } while (parent != "/" && !isFolder(parent));
            int wd = -1;
            const AddResult added = addWatch(parent, true, wd);
            if (added == AddResult::LimitReached) {
                overLimit(root.path);
            }
        }
    }
    for (const int wd : parents) {
        const auto it = m_watches.find(wd);
        if (it != m_watches.end() && !it->second.parentOfMissing && it->second.paths.empty()) {
            inotify_rm_watch(m_fd, wd);
            m_watches.erase(it);
        }
    }
}

void FolderWatcher::markRootChanged(std::size_t root)
{
    m_changedRoots.insert(root);
    m_places.insert(m_roots[root].path);
    scheduleReport();
}

void FolderWatcher::markChanged(const std::string& folder)
{
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        if (atOrBelow(folder, m_roots[i].path)) {
            m_changedRoots.insert(i);
            m_places.insert(folder);
            scheduleReport();
        }
    }
}

void FolderWatcher::overLimit(const std::string& folder)
{
    for (Root& root : m_roots) {
        if (root.path != folder) {
            continue;
        }
        root.overLimit = true;
        if (!m_rescan.isActive()) {
            m_rescan.start(m_options.rescanEvery);
        }
        if (!root.toldLimit) {
            root.toldLimit = true;
            emit fellBack(root.path, FallBack::WatchLimit);
        }
    }
}

void FolderWatcher::readEvents()
{
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    bool checkPresence = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::string_view name(event.len > 0 ? buffer.data() + at + sizeof event : "");
            at += sizeof event + event.len;

            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: every tree is looked at again, and folders made meanwhile are watched.
                for (std::size_t i = 0; i < m_roots.size(); ++i) {
                    Root& root = m_roots[i];
                    if (root.present && !watchTree(root.path)) {
                        overLimit(root.path);
                    }
                    markRootChanged(i);
                    if (!root.toldOverflow) {
                        root.toldOverflow = true;
                        emit fellBack(root.path, FallBack::QueueOverflow);
                    }
                }
                checkPresence = true;
                continue;
            }
            const auto it = m_watches.find(event.wd);
            if (it == m_watches.end()) {
                continue;
            }
            if (it->second.parentOfMissing) {
                checkPresence = true;
            }
            if ((event.mask & IN_IGNORED) != 0) {
                forgetWatch(event.wd);
                checkPresence = true;
                continue;
            }
            if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
                checkPresence = true;
            }
            if (it->second.paths.empty()) {
                continue;
            }
            // The paths are copied: watching or unwatching below may change the table.
            const std::vector<std::string> folders = it->second.paths;
            const std::string path = name.empty() ? folders.front() : joined(folders.front(), name);
            // An event without a name concerns the folder itself, which its parent's events or the
            // presence check below report.
            if (!name.empty()) {
                for (const std::string& folder : folders) {
                    markChanged(folder);
                }
            }
            if ((event.mask & IN_ISDIR) != 0 && !name.empty()) {
                if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                    unwatchBelow(path);
                }
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !watchTree(path)) {
                    for (const Root& root : m_roots) {
                        if (atOrBelow(path, root.path)) {
                            overLimit(root.path);
                        }
                    }
                }
            }
            if ((event.mask & IN_MOVED_FROM) != 0) {
                m_movedFrom[event.cookie] = path;
            } else if ((event.mask & IN_MOVED_TO) != 0) {
                const auto from = m_movedFrom.find(event.cookie);
                if (from != m_movedFrom.end()) {
                    m_moves.push_back({from->second, path});
                    m_movedFrom.erase(from);
                }
            }
        }
    }
    if (checkPresence) {
        checkRoots();
    }
}

void FolderWatcher::scheduleReport()
{
    m_quiet.start(m_options.quiet);
    if (!m_longest.isActive()) {
        m_longest.start(m_options.longest);
    }
}

void FolderWatcher::report()
{
    m_quiet.stop();
    m_longest.stop();
    m_movedFrom.clear();
    if (m_changedRoots.empty()) {
        m_moves.clear();
        m_places.clear();
        return;
    }
    FolderChanges changes;
    for (const std::size_t i : m_changedRoots) {
        if (i < m_roots.size()) {
            changes.folders.push_back(m_roots[i].path);
        }
    }
    // A folder below another one to scan again is scanned with it.
    for (const std::string& place : m_places) {
        if (std::none_of(changes.places.begin(), changes.places.end(),
                         [&](const std::string& kept) { return isInFollowedFolder(place, kept); })) {
            changes.places.push_back(place);
        }
    }
    m_places.clear();
    changes.moves = std::move(m_moves);
    m_moves.clear();
    m_changedRoots.clear();
    emit changed(changes);
}

void FolderWatcher::rescanOverLimit()
{
    bool any = false;
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        Root& root = m_roots[i];
        if (!root.overLimit) {
            continue;
        }
        // Watches may have come free meanwhile: the tree is followed afresh where it can be.
        if (root.present && m_fd >= 0 && watchTree(root.path)) {
            root.overLimit = false;
        } else {
            any = true;
        }
        markRootChanged(i);
    }
    if (!any) {
        m_rescan.stop();
    }
}

} // namespace vistrel
