#include "frmLibrary.h"

#include "LibraryDialogs.h"
#include "dlgWaitL.h"

#include "common/AtomicFile.h"
#include "common/LibraryFile.h"
#include "common/Product.h"
#include "common/WallpaperScan.h"
#include "platform/FolderFileMutex.h"
#include "platform/Prompter.h"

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
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <mutex>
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

} // namespace

// Every long operation follows one pattern: the window is disabled, the wait dialog shows while
// the work runs, then the dialog is let go and the window comes back.
class frmLibrary::WaitScope
{
public:
    explicit WaitScope(frmLibrary& window) : window_(window), dialog_(std::make_unique<dlgWaitL>(&window))
    {
        ++window_.busy_;
        window_.setEnabled(false);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    ~WaitScope()
    {
        dialog_->allowExit = true;
        dialog_->close();
        dialog_.reset();
        window_.setEnabled(true);
        --window_.busy_;
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    frmLibrary& window_;
    std::unique_ptr<dlgWaitL> dialog_;
};

frmLibrary::frmLibrary(std::filesystem::path libraryFile, Prompter& prompter, LibraryDialogs& dialogs, QWidget* parent)
    : QWidget(parent), libraryFile_(std::move(libraryFile)), prompter_(prompter), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmLibrary"));
    setWindowTitle(QStringLiteral("Library Manager"));

    lvWallList = new QTreeView(this);
    lvWallList->setObjectName(QStringLiteral("lvWallList"));
    lvWallList->setModel(&model_);
    lvWallList->setRootIsDecorated(false);
    lvWallList->setItemsExpandable(false);
    // Uniform rows let the view lay out a hundred thousand rows without measuring each one.
    lvWallList->setUniformRowHeights(true);
    lvWallList->setAllColumnsShowFocus(true);
    lvWallList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvWallList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvWallList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWallList->header()->setStretchLastSection(true);
    lvWallList->header()->resizeSection(0, 200);

    lblFileCount = new QLabel(this);
    lblFileCount->setObjectName(QStringLiteral("lblFileCount"));

    cmdAddFile = makeButton(this, "cmdAddFile", "Add File");
    cmdAddDir = makeButton(this, "cmdAddDir", "Add Dir");
    cmdRemove = makeButton(this, "cmdRemove", "Remove");
    cmdClear = makeButton(this, "cmdClear", "Clear");
    cmdSave = makeButton(this, "cmdSave", "Update");
    cmdClose = makeButton(this, "cmdClose", "Close");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdAddFile, cmdAddDir, cmdRemove, cmdClear})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(lvWallList);
    listColumn->addWidget(lblFileCount);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);
    resize(680, 420);

    connect(cmdAddFile, &QPushButton::clicked, this, &frmLibrary::addFile);
    connect(cmdAddDir, &QPushButton::clicked, this, &frmLibrary::addDir);
    connect(cmdRemove, &QPushButton::clicked, this, &frmLibrary::removeSelected);
    connect(cmdClear, &QPushButton::clicked, this, &frmLibrary::clearList);
    connect(cmdSave, &QPushButton::clicked, this, &frmLibrary::saveLibrary);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    showCount(0);
}

void frmLibrary::loadLibrary()
{
    WaitScope wait(*this);
    LibraryContents contents = readLibraryFile(libraryFile_);
    model_.addEntries(std::move(contents.entries));
    showCount(contents.headerCount);
}

void frmLibrary::getWallpaperList(const QString& folder)
{
    if (folder.isEmpty())
        return;
    model_.beginBulkAdd();
    QElapsedTimer sinceServed;
    sinceServed.start();
    vistrel::getWallpaperList(fileSystemBytes(folder), [this, &sinceServed](std::vector<LibraryEntry>& pictures) {
        model_.addEntries(std::move(pictures));
        // The count and the event loop are served after a folder, but not more often than the
        // eye can follow: a pass of the event loop and a redraw cost more than listing a small
        // folder, and done after every one of many small folders they would double a scan.
        if (sinceServed.elapsed() >= kServeEveryMs) {
            showRowCount();
            QCoreApplication::processEvents();
            sinceServed.restart();
        }
    });
    model_.endBulkAdd();
    showRowCount();
}

void frmLibrary::addFile()
{
    const QString path = dialogs_.choosePicture(this);
    if (!path.isEmpty())
        model_.addEntries({LibraryEntry{fileSystemBytes(QFileInfo(path).fileName()), fileSystemBytes(path)}});
    showRowCount();
    takeFocus();
}

void frmLibrary::addDir()
{
    const QString folder = dialogs_.chooseFolder(this);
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
        std::vector<bool> marked(static_cast<std::size_t>(model_.rowCount()), false);
        const QItemSelection selection = lvWallList->selectionModel()->selection();
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                marked[static_cast<std::size_t>(row)] = true;
        }
        model_.removeMarked(marked);
        showRowCount();
    }
    takeFocus();
}

void frmLibrary::clearList()
{
    model_.clear();
    showRowCount();
    takeFocus();
}

void frmLibrary::saveLibrary()
{
    std::string error;
    {
        WaitScope wait(*this);
        // Users sharing a portable folder may save at once; under the folder's lock no other save
        // is running, so a temporary file left by a killed one can go.
        FolderFileMutex mutex(libraryFile_);
        if (mutex.tryLockFor(kFileLockPatience)) {
            const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
            removeStaleTemporaries(libraryFile_);
            error = writeLibraryFile(libraryFile_, model_.rows().entries());
        } else {
            error = "\"" + libraryFile_.string() + "\" is being written by another program, which has held it for " +
                    "more than " + std::to_string(kFileLockPatience.count() / 1000) + " seconds.";
        }
    }
    takeFocus();
    if (!error.empty()) {
        prompter_.message(this, QString::fromUtf8(product::kTitle.data(), product::kTitle.size()),
                          QStringLiteral("The library could not be saved.\n") + QString::fromStdString(error),
                          Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
    }
}

void frmLibrary::closeEvent(QCloseEvent* event)
{
    // A scan serves the event loop once per folder; the window must not go away beneath it.
    if (busy_ > 0)
        event->ignore();
    else
        event->accept();
}

void frmLibrary::showCount(long long count)
{
    lblFileCount->setText(QStringLiteral("Total Files: ") + QString::number(count));
}

void frmLibrary::showRowCount()
{
    showCount(model_.listedRows());
}

void frmLibrary::takeFocus()
{
    activateWindow();
    lvWallList->setFocus();
}

} // namespace vistrel
