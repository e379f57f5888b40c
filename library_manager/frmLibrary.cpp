#include "frmLibrary.h"

#include "LibraryDialogs.h"
#include "dlgWaitL.h"

#include "common/AtomicFile.h"
#include "common/FollowedFolders.h"
#include "common/LibraryFile.h"
#include "common/Product.h"
#include "common/QuotedName.h"
#include "common/WallpaperScan.h"
#include "platform/FolderFileMutex.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"
#include "platform/WindowAccessible.h"
#include "platform/WindowPlacement.h"
#include "platform/registry/KeyStore.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace vistrel {

namespace {

QPushButton* makeButton(QWidget* parent, const char* objectName, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(objectName));
    button->setAutoDefault(false);
    return button;
}

// How often, at most, a running scan shows its count and lets the window repaint and respond.
constexpr qint64 kServeEveryMs = 20;

std::string fileSystemBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Where the last choice of "Keep following this folder" is kept.
const QString kChoicesKey = QStringLiteral("Software\\Vistrel\\Ostrand");
const QString kKeepFollowingValue = QStringLiteral("KeepFollowing");

QString displayed(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Runs off the window's thread: waits for the folder's lock at most kFileLockPatience, then writes
// the library and, when it was written, the changes to the followed folders.
struct SaveOutcome
{
    std::string libraryError;  // why the library was not saved; empty when it was
    std::string followedError; // why the followed folders were not saved, the library being saved
};
SaveOutcome writeLibraryUnderLock(const std::filesystem::path& file, const std::vector<LibraryEntry>& entries,
                                  const std::filesystem::path& followedFile, const std::vector<std::string>& follow,
                                  const std::vector<std::string>& unfollow)
{
    // Users sharing a portable folder may save at once; under the folder's lock no other save is
    // running, so a temporary file left by a killed one can go.
    FolderFileMutex mutex(file);
    if (!mutex.tryLockFor(kFileLockPatience)) {
        return {quotedName(file.string()) + " is being written by another program, which has held it for more than " +
                    std::to_string(kFileLockPatience.count() / 1000) + " seconds.",
                {}};
    }
    const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
    removeStaleTemporaries(file);
    SaveOutcome outcome{writeLibraryFile(file, entries), {}};
    if (!outcome.libraryError.empty() || (follow.empty() && unfollow.empty())) {
        return outcome;
    }
    outcome.followedError = updateFollowedFileLocked(followedFile, [&](std::vector<std::string>& folders) {
        std::erase_if(folders, [&](const std::string& folder) {
            return std::find(unfollow.begin(), unfollow.end(), folder) != unfollow.end();
        });
        folders.insert(folders.end(), follow.begin(), follow.end());
    });
    return outcome;
}

} // namespace

