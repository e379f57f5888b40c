#include "FollowedLibrary.h"

#include "common/AppFolder.h"
#include "common/FollowedFolders.h"
#include "common/FollowedUpdate.h"
#include "common/IniFile.h"
#include "platform/BackgroundTask.h"
#include "platform/FolderFileMutex.h"
#include "platform/FollowedLibraryFile.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>

#include <algorithm>
#include <map>
#include <system_error>

namespace vistrel {

namespace {

// A scan of a large tree may take a while; the work is never called off for its time.
constexpr std::chrono::hours kNoDeadline{24};

FollowedLibrary::FileStamp stampOf(const std::filesystem::path& file)
{
    std::error_code error;
    FollowedLibrary::FileStamp stamp;
    stamp.size = std::filesystem::file_size(file, error);
    if (error) {
        return {};
    }
    stamp.written = std::filesystem::last_write_time(file, error);
    stamp.exists = !error;
    return stamp;
}

struct Outcome
{
    FollowedWrite write;
    FollowedLibrary::FileStamp stamp; // of the file written, taken right after
    std::string noticeProblem;        // why the notices were not kept
};

// Keeps `notices` for the library manager, then scans and brings the library file up to date.
// `listed`: followed folders the watcher listed as it started to watch them, which are not
// scanned again.
Outcome bringUpToDate(const std::filesystem::path& libraryFile, const std::vector<std::string>& notices,
                      const std::vector<std::string>& followed, bool all, const std::set<std::string>& places,
                      const std::vector<ReportedMove>& moves, std::map<std::string, FollowedScan> listed)
{
    Outcome outcome;
    if (!notices.empty()) {
        // Said once: the library manager tells them when it opens next, and empties the file.
        FolderFileMutex mutex(libraryFile);
        outcome.noticeProblem =
            updateFollowedFile(libraryFile.parent_path() / std::string(kFollowNoticesFileName), mutex,
                               [&](std::vector<std::string>& folders) {
                                   for (const std::string& folder : notices) {
                                       if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                                           folders.push_back(folder);
                                       }
                                   }
                               });
    }
    if (!all && places.empty()) {
        return outcome;
    }
    std::vector<FollowedScan> scans;
    const auto scanned = [&listed](const std::string& folder, const auto& scan) {
        const auto found = listed.find(folder);
        return found != listed.end() ? std::move(found->second) : scan();
    };
    if (all) {
        for (const std::string& folder : followed) {
            scans.push_back(scanned(folder, [&] { return scanFollowedFolder(folder); }));
        }
    } else {
        for (const std::string& place : places) {
            scans.push_back(scanned(place, [&] { return scanFollowedPlace(place, followed); }));
        }
    }
    outcome.write = writeFollowedUpdate(libraryFile, scans, moves);
    if (outcome.write.written) {
        outcome.stamp = stampOf(libraryFile);
    }
    return outcome;
}

} // namespace

FollowedLibrary::FollowedLibrary(std::filesystem::path dataFolder, std::function<bool()> libraryManagerOpen,
                                 QObject* parent)
    : FollowedLibrary(std::move(dataFolder), std::move(libraryManagerOpen), Options{}, parent)
{}

