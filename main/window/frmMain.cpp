#include "frmMain.h"

#include "MenuCommands.h"
#include "Pictures.h"
#include "PreviewView.h"
#include "TitleText.h"
#include "Twips.h"
#include "VisibilityControl.h"
#include "WallListView.h"
#include "common/AppFolder.h"
#include "common/PreviewPage.h"
#include "common/Product.h"
#include "common/Tokens.h"
#include "dlgWait.h"
#include "main/core/PictureLibrary.h"
#include "main/core/SettingsSaver.h"
#include "main/core/WallpaperCore.h"
#include "platform/ApplicationIcon.h"
#include "platform/StringConversion.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

#include <filesystem>

namespace vistrel {

namespace {

const QString kAboutBlank = QStringLiteral("about:blank");

} // namespace

frmMain::frmMain(WallpaperCore& core, KelvoreServices& services, QWidget* parent)
    : QMainWindow(parent), m_core(core), m_services(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(titleText());
    // A minimized window is named by its icon text: it keeps its name for assistive technology.
    setWindowIconText(titleText());
    setWindowIcon(applicationIcon());
    m_layout = layoutForScreen();
    buildControls();
    buildMenus();
    wireControls();
    followCore();
    // A fixed window, opened in the middle of the screen's free area.
    setFixedSize(sizeHint());
    fitIntoScreen(this);
    followTextSize(this, [this] { relayout(); });
}

frmMain::~frmMain() = default;

void frmMain::wireControls()
{
    connect(m_btnHide, &QPushButton::clicked, &m_core, &WallpaperCore::requestHide);
    connect(m_WallList, &WallListView::listClicked, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listKeyReleased, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listDoubleClicked, this, &frmMain::onWallListDoubleClick);
    connect(m_optOrdered, &QRadioButton::clicked, this, [this] { m_core.setOrder(ChangeOrder::Ordered); });
    connect(m_optRandom, &QRadioButton::clicked, this, [this] { m_core.setOrder(ChangeOrder::Random); });
    connect(m_cboPosition, &QComboBox::activated, this, &frmMain::onCboPositionClick);
    // What the list and the position list show is what the change timer applies.
    connect(m_WallList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_core.chooseRow(m_WallList->selectedRow()); });
    connect(m_cboPosition, &QComboBox::currentTextChanged, &m_core, &WallpaperCore::choosePosition);
    connect(m_cboPosition, &QComboBox::currentIndexChanged, this, &frmMain::fitPreview);
    connect(m_cboMonitor, &QComboBox::currentIndexChanged, this, &frmMain::fitPreview);
    connect(m_btnApply, &QPushButton::clicked, this, &frmMain::applyWallpaper);
    // The preview tells assistive technology what it shows: the picture's name and its position.
    connect(m_previewH, &PreviewView::navigated, this, [this](const QString& target) {
        const int row = m_WallList->selectedRow();
        if (target == kAboutBlank || row < 0) {
            m_previewH->setAccessibleDescription(QStringLiteral("No picture"));
            return;
        }
        const QString name = m_WallList->model()->index(row, 0).data().toString();
        m_previewH->setAccessibleDescription(name + QStringLiteral(", ") + m_cboPosition->currentText());
    });
    m_visibility = new VisibilityControl(
        this, m_txtTrans, m_imgVS, {kTwipsVsTrackLeft, 1140, 240}, m_layout, [this](const QString& value, bool synced) {
            m_core.setVisibility(value.toStdString(), synced ? Durability::Synced : Durability::Unsynced);
        });
    connect(m_tmnuEnable, &QAction::triggered, &m_core, [this] { m_core.setAutoChange(true); });
    connect(m_tmnuDisable, &QAction::triggered, &m_core, [this] { m_core.setAutoChange(false); });

    m_commands = new MenuCommands(*this, m_core, m_services, {m_mnulic, m_mnuReadme, m_mnuOstr});
    MenuCommands* commands = m_commands;
    connect(m_mnuSWall, &QAction::triggered, this, &frmMain::applyWallpaper);
    connect(m_mnuExit, &QAction::triggered, commands, &MenuCommands::exitProgram);
    connect(m_TmnuExt, &QAction::triggered, commands, &MenuCommands::exitProgram);
    connect(m_btnExit, &QPushButton::clicked, commands, &MenuCommands::exitProgram);
    connect(m_mnuSInet, &QAction::triggered, commands, &MenuCommands::searchOverInternet);
    connect(m_mnuOstr, &QAction::triggered, commands, &MenuCommands::runLibraryManager);
    // The tray's item runs the same command and is itself never disabled.
    connect(m_TmnuOstr, &QAction::triggered, commands, &MenuCommands::runLibraryManager);
    connect(m_mnuSettings, &QAction::triggered, commands, &MenuCommands::showSettings);
    connect(m_TmnuSettings, &QAction::triggered, commands, &MenuCommands::showSettings);
    connect(m_mnuCont, &QAction::triggered, commands, &MenuCommands::showContents);
    connect(m_mnulic, &QAction::triggered, commands, &MenuCommands::viewLicence);
    connect(m_mnuReadme, &QAction::triggered, commands, &MenuCommands::viewReadme);
    connect(m_mnuAbout, &QAction::triggered, commands, &MenuCommands::showAbout);

    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::unload);
}