// Every long operation follows one pattern: the window is disabled, the wait dialog shows while
// the work runs, then the dialog is let go and the window comes back.
class frmLibrary::WaitScope
{
public:
    explicit WaitScope(frmLibrary& window) : m_window(window), m_dialog(std::make_unique<dlgWaitL>(&window))
    {
        ++m_window.m_busy;
        m_window.setEnabled(false);
        m_dialog->show();
        QCoreApplication::processEvents();
    }
    ~WaitScope()
    {
        m_dialog->allowExit = true;
        m_dialog->close();
        m_dialog.reset();
        m_window.setEnabled(true);
        --m_window.m_busy;
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    frmLibrary& m_window;
    std::unique_ptr<dlgWaitL> m_dialog;
};

frmLibrary::frmLibrary(std::filesystem::path libraryFile, Prompter& prompter, LibraryDialogs& dialogs,
                       KeyStore* keyStore, QWidget* parent)
    : QWidget(parent), m_libraryFile(std::move(libraryFile)), m_prompter(prompter), m_dialogs(dialogs),
      m_keyStore(keyStore), m_followedFile(m_libraryFile.parent_path() / kFollowedFileName)
{
    setObjectName(QStringLiteral("frmLibrary"));
    setWindowTitle(QStringLiteral("Library Manager"));
    announceAsWindow(this);

    m_lvWallList = new QTreeView(this);
    m_lvWallList->setObjectName(QStringLiteral("lvWallList"));
    m_lvWallList->setAccessibleName(QStringLiteral("Wallpaper List"));
    m_lvWallList->setModel(&m_model);
    m_lvWallList->setRootIsDecorated(false);
    m_lvWallList->setItemsExpandable(false);
    // Uniform rows let the view lay out a hundred thousand rows without measuring each one.
    m_lvWallList->setUniformRowHeights(true);
    m_lvWallList->setAllColumnsShowFocus(true);
    m_lvWallList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvWallList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvWallList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvWallList->header()->setStretchLastSection(true);
    m_lvWallList->header()->resizeSection(0, 200);

    m_lblFileCount = new QLabel(this);
    m_lblFileCount->setObjectName(QStringLiteral("lblFileCount"));

    m_cmdAddFile = makeButton(this, "cmdAddFile", "Add &File");
    m_cmdAddDir = makeButton(this, "cmdAddDir", "Add &Dir");
    m_cmdRemove = makeButton(this, "cmdRemove", "&Remove");
    m_cmdClear = makeButton(this, "cmdClear", "C&lear");
    m_cmdUnfollow = makeButton(this, "cmdUnfollow", "&Stop Following");
    m_cmdSave = makeButton(this, "cmdSave", "&Update");
    m_cmdClose = makeButton(this, "cmdClose", "&Close");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_cmdAddFile, m_cmdAddDir, m_cmdRemove, m_cmdClear}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(m_cmdUnfollow);
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdClose);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(m_lvWallList);
    listColumn->addWidget(m_lblFileCount);

    m_lblFollowed = new QLabel(QStringLiteral("Followed folders:"), this);
    m_lblFollowed->setObjectName(QStringLiteral("lblFollowed"));
    m_lstFollowed = new QListWidget(this);
    m_lstFollowed->setObjectName(QStringLiteral("lstFollowed"));
    m_lstFollowed->setAccessibleName(QStringLiteral("Followed folders"));
    m_lblFollowed->setBuddy(m_lstFollowed);
    // A few folders: the list keeps to a few lines and leaves the room to the pictures.
    m_lstFollowed->setMaximumHeight(m_lstFollowed->fontMetrics().height() * 5);
    listColumn->addWidget(m_lblFollowed);
    listColumn->addWidget(m_lstFollowed);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);
    // The window grows with the user's text and fits the screen's free area.
    resize(QSize(680, 420) * userTextScale());
    fitIntoScreen(this);
    followTextSize(this, [this] {
        m_lstFollowed->setMaximumHeight(m_lstFollowed->fontMetrics().height() * 5);
        resizeForText(this, QSize(680, 420) * userTextScale());
    });

    connect(m_cmdAddFile, &QPushButton::clicked, this, &frmLibrary::addFile);
    connect(m_cmdAddDir, &QPushButton::clicked, this, &frmLibrary::addDir);
    connect(m_cmdRemove, &QPushButton::clicked, this, &frmLibrary::removeSelected);
    connect(m_cmdClear, &QPushButton::clicked, this, &frmLibrary::clearList);
    connect(m_cmdUnfollow, &QPushButton::clicked, this, &frmLibrary::stopFollowing);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmLibrary::saveLibrary);
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window as its Close button does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    showCount(0);
    showFollowed();
}

void frmLibrary::reportFollowNotices()
{
    const std::filesystem::path file = m_followedFile.parent_path() / std::string(kFollowNoticesFileName);
    // Not waited for on the window's thread: while another program writes beside it, the notices
    // stay for the next opening.
    FolderFileMutex mutex(m_libraryFile);
    if (!mutex.tryLockFor(std::chrono::milliseconds(0))) {
        return;
    }
    const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
    std::vector<std::string> noticed;
    updateFollowedFileLocked(file, [&noticed](std::vector<std::string>& folders) { noticed.swap(folders); });
    QStringList shown;
    for (const std::string& folder : noticed) {
        if (std::find(m_followed.begin(), m_followed.end(), folder) != m_followed.end()) {
            shown << displayed(folder);
        }
    }
    if (shown.isEmpty()) {
        return;
    }
    m_prompter.message(this, fromStd(product::kTitle),
                       QStringLiteral("Vistrel cannot watch every folder in:\n\n%1\n\nThe system's limit of watched "
                                      "folders was reached, or changes came faster than it could tell them. These "
                                      "folders are looked at again every half minute instead, so a new picture may "
                                      "take that long to appear in the list.")
                           .arg(shown.join(QLatin1Char('\n'))),
                       Prompter::Icon::Information, Prompter::Buttons::Ok);
}

void frmLibrary::loadLibrary()
{
    WaitScope wait(*this);
    LibraryContents contents = readLibraryFile(m_libraryFile);
    m_loadProblem = std::move(contents.problem);
    m_model.addEntries(std::move(contents.entries));
    // The entries read, whatever the header claims: a count of "-1" or "1000" over three rows
    // would only mislead.
    showRowCount();
    m_followed = readFollowedFile(m_followedFile);
    showFollowed();
}

