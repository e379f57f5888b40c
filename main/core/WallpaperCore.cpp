#include "WallpaperCore.h"

#include "General.h"
#include "LogOutWatch.h"
#include "NextPicturePrefetch.h"
#include "PictureFileCheck.h"
#include "PictureLibrary.h"
#include "SettingsSaver.h"
#include "WallpaperRecord.h"
#include "common/AppFolder.h"
#include "common/LibraryFile.h"
#include "common/SettingValues.h"
#include "common/StartAtLogon.h"
#include "common/TextCase.h"
#include "common/Tokens.h"
#include "common/TrayHiding.h"
#include "common/WallpaperPosition.h"
#include "platform/BackgroundTask.h"
#include "platform/StringConversion.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTimer>

#include <cmath>
#include <fstream>

namespace vistrel {

namespace {

// An apply waits for the desktop's tools this long in all; each tool gets at most its own deadline.
constexpr std::chrono::seconds kApplyDeadline{20};

// The change timer counts minutes.
constexpr int kChangeTickMs = 60000;

} // namespace

WallpaperCore::WallpaperCore(CoreServices& services, QObject* parent)
    : QObject(parent), m_services(services),
      m_store(services.dataFolder, services.userAccount->userName().toStdString(), services.settingsMutex.get()),
      m_saver(std::make_unique<SettingsSaver>(m_store,
                                              [this](const QString& reason) {
                                                  // Nobody is told once the program ends.
                                                  if (!programEnding() && !m_ended) {
                                                      emit settingsSaveFailed(reason);
                                                  }
                                              })),
      m_applier(std::make_unique<WallpaperApplier>(*services.keyStore, *services.desktopBackend, m_store,
                                                   *services.specialFolders)),
      m_library(new PictureLibrary(this)),
      m_followed(new FollowedLibrary(services.dataFolder, services.libraryManagerOpen, this)),
      m_monitorWallpapers(new MonitorWallpapers(services.sessionMonitors.get(), this)),
      m_applyTask(new BackgroundTask(this)), m_logOut(new LogOutWatch(this)), m_changeTimer(new QTimer(this))
{
    m_changeTimer->setObjectName(QStringLiteral("timerCycle"));
    m_changeTimer->setInterval(kChangeTickMs);
    connect(m_changeTimer, &QTimer::timeout, this, &WallpaperCore::tick);
    connect(m_followed, &FollowedLibrary::libraryWritten, this, &WallpaperCore::onFollowedWritten);
    connect(m_followed, &FollowedLibrary::libraryFileChanged, this, &WallpaperCore::libraryChanged);
    connect(m_monitorWallpapers, &MonitorWallpapers::layoutChanged, this, &WallpaperCore::onMonitorLayoutChanged);
}

WallpaperCore::~WallpaperCore()
{
    // The apply's thread uses the applier and the settings, which go before the task would.
    m_applyTask->callOff();
    m_applyTask->abandon();
}

void WallpaperCore::restoreDesktop()
{
    // The start restores before it reads the other settings: the monitors' pictures are read here.
    readMonitorMap();
    PendingApply restore{{}, -1, ApplySource::Window, true, std::nullopt, {}};
    restore.request.otherMonitors = m_monitorWallpapers->ownMonitors();
    m_pendingApply = std::move(restore);
    startPendingApply();
}

void WallpaperCore::onMonitorLayoutChanged()
{
    emit monitorsChanged();
    if (m_ended || programEnding()) {
        return;
    }
    // An apply at work is not called off for it: the layout follows once it has ended.
    if (applying()) {
        m_relayDue = true;
        return;
    }
    relayDesktop();
}

void WallpaperCore::relayDesktop()
{
    m_relayDue = false;
    std::vector<WallpaperApplier::OwnMonitor> own = m_monitorWallpapers->ownMonitors();
    // A desktop that keeps its wallpaper lays a single picture out on new monitors by itself; one
    // the program draws (the bare X11 root) must cover a grown screen again.
    if (own.empty() && m_services.desktopBackend->keepsWallpaper()) {
        return;
    }
    PendingApply relay{{}, -1, ApplySource::Window, true, std::nullopt, {}};
    relay.request.otherMonitors = std::move(own);
    relay.relay = true;
    queueApply(std::move(relay));
}

QString WallpaperCore::noSuchMonitorText(const QString& name) const
{
    return QStringLiteral("There is no monitor \"%1\". The monitors are: %2.")
        .arg(name, m_monitorWallpapers->monitorList());
}

void WallpaperCore::saveMonitorPictures()
{
    std::string error;
    const auto writes =
        m_monitorWallpapers->settingsWrites(storedMonitorCount(m_saver->read(monitorkeys::kCount, "0")), error);
    if (!writes) {
        if (!programEnding() && !m_ended) {
            emit settingsSaveFailed(QString::fromStdString(error));
        }
        return;
    }
    for (const auto& [key, value] : *writes) {
        m_saver->write(key, value);
    }
}

void WallpaperCore::loadSettings()
{
    const std::string sequence = m_store.readSetting(settingkeys::kSequence);
    if (sequence == "Ordered") {
        setOrder(ChangeOrder::Ordered);
    } else if (sequence == "Random") {
        setOrder(ChangeOrder::Random);
    }

    m_position = QString::fromStdString(storedPosition(m_store.readSetting(settingkeys::kPosition)));
    m_chosenPosition = m_position;
    m_currentWallpaper = m_store.readSetting(settingkeys::kCurrentWallpaper);
    switchAutoChange(settingAsBoolean(m_store.readSetting(settingkeys::kAutoChange)));
    m_interval = m_store.readSetting(settingkeys::kChangeInterval);
    m_history = loadHistory(historyFile(m_services.dataFolder));
    readMonitorMap();
}

void WallpaperCore::readMonitorMap()
{
    // Once: the restore at the start reads it before the other settings, and the map kept since
    // holds every change made after.
    if (!m_monitorMapRead) {
        m_monitorWallpapers->setMap(readMonitorPictures(m_store));
        m_monitorMapRead = true;
    }
}

void WallpaperCore::putIntervalInForce()
{
    m_interval = intervalInForce(m_interval);
    emit intervalChanged(changeInterval());
}

int WallpaperCore::loadLibrary()
{
    m_library->clear();
    m_chosenRow = -1;
    LoadedLibrary loaded = loadLibraryFile(appFile(m_services.dataFolder, appfiles::kLibrary));
    const int count = loaded.opened ? loaded.view.headerCount : 0;
    m_libraryProblem = QString::fromStdString(loaded.problem);
    m_library->setLibrary(std::move(loaded));
    // Once the window has chosen the current entry.
    QTimer::singleShot(0, this, [this] { prepareNext(); });
    // From the first reading on, the library follows its folders.
    m_followed->start();
    return count;
}

void WallpaperCore::onFollowedWritten(const std::vector<LibraryEntry>& entries,
                                      const std::vector<FollowedLibrary::Renamed>& renamed)
{
    const auto newKeyOf = [&renamed](std::string key) {
        for (const FollowedLibrary::Renamed& rename : renamed) {
            if (lowerCaseKey(rename.from) == key) {
                return lowerCaseKey(rename.to);
            }
        }
        return key;
    };
    const std::string chosenKey =
        m_chosenRow >= 0 && m_chosenRow < m_library->count() ? newKeyOf(m_library->key(m_chosenRow)) : std::string();
    m_currentWallpaper = newKeyOf(m_currentWallpaper);
    m_library->setEntries(entries);
    const int current = m_library->rowOfKey(m_currentWallpaper);
    m_currentIndex = current >= 0 ? current + 1 : std::min(m_currentIndex, m_library->count());
    m_chosenRow = chosenKey.empty() ? -1 : m_library->rowOfKey(chosenKey);
    emit libraryUpdated(m_chosenRow);
    prepareNext();
}

ActionResult WallpaperCore::apply(ApplyRequest request)
{
    int row = request.row < m_library->count() ? request.row : -1;
    if (row < 0 && !request.path.empty()) {
        row = rowOfPath(request.path);
    }
    WallpaperApplier::Entry entry;
    if (row >= 0) {
        entry = {m_library->key(row), std::filesystem::path(m_library->entry(row).path)};
    } else if (!request.path.empty()) {
        entry = {lowerCaseKey(request.path), std::filesystem::path(request.path)};
    } else {
        return ActionResult::NotFound;
    }
    WallpaperApplier::Request applierRequest{std::move(entry), request.position, false, {}, {}, {}};
    std::optional<SessionMonitor> monitor;
    if (!request.monitor.isEmpty()) {
        monitor = m_monitorWallpapers->find(request.monitor);
        if (!monitor) {
            return ActionResult::NoSuchMonitor;
        }
        applierRequest.monitor = WallpaperApplier::OwnMonitor{monitor->connector,   monitor->stableName(), {}, {},
                                                              monitor->pixelSize(), monitor->geometry};
        for (WallpaperApplier::OwnMonitor& own : m_monitorWallpapers->ownMonitors()) {
            if (own.connector == monitor->connector) {
                applierRequest.monitorBefore = std::move(own);
                continue;
            }
            const bool changing =
                std::any_of(request.moreMonitors.begin(), request.moreMonitors.end(),
                            [&](const std::pair<QString, int>& more) { return more.first == own.connector; });
            if (!changing) {
                applierRequest.otherMonitors.push_back(std::move(own));
            }
        }
    }
    std::vector<SessionMonitor> moreMonitors;
    for (const auto& [name, moreRow] : request.moreMonitors) {
        const auto more = m_monitorWallpapers->find(name);
        if (!more || moreRow < 0 || moreRow >= m_library->count()) {
            continue;
        }
        applierRequest.moreMonitors.push_back({more->connector, more->stableName(),
                                               std::filesystem::path(m_library->entry(moreRow).path), request.position,
                                               more->pixelSize(), more->geometry});
        moreMonitors.push_back(*more);
    }
    // The choice of the automatic position is read as the user left it, saved or not yet.
    const bool fromWindow = request.source != ApplySource::Outside;
    if (request.position == QLatin1String("auto") ||
        (fromWindow && m_windowMinimized && m_saver->read(settingkeys::kUseAutoPosition) == "TRUE")) {
        applierRequest.autoPosition = true;
        applierRequest.fallbackPosition = m_saver->read(settingkeys::kUsePosition);
    }
    PendingApply pending{std::move(applierRequest), row, request.source, false, request.historyPlace, {}};
    pending.monitor = std::move(monitor);
    pending.moreMonitors = std::move(moreMonitors);
    pending.lastRow = request.moreMonitors.empty() ? row : request.moreMonitors.back().second;
    if (request.answer) {
        pending.answers.push_back(std::move(request.answer));
    }
    if (row >= 0) {
        emit applyStarted(row, request.source);
    }
    queueApply(std::move(pending));
    return ActionResult::Done;
}

int WallpaperCore::rowOfPath(const std::string& path) const
{
    for (int i = 0; i < m_library->count(); ++i) {
        if (m_library->entry(i).path == path) {
            return i;
        }
    }
    return -1;
}

void WallpaperCore::chooseRow(int row)
{
    m_chosenRow = row;
}

void WallpaperCore::choosePosition(const QString& position)
{
    m_chosenPosition = position;
}

void WallpaperCore::setWindowState(bool visible, bool minimized)
{
    const bool wasVisible = windowVisible();
    m_windowVisible = visible;
    m_windowMinimized = minimized;
    if (windowVisible() != wasVisible) {
        emit windowVisibleChanged();
    }
}

void WallpaperCore::queueApply(PendingApply pending)
{
    if (m_pendingApply) {
        for (ControlAnswer& answer : m_pendingApply->answers) {
            pending.answers.push_back(std::move(answer));
        }
    }
    m_pendingApply = std::move(pending);
    m_walkHeading = m_pendingApply->historyPlace;
    // The later apply wins: the one at work is called off (its tools are stopped) and this one
    // follows as soon as it has ended.
    if (m_applyTask->busy()) {
        m_applyTask->callOff();
    } else {
        startPendingApply();
    }
}

void WallpaperCore::onLayoutFinished(const WallpaperApplier::Outcome& laid)
{
    if (laid.status == WallpaperApplier::Status::CalledOff) {
        return;
    }
    // Told as the change timer's failures are: once, until a lay-out succeeds again.
    if (laid.applied && laid.failure.isEmpty()) {
        m_layoutFailureReported = false;
        return;
    }
    if (m_layoutFailureReported || m_ended || programEnding()) {
        return;
    }
    m_layoutFailureReported = true;
    // Pictures that could not be read leave their monitors the picture of all monitors, which the
    // failure says; anything else leaves the desktop as it was.
    const QString reason =
        laid.applied ? laid.failure
                     : QStringLiteral("The monitors changed, and the desktop could not show their "
                                      "pictures again:\r\n\r\n") +
                           (laid.failure.isEmpty() ? QStringLiteral("The desktop did not take them.") : laid.failure);
    emit applyFailed({ApplySource::Layout, laid.applied, reason});
}

void WallpaperCore::startPendingApply()
{
    if (!m_pendingApply) {
        return;
    }
    const PendingApply next = *std::exchange(m_pendingApply, std::nullopt);
    setBusy(true);
    WallpaperApplier* applier = m_applier.get();
    m_applyTask->start(
        [this, applier, next]() -> BackgroundTask::Then {
            if (next.relay && !next.request.otherMonitors.empty()) {
                const WallpaperApplier::Outcome laid = applier->showOnMonitors(next.request.otherMonitors);
                return [this, next, laid] {
                    onLayoutFinished(laid);
                    WallpaperApplier::Outcome relaid;
                    relaid.status = WallpaperApplier::Status::CalledOff;
                    onApplyFinished(next, relaid);
                };
            }
            if (next.restore) {
                applier->restoreDesktop(next.request.otherMonitors);
                return [this, next] {
                    WallpaperApplier::Outcome restored;
                    restored.status = WallpaperApplier::Status::CalledOff;
                    onApplyFinished(next, restored);
                };
            }
            const WallpaperApplier::Outcome outcome = applier->run(next.request);
            return [this, next, outcome] { onApplyFinished(next, outcome); };
        },
        kApplyDeadline);
}

void WallpaperCore::recordMonitors(const PendingApply& done, WallpaperApplier::Outcome& outcome)
{
    if (!outcome.applied) {
        return;
    }
    if (done.monitor) {
        // The monitor went while the desktop was set: the others are set, it is not.
        if (outcome.missing.contains(done.monitor->connector)) {
            outcome.applied = false;
            outcome.status = WallpaperApplier::Status::NotSet;
            outcome.failure = QStringLiteral("The monitor %1 was disconnected before it showed the picture.")
                                  .arg(done.monitor->displayName());
            return;
        }
        m_monitorWallpapers->assign(*done.monitor, done.request.entry.storedPath.native(), outcome.position);
        for (std::size_t i = 0; i < done.moreMonitors.size() && i < done.request.moreMonitors.size(); ++i) {
            const SessionMonitor& more = done.moreMonitors[i];
            if (!outcome.missing.contains(more.connector) && !outcome.unread.contains(more.connector)) {
                m_monitorWallpapers->assign(more, done.request.moreMonitors[i].picture.native(), outcome.position);
            }
        }
        // The change in order goes on after the last picture given.
        if (!done.moreMonitors.empty() && done.lastRow >= 0) {
            m_currentIndex = done.lastRow + 1;
        }
    } else {
        const QStringList released = m_monitorWallpapers->releaseConnected();
        if (released.isEmpty()) {
            return;
        }
        // Their bitmaps go with them; each monitor shows the desktop bitmap now.
        for (const QString& name : released) {
            QFile::remove(m_applier->monitorBitmapPath(name));
        }
    }
    saveMonitorPictures();
    emit monitorsChanged();
}

void WallpaperCore::onApplyFinished(const PendingApply& done, const WallpaperApplier::Outcome& finished)
{
    const bool superseded = m_pendingApply.has_value();
    // At the end the outcome is only recorded: no box, and nothing follows.
    const bool ending = m_ended || programEnding();
    WallpaperApplier::Outcome outcome = finished;
    recordMonitors(done, outcome);
    if (outcome.applied && !done.monitor) {
        // The desktop shows it, even if a later apply follows: the settings say what it shows.
        for (auto& [key, value] : shownWallpaperSettings(outcome.key, outcome.position)) {
            m_saver->write(key, std::move(value));
        }
        m_currentWallpaper = outcome.key;
        const std::string& stored = done.request.entry.storedPath.native();
        m_currentPath = QByteArray(stored.data(), qsizetype(stored.size()));
        if (!superseded) {
            m_position = outcome.position;
            m_chosenPosition = outcome.position;
            emit positionApplied(outcome.position);
            m_currentIndex = done.row + 1;
        }
        recordShown(done, outcome.position);
        emit wallpaperChanged(m_currentPath, outcome.position);
    }
    const bool automatic = done.source == ApplySource::Timer;
    if (automatic && outcome.applied && outcome.failure.isEmpty()) {
        m_autoFailureReported = false;
    }
    // A failure is told unless a later apply follows; the change timer's once until it succeeds.
    const bool failed = outcome.status == WallpaperApplier::Status::Unreadable ||
                        outcome.status == WallpaperApplier::Status::NotSet || !outcome.failure.isEmpty();
    if (!ending && !superseded && failed && !done.restore && !(automatic && m_autoFailureReported)) {
        if (automatic) {
            m_autoFailureReported = true;
        }
        emit applyFailed({done.source, outcome.applied, WallpaperApplier::failureText(outcome)});
    }
    if (!superseded) {
        m_walkHeading.reset();
    }
    answerOutcome(done, outcome, superseded, ending);
    if (superseded && !ending) {
        startPendingApply();
    } else {
        setBusy(false);
    }
    if (!superseded && !ending) {
        prepareNext();
        if (m_relayDue) {
            relayDesktop();
        }
    }
}

void WallpaperCore::prepareNext()
{
    // A random pick is drawn only when it is due, so that the order stays as random as before.
    const int count = m_library->count();
    if (count == 0 || m_order == ChangeOrder::Random || m_ended || programEnding()) {
        return;
    }
    const int row = m_currentIndex % count;
    if (!m_nextPicture) {
        m_nextPicture = std::make_unique<NextPicturePrefetch>(*m_applier);
    }
    m_nextPicture->prepare({m_library->key(row), std::filesystem::path(m_library->entry(row).path)}, m_position);
}

void WallpaperCore::answerOutcome(const PendingApply& done, const WallpaperApplier::Outcome& outcome, bool superseded,
                                  bool ending)
{
    if (done.answers.empty()) {
        return;
    }
    // A desktop that shows the picture is the answer, whatever could not be recorded of it.
    if (outcome.applied) {
        for (const ControlAnswer& answer : done.answers) {
            answer(ActionResult::Done, {});
        }
        return;
    }
    // Called off by a later apply: answered as that one is.
    if (superseded && !ending) {
        m_pendingApply->answers.insert(m_pendingApply->answers.begin(), done.answers.begin(), done.answers.end());
        return;
    }
    QString reason = outcome.failure;
    if (ending) {
        reason = QStringLiteral("Vistrel ended before the desktop showed the picture.");
    } else if (reason.isEmpty() && outcome.status == WallpaperApplier::Status::Unreadable && outcome.tooLarge) {
        reason = pictureTooLargeReason(outcome.picture, *outcome.tooLarge);
    } else if (reason.isEmpty() && outcome.status == WallpaperApplier::Status::Unreadable) {
        reason = QStringLiteral("The picture \"%1\" could not be read.").arg(outcome.picture);
    } else if (reason.isEmpty()) {
        reason = QStringLiteral("The desktop did not take the picture.");
    }
    for (const ControlAnswer& answer : done.answers) {
        answer(ActionResult::NotSet, reason);
    }
}

void WallpaperCore::setBusy(bool busy)
{
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged(busy);
}

bool WallpaperCore::applying() const
{
    return m_applyTask->busy() || m_pendingApply.has_value();
}

void WallpaperCore::finishWork()
{
    while (m_applyTask->busy()) {
        m_applyTask->finish();
    }
    m_saver->flush();
}

void WallpaperCore::shutDown()
{
    m_ended = true;
    // The end does not wait for a desktop tool: the apply at work is called off (its tool is
    // stopped, and the desktop left as it was), or, if the desktop took the picture already, it
    // is recorded; then the settings asked for are saved.
    if (m_pendingApply) {
        for (const ControlAnswer& answer : m_pendingApply->answers) {
            answer(ActionResult::NotSet, QStringLiteral("Vistrel ended before the desktop showed the picture."));
        }
    }
    m_pendingApply.reset();
    m_applyTask->callOff();
    m_applyTask->finish();
    setBusy(false);
    m_saver->flush();
}

bool WallpaperCore::programEnding() const
{
    return m_logOut->ending();
}

void WallpaperCore::endProgram()
{
    m_logOut->end();
}

void WallpaperCore::setOrder(ChangeOrder order)
{
    const bool changed = order != m_order;
    m_order = order;
    if (changed) {
        emit orderChanged();
    }
    if (order == ChangeOrder::Ordered) {
        m_saver->write(settingkeys::kSequence.key, "Ordered");
    } else if (order == ChangeOrder::Random) {
        m_saver->write(settingkeys::kSequence.key, "Random");
    }
}

bool WallpaperCore::severalMonitors() const
{
    return m_monitorWallpapers->monitors().size() > 1;
}

QSize WallpaperCore::shownShape(const QString& position, const QString& monitor) const
{
    const QString span = QString::fromUtf8(positions::kSpan.data(), qsizetype(positions::kSpan.size()));
    if (severalMonitors() && position.compare(span, Qt::CaseInsensitive) == 0) {
        QRect desktop;
        for (const SessionMonitor& each : m_monitorWallpapers->monitors()) {
            desktop |= each.geometry;
        }
        return desktop.size();
    }
    if (const auto chosen = monitor.isEmpty() ? std::nullopt : m_monitorWallpapers->find(monitor)) {
        return chosen->pixelSize();
    }
    return {};
}

bool WallpaperCore::eachMonitorChanges() const
{
    return m_saver->read(settingkeys::kMonitorChange) == "Each";
}

void WallpaperCore::setEachMonitorChanges(bool each)
{
    m_saver->write(settingkeys::kMonitorChange.key, each ? "Each" : "All");
}

ActionResult WallpaperCore::changeEachMonitor(ApplySource source, ControlAnswer answer)
{
    const QList<SessionMonitor> monitors = m_monitorWallpapers->monitors();
    const int count = m_library->count();
    if (monitors.size() < 2 || count == 0) {
        return ActionResult::NotFound;
    }
    // Different pictures where the library has enough: in order, the next rows one after the
    // other; at random, drawn without putting back.
    std::vector<int> rows;
    if (m_order == ChangeOrder::Random) {
        for (const int pick : m_autoChange.randomPicks(count, int(monitors.size()))) {
            rows.push_back(pick - 1);
        }
    } else {
        for (qsizetype i = 0; i < monitors.size(); ++i) {
            rows.push_back((m_currentIndex + int(i)) % count);
        }
    }
    ApplyRequest request{
        source, rows.front(), {}, m_position, std::nullopt, std::move(answer), monitors.front().connector};
    for (qsizetype i = 1; i < monitors.size(); ++i) {
        request.moreMonitors.emplace_back(monitors[i].connector, rows[std::size_t(i)]);
    }
    return apply(std::move(request));
}

void WallpaperCore::tick()
{
    // Each monitor its own picture: the change counts its minutes as for one picture.
    if (eachMonitorChanges() && severalMonitors() && m_library->count() > 0) {
        if (m_autoChange.tick(m_library->count(), m_currentIndex, m_interval, m_order)) {
            changeEachMonitor(ApplySource::Timer, {});
            m_autoChange.finishChange();
        }
        return;
    }
    const std::optional<int> next = m_autoChange.tick(m_library->count(), m_currentIndex, m_interval, m_order);
    if (!next) {
        return;
    }
    // The apply only starts here and ends in the background. The index has moved on already:
    // after a failure the next tick tries the next picture. With neither order the entry the
    // window shows is applied again.
    apply({ApplySource::Timer, *next > 0 ? *next - 1 : m_chosenRow, {}, m_chosenPosition, std::nullopt, {}});
    m_autoChange.finishChange();
}

void WallpaperCore::switchAutoChange(bool on)
{
    // The minutes already counted are kept: switching off and on again does not restart them.
    if (on) {
        m_changeTimer->start();
    } else {
        m_changeTimer->stop();
    }
    emit autoChangeSwitched(on);
}

void WallpaperCore::setAutoChange(bool on)
{
    switchAutoChange(on);
    m_saver->write(settingkeys::kAutoChange.key, on ? "TRUE" : "FALSE");
}

bool WallpaperCore::autoChangeRunning() const
{
    return m_changeTimer->isActive();
}

void WallpaperCore::pauseAutoChange()
{
    m_changeTimer->stop();
}

void WallpaperCore::resumeAutoChange()
{
    m_changeTimer->start();
}

void WallpaperCore::putAutoChangeInForce(bool on, const std::string& interval)
{
    if (on) {
        m_interval = interval;
        emit intervalChanged(changeInterval());
    }
    switchAutoChange(on);
}

SettingsDialogLoad WallpaperCore::dialogSettings() const
{
    const SettingsSaver& saver = *m_saver;
    return settingsDialogLoad(saver.read(settingkeys::kAutoChange),
                              // An interval never stored shows as the one the change puts in force.
                              saver.read(settingkeys::kChangeInterval.key, "1"),
                              saver.read(settingkeys::kUseAutoPosition), saver.read(settingkeys::kUsePosition));
}

void WallpaperCore::saveDialogSettings(const SettingsOkPlan& plan)
{
    for (const auto& [key, value] : plan.writes) {
        m_saver->write(key, value);
    }
}

std::string WallpaperCore::trayNoticeRecord() const
{
    return m_saver->read(settingkeys::kShowInfo);
}

void WallpaperCore::recordTrayNoticeShown()
{
    m_saver->write(settingkeys::kShowInfo.key, std::string(kShowInfoShown));
}

bool WallpaperCore::startsAtLogOn() const
{
    General registry(*m_services.keyStore);
    const auto runValue = registry.ReadRegValue(fromStd(startatlogon::kReadKeyPath), fromStd(startatlogon::kValueName));
    return runValue && namesThisApplication(runValue->toStdString(), m_services.appFolder.string(), sameExistingFile);
}

QString WallpaperCore::setStartAtLogOn(bool on)
{
    General registry(*m_services.keyStore);
    return on ? registry.WriteRegValue(fromStd(startatlogon::kWriteKeyPath), fromStd(startatlogon::kValueName),
                                       QString::fromStdString(startAtLogonCommand(m_services.appFolder.string())))
              : registry.DeleteRegValue(RootKey::CurrentUser, fromStd(startatlogon::kSubKey),
                                        fromStd(startatlogon::kValueName));
}

std::string WallpaperCore::visibility() const
{
    return limitedVisibility(m_store.readSetting(settingkeys::kVisibility));
}

void WallpaperCore::setVisibility(const std::string& value, Durability durability)
{
    m_saver->write(settingkeys::kVisibility.key, value, durability);
    emit visibilityChanged();
}

namespace {

// The position list's text for a position named from outside, "auto", or nothing.
std::optional<QString> positionText(const QString& name)
{
    if (name == QLatin1String("auto")) {
        return name;
    }
    const std::optional<std::string_view> position = positionNamed(name.toStdString());
    if (!position) {
        return std::nullopt;
    }
    return QString::fromUtf8(position->data(), qsizetype(position->size()));
}

} // namespace

ActionResult WallpaperCore::next(ControlAnswer answer)
{
    if (walkHistory(+1, answer) == ActionResult::Done) {
        return ActionResult::Done;
    }
    const int count = m_library->count();
    if (count == 0) {
        return ActionResult::EmptyLibrary;
    }
    if (eachMonitorChanges() && severalMonitors()) {
        return changeEachMonitor(ApplySource::Outside, std::move(answer));
    }
    // As the automatic change picks, without waiting for the interval.
    const int row = m_order == ChangeOrder::Random ? m_autoChange.randomPick(count) - 1 : m_currentIndex % count;
    return apply({ApplySource::Outside, row, {}, m_position, std::nullopt, std::move(answer)});
}

ActionResult WallpaperCore::previous(ControlAnswer answer)
{
    return walkHistory(-1, answer);
}

ActionResult WallpaperCore::walkHistory(std::ptrdiff_t step, const ControlAnswer& answer)
{
    const std::vector<ShownWallpaper>& entries = m_history.entries();
    const std::size_t from = m_walkHeading.value_or(m_history.position());
    for (std::ptrdiff_t place = std::ptrdiff_t(from) + step; place >= 0 && place < std::ptrdiff_t(entries.size());
         place += step) {
        const ShownWallpaper& shown = entries[std::size_t(place)];
        // A position the list does not know (a file edited by hand) gives way to the one in force.
        const QString position = QString::fromStdString(shown.position);
        const bool known = shown.position == positions::kTile || shown.position == positions::kCenter ||
                           shown.position == positions::kStretch;
        if (applyFile(shown.path, known ? position : m_position, std::size_t(place), answer) == ActionResult::Done) {
            return ActionResult::Done;
        }
    }
    return ActionResult::NoHistory;
}

ActionResult WallpaperCore::applyPath(const std::string& path, const QString& position, ControlAnswer answer)
{
    const std::optional<QString> chosen = positionText(position);
    if (!chosen) {
        return ActionResult::BadPosition;
    }
    return applyFile(path, *chosen, std::nullopt, std::move(answer));
}

ActionResult WallpaperCore::applyPathToMonitor(const std::string& path, const QString& position, const QString& monitor,
                                               ControlAnswer answer)
{
    const std::optional<QString> chosen = positionText(position);
    if (!chosen) {
        return ActionResult::BadPosition;
    }
    // Nothing is read or changed for a monitor that is not there.
    if (!m_monitorWallpapers->find(monitor)) {
        return ActionResult::NoSuchMonitor;
    }
    if (const ActionResult checked = checkPictureFile(path); checked != ActionResult::Done) {
        return checked;
    }
    return apply({ApplySource::Outside, -1, path, *chosen, std::nullopt, std::move(answer), monitor});
}

ActionResult WallpaperCore::applyFile(const std::string& path, const QString& position,
                                      std::optional<std::size_t> historyPlace, ControlAnswer answer)
{
    if (const ActionResult checked = checkPictureFile(path); checked != ActionResult::Done) {
        return checked;
    }
    return apply({ApplySource::Outside, -1, path, position, historyPlace, std::move(answer)});
}

void WallpaperCore::recordShown(const PendingApply& done, const QString& position)
{
    addToHistory(m_history, {done.request.entry.storedPath.native(), position.toStdString()}, done.historyPlace);
    const std::string failure = saveHistory(historyFile(m_services.dataFolder), m_history);
    // The history is a convenience: a failure to keep it is told on standard error, once.
    if (!failure.empty() && !std::exchange(m_historyFailureReported, true)) {
        qWarning("The wallpaper history cannot be saved: %s", failure.c_str());
    } else if (failure.empty()) {
        m_historyFailureReported = false;
    }
}

void WallpaperCore::setAutoChange(bool on, unsigned minutes, bool random)
{
    setOrder(random ? ChangeOrder::Random : ChangeOrder::Ordered);
    if (minutes > 0) {
        m_interval = std::to_string(minutes);
        m_saver->write(settingkeys::kChangeInterval.key, m_interval);
        emit intervalChanged(changeInterval());
    }
    setAutoChange(on);
}

QByteArray WallpaperCore::currentPath() const
{
    if (!m_currentPath.isEmpty()) {
        return m_currentPath;
    }
    const int row = m_library->rowOfKey(m_currentWallpaper);
    // A picture outside the library, applied before this start (by `vistrel apply` on its own):
    // the history keeps the letter case and bytes that the settings' key lost.
    const std::string shown = row >= 0 ? std::string() : currentPathOfKey(m_history, m_currentWallpaper);
    const std::string_view path = row >= 0        ? std::string_view(m_library->entry(row).path)
                                  : shown.empty() ? std::string_view(m_currentWallpaper)
                                                  : std::string_view(shown);
    return QByteArray(path.data(), qsizetype(path.size()));
}

unsigned WallpaperCore::intervalMinutes() const
{
    return vistrel::intervalMinutes(m_interval);
}

unsigned WallpaperCore::visibilityPercent() const
{
    const std::string value = limitedVisibility(m_saver->read(settingkeys::kVisibility));
    try {
        return static_cast<unsigned>(std::stoul(value));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace vistrel