void frmMain::clearPicture()
{
    m_Preview->clear();
}

void frmMain::blankPreview()
{
    m_previewH->navigate(kAboutBlank);
}

void frmMain::showSelectedPreview()
{
    onWallListClick();
}

void frmMain::followCore()
{
    connect(&m_core, &WallpaperCore::libraryChanged, this, [this] {
        getWallpaperList();
        selectCurrentWall();
    });
    connect(&m_core, &WallpaperCore::libraryUpdated, this, [this](int chosenRow) {
        if (chosenRow >= 0) {
            m_WallList->selectRow(chosenRow);
        } else {
            selectCurrentWall();
        }
    });
    connect(&m_core, &WallpaperCore::applyStarted, this, &frmMain::onApplyStarted);
    connect(&m_core, &WallpaperCore::monitorsChanged, this, &frmMain::updateMonitorList);
    connect(&m_core, &WallpaperCore::autoChangeSwitched, this, [this](bool on) {
        m_tmnuEnable->setEnabled(!on);
        m_tmnuDisable->setEnabled(on);
    });
    connect(&m_core, &WallpaperCore::intervalChanged, m_txtinterval, &QLineEdit::setText);
    connect(&m_core, &WallpaperCore::positionApplied, this, [this](const QString& position) {
        if (position != m_cboPosition->currentText()) {
            m_cboPosition->setCurrentIndex(m_cboPosition->findText(position));
        }
    });
    connect(&m_core, &WallpaperCore::applyFailed, this, &frmMain::onApplyFailed);
    connect(&m_core, &WallpaperCore::settingsSaveFailed, this, [this](const QString& reason) {
        m_services.prompter->message(
            this, titleText(),
            QStringLiteral("The settings could not be saved:\r\n") + reason +
                QStringLiteral("\r\n\r\nThe changes are kept and saved again with the next one."),
            Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
    });
    // The window stays usable while work is under way; the cursor says so.
    connect(&m_core, &WallpaperCore::busyChanged, this, [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
    connect(&m_core, &WallpaperCore::exitRequested, this, &frmMain::onExitConfirmed);
}

void frmMain::start()
{
    formLoad();
    // The program was told to end while a box of the start was open: the window is gone already.
    if (m_unloaded) {
        return;
    }
    m_core.putIntervalInForce();
    showAtStart();
}

void frmMain::formLoad()
{
    m_core.setTrayNoticeDue(true);
    m_imgVS->setPixmap(knobPicture(false));
    m_cboPosition->addItems({QStringLiteral("Center"), QStringLiteral("Tile"), QStringLiteral("Stretch")});
    updateMonitorList();
    QPalette panel = m_pback->palette();
    panel.setColor(QPalette::Window, QColor(120, 156, 255));
    m_pback->setPalette(panel);

    m_core.restoreDesktop();

    m_core.setTrayIconWanted(true);
    loadSettings();
    selectCurrentWall();

    // A request that came while the start was reading its files (another program's Show, a
    // second start) is later than the start's own: the last one wins.
    const std::optional<bool> asked = m_core.lastWindowRequest();
    m_startMinimized = asked ? !*asked : isMinimizedStart(m_services.argumentText.toStdString());
    if (m_startMinimized) {
        m_core.setTrayNoticeDue(false);
        setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    m_visibility->applyLayered();
}

void frmMain::showAtStart()
{
    if (!m_startMinimized) {
        show();
        return;
    }
    // With a notification area the window stays off the screen until its icon brings it back;
    // without one it would be lost there, so it waits in the task list instead.
    if (!m_core.trayAvailable()) {
        showMinimized();
    }
}

void frmMain::loadSettings()
{
    m_core.loadSettings();
    m_optOrdered->setChecked(m_core.order() == ChangeOrder::Ordered);
    m_optRandom->setChecked(m_core.order() == ChangeOrder::Random);
    m_cboPosition->setCurrentIndex(m_cboPosition->findText(m_core.position()));
    m_txtTrans->setText(fromStd(m_core.visibility()));

    if (getWallpaperList() != 0) {
        return;
    }
    // A library that is there but cannot be read is not an empty one: the user is told why, not
    // asked to fill it.
    if (!m_core.libraryProblem().isEmpty()) {
        m_services.prompter->message(this, titleText(),
                                     QStringLiteral("The library could not be read.\r\n") + m_core.libraryProblem(),
                                     Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
        return;
    }
    const Prompter::Answer answer =
        m_services.prompter->message(this, titleText(),
                                     QStringLiteral("There are no wallpapers in the library.\r\n"
                                                    "Do you want to add wallpapers in the library."),
                                     Prompter::Icon::Question, Prompter::Buttons::YesNo);
    if (answer == Prompter::Answer::Yes) {
        m_commands->runLibraryManager();
    }
}

int frmMain::getWallpaperList()
{
    dlgWait wait(this);
    wait.show();
    // Let the box paint itself before the file is read on this thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const int count = m_core.loadLibrary();
    if (m_core.library().count() == 0) {
        m_Preview->clear();
        m_previewH->navigate(kAboutBlank);
    }
    wait.allowExit = true;
    wait.close();
    return count;
}

void frmMain::selectCurrentWall()
{
    const int row = m_core.library().rowOfKey(m_core.currentWallpaper());
    if (row >= 0) {
        m_WallList->selectRow(row);
        m_core.setCurrentIndex(row + 1);
    }
    if (m_core.library().count() > 0 && m_WallList->selectedRow() < 0) {
        m_WallList->selectRow(0);
        m_core.setCurrentIndex(1);
    }
    onWallListClick();
}

void frmMain::onWallListClick()
{
    if (m_WallList->selectedRow() < 0) {
        m_previewH->navigate(kAboutBlank);
        return;
    }
    if (isMinimized()) {
        return;
    }
    refreshPreview();
}

void frmMain::onWallListDoubleClick()
{
    if (m_WallList->selectedRow() >= 0) {
        applyWallpaper();
    }
}

void frmMain::onApplyStarted(int row, ApplySource source)
{
    // The window's own apply shows what the window shows already.
    if (source == ApplySource::Window) {
        return;
    }
    m_WallList->selectRow(row);
    if (isMinimized()) {
        m_previewH->navigate(kAboutBlank);
    } else {
        refreshPreview();
    }
}

void frmMain::onApplyFailed(const ApplyFailure& failure)
{
    // A lay-out for changed monitors is no apply of the picture the preview shows.
    if (!failure.shown && failure.source != ApplySource::Layout) {
        m_previewH->navigate(kAboutBlank);
    }
    // Another program that asked hears the failure in its own way.
    if (failure.source != ApplySource::Outside && !failure.reason.isEmpty()) {
        m_services.prompter->message(this, titleText(), failure.reason, Prompter::Icon::Exclamation,
                                     Prompter::Buttons::Ok);
    }
}

void frmMain::applyWallpaper()
{
    // The position is read as the window shows it, saved or not yet.
    const QString monitor = chosenMonitor();
    const ApplyRequest request{
        ApplySource::Window, m_WallList->selectedRow(), {}, m_cboPosition->currentText(), std::nullopt, {}, monitor};
    if (m_core.apply(request) != ActionResult::Done) {
        m_previewH->navigate(kAboutBlank);
    }
}

void frmMain::onCboPositionClick()
{
    // The chosen position is only shown; it is applied and stored with the next apply.
    if (isMinimized()) {
        return;
    }
    refreshPreview();
}

bool frmMain::refreshPreview()
{
    // The page names the picture by its stored path: the lower-case key may name no file on a
    // file system that tells letter cases apart.
    const int row = m_WallList->selectedRow();
    const std::string reference = row >= 0 ? std::string(m_core.library().entry(row).path) : std::string();
    const std::filesystem::path page = appFile(m_services.dataFolder, appfiles::kPreviewPage);
    // When the page cannot be written (a read-only page, a folder that cannot be written), the
    // old page stays and is shown again; nothing is reported.
    const bool written = writePreviewPage(page, buildPreviewPage(reference, m_cboPosition->currentIndex()));
    m_previewH->navigate(page);
    return written;
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_core.setWindowState(isVisible(), isMinimized());
    }
}

void frmMain::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    m_core.setWindowState(false, isMinimized());
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_core.setWindowState(true, isMinimized());
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_core.programEnding()) {
        if (!m_core.windowMayClose()) {
            // The close box of the shown window hides it into the tray instead.
            event->ignore();
            m_core.requestHide();
            return;
        }
        if (m_commands->companionsRunning()) {
            event->ignore();
            m_services.prompter->message(this, titleText(),
                                         QStringLiteral("Please close all sub components to continue."),
                                         Prompter::Icon::None, Prompter::Buttons::Ok);
            m_core.setWindowMayClose(false);
            return;
        }
    }
    event->accept();
    unload();
}

void frmMain::endProgram()
{
    m_core.endProgram();
    close();
}

void frmMain::onExitConfirmed()
{
    m_core.setWindowMayClose(true);
    m_commands->closeDialogs();
    close();
}

void frmMain::unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_core.shutDown();
    m_core.setTrayIconWanted(false);
    m_commands->closeDialogs();
    emit unloaded();
}

} // namespace vistrel