void frmLibrary::reportLoadProblem()
{
    reportFollowNotices();
    if (m_loadProblem.empty()) {
        return;
    }
    m_prompter.message(this, fromStd(product::kTitle),
                       QStringLiteral("The library could not be read.\n") + QString::fromStdString(m_loadProblem),
                       Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
}

bool frmLibrary::mayReplaceUnreadLibrary()
{
    if (m_loadProblem.empty()) {
        return true;
    }
    const Prompter::Answer answer =
        m_prompter.message(this, fromStd(product::kTitle),
                           QStringLiteral("The library could not be read, so its pictures are not in this list.\n") +
                               QString::fromStdString(m_loadProblem) +
                               QStringLiteral("\n\nDo you want to replace the library with this list?"),
                           Prompter::Icon::Question, Prompter::Buttons::YesNo);
    return answer == Prompter::Answer::Yes;
}

void frmLibrary::getWallpaperList(const QString& folder)
{
    if (folder.isEmpty()) {
        return;
    }
    m_model.beginBulkAdd();
    QElapsedTimer sinceServed;
    sinceServed.start();
    vistrel::getWallpaperList(fileSystemBytes(folder), [this, &sinceServed](std::vector<LibraryEntry>& pictures) {
        m_model.addEntries(std::move(pictures));
        // The count and the event loop are served after a folder, but not more often than the
        // eye can follow: a pass of the event loop and a redraw cost more than listing a small
        // folder, and done after every one of many small folders they would double a scan.
        if (sinceServed.elapsed() >= kServeEveryMs) {
            showRowCount();
            QCoreApplication::processEvents();
            sinceServed.restart();
        }
    });
    m_model.endBulkAdd();
    showRowCount();
}

void frmLibrary::addFile()
{
    const QString path = m_dialogs.choosePicture(this);
    if (!path.isEmpty()) {
        m_model.addEntries({LibraryEntry{fileSystemBytes(QFileInfo(path).fileName()), fileSystemBytes(path)}});
    }
    showRowCount();
    takeFocus();
}

void frmLibrary::addDir()
{
    const LibraryDialogs::FolderChoice choice = m_dialogs.chooseFolder(this, rememberedKeepFollowing());
    if (!choice.folder.isEmpty()) {
        rememberKeepFollowing(choice.keepFollowing);
    }
    {
        WaitScope wait(*this);
        getWallpaperList(choice.folder);
    }
    if (!choice.folder.isEmpty() && choice.keepFollowing) {
        follow(fileSystemBytes(QFileInfo(choice.folder).absoluteFilePath()));
    }
    showRowCount();
    takeFocus();
}

void frmLibrary::removeSelected()
{
    {
        WaitScope wait(*this);
        // Rows are marked from the selection's ranges; asking the selection row by row would take
        // time in proportion to rows times ranges.
        std::vector<bool> marked(static_cast<std::size_t>(m_model.rowCount()), false);
        const QItemSelection selection = m_lvWallList->selectionModel()->selection();
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                marked[static_cast<std::size_t>(row)] = true;
            }
        }
        m_model.removeMarked(marked);
        showRowCount();
    }
    takeFocus();
}

void frmLibrary::clearList()
{
    m_model.clear();
    showRowCount();
    takeFocus();
}

void frmLibrary::follow(const std::string& given)
{
    const std::string folder = normalFollowedFolder(given);
    if (folder.empty() || std::find(m_followed.begin(), m_followed.end(), folder) != m_followed.end()) {
        return;
    }
    m_followed.push_back(folder);
    std::erase(m_toUnfollow, folder);
    m_toFollow.push_back(folder);
    showFollowed();
}

void frmLibrary::stopFollowing()
{
    const int row = m_lstFollowed->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_followed.size()) {
        takeFocus();
        return;
    }
    const std::string folder = m_followed[static_cast<std::size_t>(row)];
    const Prompter::Answer answer = m_prompter.message(
        this, fromStd(product::kTitle),
        QStringLiteral("The library no longer follows %1.\nRemove its pictures from the list as well?")
            .arg(displayed(folder)),
        Prompter::Icon::Question, Prompter::Buttons::YesNo);
    if (answer == Prompter::Answer::Yes) {
        WaitScope wait(*this);
        std::vector<bool> marked(static_cast<std::size_t>(m_model.rowCount()), false);
        const std::vector<LibraryEntry>& entries = m_model.rows().entries();
        for (std::size_t i = 0; i < entries.size() && i < marked.size(); ++i) {
            marked[i] = isInFollowedFolder(entries[i].path, folder);
        }
        m_model.removeMarked(marked);
        showRowCount();
    }
    m_followed.erase(m_followed.begin() + row);
    std::erase(m_toFollow, folder);
    m_toUnfollow.push_back(folder);
    showFollowed();
    takeFocus();
}

