#include "frmLibrary.h"

#include "LibraryDialogs.h"
#include "dlgWaitL.h"

#include "common/AtomicFile.h"
#include "common/LibraryFile.h"
#include "common/Product.h"
#include "common/WallpaperScan.h"
#include "platform/FolderFileMutex.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"
#include "platform/WindowAccessible.h"
#include "platform/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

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

// Runs off the window's thread: waits for the folder's lock at most kFileLockPatience, then writes.
// Returns the reason the library was not saved, empty when it was.
std::string writeLibraryUnderLock(const std::filesystem::path& file, const std::vector<LibraryEntry>& entries)
{
    // Users sharing a portable folder may save at once; under the folder's lock no other save is
    // running, so a temporary file left by a killed one can go.
    FolderFileMutex mutex(file);
    if (!mutex.tryLockFor(kFileLockPatience)) {
        return "\"" + file.string() + "\" is being written by another program, which has held it for " + "more than " +
               std::to_string(kFileLockPatience.count() / 1000) + " seconds.";
    }
    const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
    removeStaleTemporaries(file);
    return writeLibraryFile(file, entries);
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

frmLibrary::frmLibrary(std::filesystem::path libraryFile, Prompter& prompter, LibraryDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_libraryFile(std::move(libraryFile)), m_prompter(prompter), m_dialogs(dialogs)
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
    m_cmdSave = makeButton(this, "cmdSave", "&Update");
    m_cmdClose = makeButton(this, "cmdClose", "&Close");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_cmdAddFile, m_cmdAddDir, m_cmdRemove, m_cmdClear}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdClose);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(m_lvWallList);
    listColumn->addWidget(m_lblFileCount);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);
    // The window grows with the user's text and fits the screen's free area.
    resize(QSize(680, 420) * userTextScale());
    fitIntoScreen(this);

    connect(m_cmdAddFile, &QPushButton::clicked, this, &frmLibrary::addFile);
    connect(m_cmdAddDir, &QPushButton::clicked, this, &frmLibrary::addDir);
    connect(m_cmdRemove, &QPushButton::clicked, this, &frmLibrary::removeSelected);
    connect(m_cmdClear, &QPushButton::clicked, this, &frmLibrary::clearList);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmLibrary::saveLibrary);
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window as its Close button does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    showCount(0);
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
}

void frmLibrary::reportLoadProblem()
{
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
    const QString folder = m_dialogs.chooseFolder(this);
    {
        WaitScope wait(*this);
        getWallpaperList(folder);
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

void frmLibrary::saveLibrary()
{
    if (m_saveTask.busy() || !mayReplaceUnreadLibrary()) {
        return;
    }
    // The rows are written as they are at the click; changes made meanwhile wait for the next Update.
    auto entries = std::make_shared<const std::vector<LibraryEntry>>(m_model.rows().entries());
    const std::filesystem::path file = m_libraryFile;
    const bool started = m_saveTask.start(
        [this, file, entries]() -> BackgroundTask::Then {
            std::string error = writeLibraryUnderLock(file, *entries);
            return [this, error = std::move(error)] { saveFinished(error); };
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

void frmLibrary::saveFinished(const std::string& error)
{
    unsetCursor();
    m_cmdSave->setEnabled(true);
    const bool closing = std::exchange(m_closeAfterSave, false);
    if (error.empty()) {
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
