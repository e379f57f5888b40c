#include "frmMain.h"

#include "MenuCommands.h"
#include "Pictures.h"
#include "PreviewView.h"
#include "SettingsSaver.h"
#include "TrayController.h"
#include "Twips.h"
#include "VisibilityControl.h"
#include "WallListModel.h"
#include "WallListView.h"
#include "WallpaperSession.h"
#include "common/AppFolder.h"
#include "common/PreviewPage.h"
#include "common/Product.h"
#include "common/Tokens.h"
#include "dlgWait.h"
#include "platform/ApplicationIcon.h"
#include "platform/StringConversion.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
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

QString titleText()
{
    return fromStd(product::kTitle);
}

} // namespace

frmMain::frmMain(WallpaperSession& session, KelvoreServices& services, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_services(services)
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
    buildTray();
    followSession();
    // A fixed window, opened in the middle of the screen's free area.
    setFixedSize(sizeHint());
    fitIntoScreen(this);
}

frmMain::~frmMain()
{
    m_session.setDialogOwner(nullptr);
}

void frmMain::wireControls()
{
    connect(m_WallList, &WallListView::listClicked, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listKeyReleased, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listDoubleClicked, this, &frmMain::onWallListDoubleClick);
    connect(m_optOrdered, &QRadioButton::clicked, this, [this] { m_session.setOrder(ChangeOrder::Ordered); });
    connect(m_optRandom, &QRadioButton::clicked, this, [this] { m_session.setOrder(ChangeOrder::Random); });
    connect(m_cboPosition, &QComboBox::activated, this, &frmMain::onCboPositionClick);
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
            m_session.setVisibility(value.toStdString(), synced ? Durability::Synced : Durability::Unsynced);
        });
    connect(m_tmnuEnable, &QAction::triggered, &m_session, [this] { m_session.setAutoChange(true); });
    connect(m_tmnuDisable, &QAction::triggered, &m_session, [this] { m_session.setAutoChange(false); });

    m_commands = new MenuCommands(*this, m_session, m_services, {m_mnulic, m_mnuReadme, m_mnuOstr});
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

void frmMain::buildTray()
{
    m_tray = new TrayController(m_services.trayIcon.get(), m_session, this, m_mnuTray);
    connect(m_tray, &TrayController::emptyPictureRequested, m_Preview, &QLabel::clear);
    connect(m_tray, &TrayController::blankPreviewRequested, this, [this] { m_previewH->navigate(kAboutBlank); });
    connect(m_tray, &TrayController::listClickRequested, this, &frmMain::onWallListClick);
    connect(m_btnHide, &QPushButton::clicked, &m_session, &WallpaperSession::requestHide);
    connect(m_TmnuOpen, &QAction::triggered, m_tray, &TrayController::openMainWindow);
}