void frmLibrary::showFollowed()
{
    m_lstFollowed->clear();
    for (const std::string& folder : m_followed) {
        m_lstFollowed->addItem(displayed(folder));
    }
    if (!m_followed.empty()) {
        m_lstFollowed->setCurrentRow(0);
    }
    m_cmdUnfollow->setEnabled(!m_followed.empty());
}

bool frmLibrary::rememberedKeepFollowing() const
{
    if (m_keyStore == nullptr) {
        return false;
    }
    return m_keyStore->readValue(RootKey::CurrentUser, kChoicesKey, kKeepFollowingValue) == QStringLiteral("TRUE");
}

void frmLibrary::rememberKeepFollowing(bool keep)
{
    if (m_keyStore == nullptr || rememberedKeepFollowing() == keep) {
        return;
    }
    // A choice that cannot be remembered costs the user one click next time: nothing to report.
    if (m_keyStore->createKey(RootKey::CurrentUser, kChoicesKey)) {
        m_keyStore->writeValue(RootKey::CurrentUser, kChoicesKey, kKeepFollowingValue,
                               keep ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
}

void frmLibrary::saveLibrary()
{
    if (m_saveTask.busy() || !mayReplaceUnreadLibrary()) {
        return;
    }
    // The rows are written as they are at the click; changes made meanwhile wait for the next Update.
    auto entries = std::make_shared<const std::vector<LibraryEntry>>(m_model.rows().entries());
    const std::filesystem::path file = m_libraryFile;
    const std::filesystem::path followedFile = m_followedFile;
    const bool started = m_saveTask.start(
        [this, file, entries, followedFile, follow = m_toFollow, unfollow = m_toUnfollow]() -> BackgroundTask::Then {
            SaveOutcome outcome = writeLibraryUnderLock(file, *entries, followedFile, follow, unfollow);
            return [this, outcome = std::move(outcome), follow, unfollow] {
                saveFinished(outcome.libraryError, outcome.followedError, follow, unfollow);
            };
        },
        // The work starts no desktop tool; the lock's own patience bounds it.
        kFileLockPatience + std::chrono::seconds(1));
    if (!started) {
        return;
    }
    m_cmdSave->setEnabled(false);
    setCursor(Qt::BusyCursor);
    takeFocus();
}

void frmLibrary::saveFinished(const std::string& error, const std::string& followedError,
                              const std::vector<std::string>& followed, const std::vector<std::string>& unfollowed)
{
    unsetCursor();
    m_cmdSave->setEnabled(true);
    const bool closing = std::exchange(m_closeAfterSave, false);
    if (error.empty() && !followedError.empty()) {
        // The pictures are saved; the changes to the followed folders stay pending for the next Update.
        m_prompter.message(this, fromStd(product::kTitle),
                           QStringLiteral("The followed folders could not be saved.\n") +
                               QString::fromStdString(followedError),
                           Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
        return;
    }
    if (error.empty()) {
        // What was saved is no longer pending; what changed during the write waits for the next Update.
        std::erase_if(m_toFollow, [&](const std::string& f) {
            return std::find(followed.begin(), followed.end(), f) != followed.end();
        });
        std::erase_if(m_toUnfollow, [&](const std::string& f) {
            return std::find(unfollowed.begin(), unfollowed.end(), f) != unfollowed.end();
        });
        // The file now holds what the user chose to keep.
        m_loadProblem.clear();
        if (closing) {
            close();
        }
        return;
    }
    // The rows stay listed, so nothing is lost: the user may try again or close without saving.
    m_prompter.message(this, fromStd(product::kTitle),
                       QStringLiteral("The library could not be saved.\n") + QString::fromStdString(error),
                       Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
}

void frmLibrary::closeEvent(QCloseEvent* event)
{
    // A scan serves the event loop once per folder; the window must not go away beneath it.
    if (m_busy > 0) {
        event->ignore();
        return;
    }
    // An Update still writing is waited for (at most the lock's patience): the window closes once
    // the rows are saved, and stays open with them and the reason when they could not be.
    if (m_saveTask.busy()) {
        m_closeAfterSave = true;
        event->ignore();
        return;
    }
    event->accept();
}

void frmLibrary::showCount(long long count)
{
    m_lblFileCount->setText(QStringLiteral("Total Files: ") + QString::number(count));
}

void frmLibrary::showRowCount()
{
    showCount(m_model.listedRows());
}

void frmLibrary::takeFocus()
{
    activateWindow();
    m_lvWallList->setFocus();
}

} // namespace vistrel