FollowedLibrary::FollowedLibrary(std::filesystem::path dataFolder, std::function<bool()> libraryManagerOpen,
                                 Options options, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_libraryFile(appFile(m_dataFolder, appfiles::kLibrary)),
      m_followedFile(m_dataFolder / std::string(kFollowedFileName)),
      m_libraryManagerOpen(std::move(libraryManagerOpen)), m_options(options)
{
    m_managerRetry.setSingleShot(true);
    m_managerRetry.setInterval(m_options.managerRetry);
    connect(&m_managerRetry, &QTimer::timeout, this, &FollowedLibrary::carryOut);
}

FollowedLibrary::~FollowedLibrary()
{
    stopWatcher();
}

void FollowedLibrary::stopWatcher()
{
    if (!m_watcherThread) {
        return;
    }
    // The watcher and its notifier go on their own thread, which then ends.
    FolderWatcher* watcher = std::exchange(m_watcher, nullptr);
    QMetaObject::invokeMethod(
        watcher, [watcher] { delete watcher; }, Qt::BlockingQueuedConnection);
    m_watcherThread->quit();
    m_watcherThread->wait();
    m_watcherThread.reset();
}

bool FollowedLibrary::busy() const
{
    return (m_task && m_task->busy()) || m_watchesPending > 0 || m_pendingAll || !m_pendingPlaces.empty() ||
           !m_pendingNotices.empty();
}

void FollowedLibrary::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_task = std::make_unique<BackgroundTask>(this);
    m_watcherThread = std::make_unique<QThread>();
    m_watcherThread->setObjectName(QStringLiteral("FolderWatcher"));
    m_watcher = new FolderWatcher(m_options.watcher);
    m_watcher->moveToThread(m_watcherThread.get());
    connect(m_watcher, &FolderWatcher::changed, this, &FollowedLibrary::onChanges);
    connect(m_watcher, &FolderWatcher::fellBack, this, &FollowedLibrary::keepNotice);
    connect(m_watcher, &FolderWatcher::watching, this, [this](const WatchedScans& scanned) {
        --m_watchesPending;
        // The watcher's listing stands for the first look at a folder newly followed.
        for (FollowedScan& scan : *scanned.scans) {
            if (m_pendingAll || m_pendingPlaces.contains(scan.folder)) {
                m_listed[scan.folder] = std::move(scan);
            }
        }
        carryOut();
    });
    m_watcherThread->start();
    // The data folder is watched for the writes of other programs, ours told apart by the stamps.
    m_dataWatcher = std::make_unique<QFileSystemWatcher>();
    m_dataWatcher->addPath(QFile::decodeName(QByteArray::fromStdString(m_dataFolder.string())));
    connect(m_dataWatcher.get(), &QFileSystemWatcher::directoryChanged, this, &FollowedLibrary::onDataFolderChanged);
    m_libraryStamp = stampOf(m_libraryFile);
    readFolders();
    // What changed while the program was not running.
    m_pendingAll = true;
    m_pendingPlaces.clear();
    carryOut();
}

void FollowedLibrary::readFolders()
{
    m_followedStamp = stampOf(m_followedFile);
    std::vector<std::string> folders = readFollowedFile(m_followedFile);
    if (folders == m_folders) {
        return;
    }
    // A folder newly followed is looked at once: the library manager added its pictures, but
    // pictures may have come since.
    for (const std::string& folder : folders) {
        if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) {
            m_pendingPlaces.insert(folder);
        }
    }
    m_folders = std::move(folders);
    ++m_watchesPending;
    QMetaObject::invokeMethod(m_watcher, [watcher = m_watcher, folders = m_folders] { watcher->setFolders(folders); });
    emit foldersChanged(m_folders);
}

void FollowedLibrary::follow(const std::string& given, Answer answer)
{
    const std::string folder = normalFollowedFolder(given);
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (folder.empty() || !std::filesystem::exists(status)) {
        answer(ActionResult::NotFound, {});
        return;
    }
    if (!std::filesystem::is_directory(status)) {
        answer(ActionResult::NotAFolder, {});
        return;
    }
    if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
        answer(ActionResult::Done, {});
        return;
    }
    // A folder followed twice before the first write is in the list once: the list's update
    // keeps each folder once.
    changeFollowed(
        [folder](std::vector<std::string>& folders) {
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(folder);
            }
        },
        std::move(answer));
}

void FollowedLibrary::unfollow(const std::string& given, Answer answer)
{
    const std::string folder = normalFollowedFolder(given);
    if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) {
        // A folder not followed: nothing to give up, when it is there at all.
        std::error_code error;
        answer(!folder.empty() && std::filesystem::exists(folder, error) ? ActionResult::Done : ActionResult::NotFound,
               {});
        return;
    }
    // Its pictures stay in the library.
    changeFollowed([folder](std::vector<std::string>& folders) { std::erase(folders, folder); }, std::move(answer));
}

void FollowedLibrary::changeFollowed(std::function<void(std::vector<std::string>&)> change, Answer answer)
{
    m_listChanges.emplace_back(std::move(change), std::move(answer));
    writeNextListChange();
}