void frmMain::followSession()
{
    m_session.setDialogOwner(this);
    connect(&m_session, &WallpaperSession::libraryChanged, this, [this] {
        getWallpaperList();
        selectCurrentWall();
    });
    connect(&m_session, &WallpaperSession::changeDue, this, &frmMain::onChangeDue);
    connect(&m_session, &WallpaperSession::autoChangeSwitched, this, [this](bool on) {
        m_tmnuEnable->setEnabled(!on);
        m_tmnuDisable->setEnabled(on);
    });
    connect(&m_session, &WallpaperSession::intervalChanged, m_txtinterval, &QLineEdit::setText);
    connect(&m_session, &WallpaperSession::positionApplied, this, [this](const QString& position) {
        if (position != m_cboPosition->currentText()) {
            m_cboPosition->setCurrentIndex(m_cboPosition->findText(position));
        }
    });
    connect(&m_session, &WallpaperSession::applyFailed, this, [this] { m_previewH->navigate(kAboutBlank); });
    // The window stays usable while work is under way; the cursor says so.
    connect(&m_session, &WallpaperSession::busyChanged, this, [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
    connect(&m_session, &WallpaperSession::exitRequested, this, &frmMain::onExitConfirmed);
}

void frmMain::start()
{
    formLoad();
    // The program was told to end while a box of the start was open: the window is gone already.
    if (m_unloaded) {
        return;
    }
    m_session.putIntervalInForce();
    showAtStart();
}

void frmMain::formLoad()
{
    m_tray->setTrayNotice(true);
    m_imgVS->setPixmap(knobPicture(false));
    m_cboPosition->addItems({QStringLiteral("Center"), QStringLiteral("Tile"), QStringLiteral("Stretch")});
    QPalette panel = m_pback->palette();
    panel.setColor(QPalette::Window, QColor(120, 156, 255));
    m_pback->setPalette(panel);

    m_session.restoreDesktop();

    m_tray->Update(true);
    loadSettings();
    selectCurrentWall();

    m_startMinimized = isMinimizedStart(m_services.argumentText.toStdString());
    if (m_startMinimized) {
        m_tray->setTrayNotice(false);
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
    if (!m_tray->hostAvailable()) {
        showMinimized();
    }
}

void frmMain::loadSettings()
{
    m_session.loadSettings();
    m_optOrdered->setChecked(m_session.order() == ChangeOrder::Ordered);
    m_optRandom->setChecked(m_session.order() == ChangeOrder::Random);
    m_cboPosition->setCurrentIndex(m_cboPosition->findText(m_session.position()));
    m_txtTrans->setText(fromStd(m_session.visibility()));

    if (getWallpaperList() != 0) {
        return;
    }
    // A library that is there but cannot be read is not an empty one: the user is told why, not
    // asked to fill it.
    if (!m_session.libraryProblem().isEmpty()) {
        m_services.prompter->message(this, titleText(),
                                     QStringLiteral("The library could not be read.\r\n") + m_session.libraryProblem(),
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

    const int count = m_session.loadLibrary();
    if (m_session.library().count() == 0) {
        m_Preview->clear();
        m_previewH->navigate(kAboutBlank);
    }
    wait.allowExit = true;
    wait.close();
    return count;
}

void frmMain::selectCurrentWall()
{
    const int row = m_session.library().rowOfKey(m_session.currentWallpaper());
    if (row >= 0) {
        m_WallList->selectRow(row);
        m_session.setCurrentIndex(row + 1);
    }
    if (m_session.library().count() > 0 && m_WallList->selectedRow() < 0) {
        m_WallList->selectRow(0);
        m_session.setCurrentIndex(1);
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

void frmMain::onChangeDue(int row)
{
    m_WallList->setEnabled(false);
    if (row >= 0) {
        m_WallList->selectRow(row);
    }
    if (!isMinimized()) {
        refreshPreview();
    }
    applyWallpaper();
    m_WallList->setEnabled(true);
    if (isMinimized()) {
        m_previewH->navigate(kAboutBlank);
    }
}

void frmMain::applyWallpaper()
{
    // The position is read as the window shows it, saved or not yet.
    if (!m_session.apply(m_WallList->selectedRow(), m_cboPosition->currentText(), isMinimized())) {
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
    const std::string reference = row >= 0 ? std::string(m_session.library().entry(row).path) : std::string();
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
        m_tray->onWindowStateChanged();
    }
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        m_tray->onFirstShow();
    }
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_session.sessionEnding()) {
        if (!m_tray->closeAllowed()) {
            // The close box of the shown window hides it into the tray instead.
            event->ignore();
            m_session.requestHide();
            return;
        }
        if (m_commands->companionsRunning()) {
            event->ignore();
            m_services.prompter->message(this, titleText(),
                                         QStringLiteral("Please close all sub components to continue."),
                                         Prompter::Icon::None, Prompter::Buttons::Ok);
            m_tray->setCloseAllowed(false);
            return;
        }
    }
    event->accept();
    unload();
}

void frmMain::endSession()
{
    m_session.endSession();
    close();
}

void frmMain::onExitConfirmed()
{
    m_tray->setCloseAllowed(true);
    m_commands->closeDialogs();
    close();
}

void frmMain::unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_session.shutDown();
    m_tray->Update(false);
    m_commands->closeDialogs();
    emit unloaded();
}

} // namespace vistrel