void FollowedLibrary::writeNextListChange()
{
    if (m_listChanges.empty() || (m_listTask && m_listTask->busy())) {
        return;
    }
    if (!m_listTask) {
        m_listTask = std::make_unique<BackgroundTask>(this);
    }
    auto [change, answer] = std::move(m_listChanges.front());
    m_listChanges.pop_front();
    m_listTask->start(
        [this, libraryFile = m_libraryFile, followedFile = m_followedFile, change = std::move(change),
         answer = std::move(answer)]() -> BackgroundTask::Then {
            FolderFileMutex mutex(libraryFile);
            const std::string problem = updateFollowedFile(followedFile, mutex, change);
            return [this, problem, answer] {
                if (!problem.empty()) {
                    answer(ActionResult::NotSet, QString::fromStdString(problem));
                } else {
                    if (m_started) {
                        // At once, not when the data folder's watcher tells it: the caller reads
                        // the list next.
                        readFolders();
                        carryOut();
                    }
                    answer(ActionResult::Done, {});
                }
                writeNextListChange();
            };
        },
        std::chrono::seconds(30));
}

void FollowedLibrary::keepNotice(const std::string& folder)
{
    m_pendingNotices.push_back(folder);
    carryOut();
}

void FollowedLibrary::onChanges(const FolderChanges& changes)
{
    // A listing taken before these changes would hide them: those folders are scanned afresh.
    std::erase_if(m_listed, [&](const auto& listed) {
        return std::any_of(changes.places.begin(), changes.places.end(), [&](const std::string& place) {
            return place == listed.first || isInFollowedFolder(place, listed.first);
        });
    });
    m_pendingPlaces.insert(changes.places.begin(), changes.places.end());
    m_pendingMoves.insert(m_pendingMoves.end(), changes.moves.begin(), changes.moves.end());
    carryOut();
}

void FollowedLibrary::onDataFolderChanged()
{
    if (stampOf(m_followedFile) != m_followedStamp) {
        readFolders();
    }
    const FileStamp library = stampOf(m_libraryFile);
    if (library != m_libraryStamp && !(m_task && m_task->busy())) {
        m_libraryStamp = library;
        emit libraryFileChanged();
    }
    carryOut();
}

void FollowedLibrary::carryOut()
{
    // Scans wait until the folders they look at are watched (see FolderWatcher::setFolders).
    if (!m_task || m_task->busy() || m_watchesPending > 0) {
        return;
    }
    if (m_folders.empty()) {
        m_pendingAll = false;
        m_pendingPlaces.clear();
        m_pendingMoves.clear();
    }
    // The library manager's Update writes the whole list: changes of the library wait for it, or
    // for it to close. The notices for it do not.
    const bool changesWait =
        (m_pendingAll || !m_pendingPlaces.empty()) && m_libraryManagerOpen && m_libraryManagerOpen();
    if (changesWait) {
        m_managerRetry.start();
    } else {
        m_managerRetry.stop();
    }
    bool all = false;
    std::set<std::string> places;
    std::vector<ReportedMove> moves;
    std::map<std::string, FollowedScan> listed;
    if (!changesWait) {
        all = std::exchange(m_pendingAll, false);
        places = std::exchange(m_pendingPlaces, {});
        moves = std::exchange(m_pendingMoves, {});
        listed = std::exchange(m_listed, {});
        // Places no longer followed are dropped; the scans keep to the folders followed now.
        std::erase_if(places, [this](const std::string& place) {
            return std::none_of(m_folders.begin(), m_folders.end(), [&](const std::string& folder) {
                return place == folder || isInFollowedFolder(place, folder);
            });
        });
    }
    std::vector<std::string> notices = std::exchange(m_pendingNotices, {});
    if (!all && places.empty() && notices.empty()) {
        return;
    }
    m_task->start(
        [this, file = m_libraryFile, notices = std::move(notices), followed = m_folders, all,
         places = std::move(places), moves = std::move(moves),
         listed = std::move(listed)]() mutable -> BackgroundTask::Then {
            Outcome outcome = bringUpToDate(file, notices, followed, all, places, moves, std::move(listed));
            return [this, outcome = std::move(outcome)]() mutable {
                if (!outcome.noticeProblem.empty()) {
                    emit updateFailed(QString::fromStdString(outcome.noticeProblem));
                }
                if (outcome.write.written) {
                    m_libraryStamp = outcome.stamp;
                    emit libraryWritten(outcome.write.entries, outcome.write.renamed);
                    // Another program's write that came after ours, while the work was on the way.
                    onDataFolderChanged();
                    return;
                }
                if (!outcome.write.problem.empty()) {
                    emit updateFailed(QString::fromStdString(outcome.write.problem));
                }
                // Changes that came meanwhile.
                QTimer::singleShot(0, this, &FollowedLibrary::carryOut);
            };
        },
        kNoDeadline);
}

} // namespace vistrel
