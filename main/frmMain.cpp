#include "frmMain.h"

#include "BackgroundTask.h"
#include "MenuCommands.h"
#include "Pictures.h"
#include "PreviewView.h"
#include "SessionEnd.h"
#include "SettingsSaver.h"
#include "TransparencyControl.h"
#include "TrayController.h"
#include "Twips.h"
#include "WallListModel.h"
#include "WallListView.h"
#include "WallpaperApplier.h"
#include "common/AppFolder.h"
#include "common/LibraryFile.h"
#include "common/PreviewPage.h"
#include "common/Product.h"
#include "common/SettingRules.h"
#include "common/Tokens.h"
#include "dlgWait.h"
#include "platform/ApplicationIcon.h"
#include "platform/StringConversion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <filesystem>

namespace vistrel {

namespace {

// An apply waits for the desktop's tools this long in all; each tool gets at most its own deadline.
constexpr std::chrono::seconds kApplyDeadline{20};

const QString kAboutBlank = QStringLiteral("about:blank");

QString titleText()
{
    return QString::fromUtf8(product::kTitle.data(), qsizetype(product::kTitle.size()));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    // A caption wider than its place would run under the next control: a smaller size keeps it whole.
    QFont font = label->font();
    while (!caption.isEmpty() && font.pointSizeF() > 6 &&
           QFontMetrics(font).horizontalAdvance(caption) > place.width()) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip,
                        const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setGeometry(place);
    return button;
}

QAction* makeAction(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* makeMenu(QWidget* parent, const char* name, const QString& caption)
{
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

frmMain::frmMain(KelvoreServices& services, QWidget* parent) : QMainWindow(parent), m_services(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(titleText());
    setWindowIcon(applicationIcon());
    buildControls();
    buildMenus();
    buildTray();
    // A fixed window, opened in the middle of the screen.
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

frmMain::~frmMain()
{
    // The apply's thread uses the applier and the settings, which go before the task would.
    if (m_applyTask) {
        m_applyTask->callOff();
        m_applyTask->abandon();
    }
}

void frmMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixels(7425), twipsToPixels(5130));
    setCentralWidget(client);
    // The places are measured for a small dialog font; a larger one would cut the captions.
    QFont dialogFont = client->font();
    dialogFont.setPointSizeF(8);
    client->setFont(dialogFont);

    auto* HLineTop = new QFrame(client);
    HLineTop->setObjectName(QStringLiteral("HLineTop"));
    HLineTop->setFrameShape(QFrame::HLine);
    HLineTop->setFrameShadow(QFrame::Sunken);
    HLineTop->setGeometry(twipsRect(0, 0, 7515, 10));

    makeLabel(client, "Label2", QStringLiteral("Wallpaper List..."), twipsRect(345, 165, 1365, 240));

    m_wallModel = new WallListModel(this);
    m_WallList = new WallListView(client);
    m_WallList->setObjectName(QStringLiteral("WallList"));
    m_WallList->setModel(m_wallModel);
    m_WallList->setGeometry(twipsRect(315, 375, 2310, 3960));
    connect(m_WallList, &WallListView::listClicked, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listKeyReleased, this, &frmMain::onWallListClick);
    connect(m_WallList, &WallListView::listDoubleClicked, this, &frmMain::onWallListDoubleClick);

    makeLabel(client, "Label1", QStringLiteral("Preview..."), twipsRect(3090, 165, 855, 255));

    // A coloured panel behind the preview; created before the preview so it stays beneath it.
    m_pback = makeLabel(client, "pback", QString(), twipsRect(2880, 360, 4455, 3250));
    m_pback->setAutoFillBackground(true);

    m_previewH = new PreviewView(client);
    m_previewH->setObjectName(QStringLiteral("previewH"));
    m_previewH->setGeometry(twipsRect(3105, 490, 4005, 3000));

    m_Preview = makeLabel(client, "Preview", QString(), twipsRect(3105, 405, 4005, 3000));
    m_Preview->setToolTip(QStringLiteral("Right Click to set Wallpaper"));
    m_Preview->setVisible(false);

    auto* Frame1 = new QGroupBox(QStringLiteral("Sequence"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(3102, 3735, 2535, 615));
    // The option buttons' places are given on the window; inside the frame they are relative to it.
    m_optOrdered = new QRadioButton(QStringLiteral("Ordered"), Frame1);
    m_optOrdered->setObjectName(QStringLiteral("optOrdered"));
    m_optOrdered->setGeometry(twipsRect(3222 - 3102, 3975 - 3735, 1095, 255));
    m_optRandom = new QRadioButton(QStringLiteral("Random"), Frame1);
    m_optRandom->setObjectName(QStringLiteral("optRandom"));
    m_optRandom->setGeometry(twipsRect(4422 - 3102, 3975 - 3735, 1095, 255));
    connect(m_optOrdered, &QRadioButton::clicked, this, &frmMain::onOptOrderedClick);
    connect(m_optRandom, &QRadioButton::clicked, this, &frmMain::onOptRandomClick);

    makeLabel(client, "Label3", QStringLiteral("Position:"), twipsRect(5805, 3735, 1335, 255));
    m_cboPosition = new QComboBox(client);
    m_cboPosition->setObjectName(QStringLiteral("cboPosition"));
    m_cboPosition->setGeometry(twipsRect(5802, 3975, 1215, 315));
    connect(m_cboPosition, &QComboBox::activated, this, &frmMain::onCboPositionClick);

    auto* Line1 = new QFrame(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setGeometry(twipsRect(30, 4465, 7360, 135));

    m_btnExit = makeButton(client, "btnExit", QStringLiteral("Exit"), QStringLiteral("Exit Vistrel"),
                           twipsRect(240, 4665, 1065, 345));
    makeLabel(client, "Label4", QStringLiteral("Visibility (2000/XP Only):"), twipsRect(1800, 4705, 1815, 255));

    m_lblVS = makeLabel(client, "lblVS", QString(), twipsRect(kTwipsVS_TrackLeft, 4800, 1140, 75));
    m_lblVS->setAutoFillBackground(true);
    QPalette track = m_lblVS->palette();
    track.setColor(QPalette::Window, QColor(128, 128, 128));
    m_lblVS->setPalette(track);
    m_imgVS = makeLabel(client, "imgVS", QString(), twipsRect(kTwipsVS_TrackLeft, 4725, 240, 240));
    m_imgVS->setCursor(Qt::PointingHandCursor);

    // The two fields hold values for the program, not for typing; their places reach past the
    // bottom of the window, where nothing could see them anyway.
    m_txtTrans = new QLineEdit(client);
    m_txtTrans->setObjectName(QStringLiteral("txtTrans"));
    m_txtTrans->setGeometry(twipsRect(4320, 4920, 495, 285));
    m_txtTrans->setReadOnly(true);
    m_txtTrans->setVisible(false);
    m_txtinterval = new QLineEdit(QStringLiteral("0"), client);
    m_txtinterval->setObjectName(QStringLiteral("txtinterval"));
    m_txtinterval->setGeometry(twipsRect(2040, 4965, 465, 285));
    m_txtinterval->setReadOnly(true);
    m_txtinterval->setVisible(false);
    connect(m_txtinterval, &QLineEdit::textChanged, this, [this](const QString& text) { m_changeInterval = text; });

    m_btnHide = makeButton(client, "btnHide", QStringLiteral("Hide"), QStringLiteral("Minimize to System Tray"),
                           twipsRect(4920, 4665, 1065, 345));
    m_btnApply = makeButton(client, "btnApply", QStringLiteral("Apply"), QStringLiteral("Apply Wallpaper"),
                            twipsRect(6117, 4665, 1065, 345));
    connect(m_btnApply, &QPushButton::clicked, this, &frmMain::applyWallpaper);

    m_transparency = new TransparencyControl(
        this, m_txtTrans, m_imgVS, {kTwipsVS_TrackLeft, 1140, 240}, [this](const QString& value, bool synced) {
            if (m_saver)
                m_saver->write("Visibility", value.toStdString(), synced ? Durability::Synced : Durability::Unsynced);
        });

    m_timerCycle = new QTimer(this);
    m_timerCycle->setObjectName(QStringLiteral("timerCycle"));
    m_timerCycle->setInterval(60000);
    connect(m_timerCycle, &QTimer::timeout, this, &frmMain::onTimerCycleTick);
}

void frmMain::buildMenus()
{
    QMenu* mnuFile = makeMenu(this, "mnuFile", QStringLiteral("&File"));
    m_mnuSWall = makeAction(mnuFile, "mnuSWall", QStringLiteral("Set as Wallpaper"));
    mnuFile->addSeparator();
    m_mnuExit = makeAction(mnuFile, "mnuExit", QStringLiteral("Exit"));

    QMenu* mnuOptions = makeMenu(this, "mnuOptions", QStringLiteral("&Options"));
    m_mnuSInet = makeAction(mnuOptions, "mnuSInet", QStringLiteral("Search Over Internet"));
    mnuOptions->addSeparator();
    m_mnuOstr = makeAction(mnuOptions, "mnuOstr", QStringLiteral("Library Manager"));
    m_mnuSettings = makeAction(mnuOptions, "mnuSettings", QStringLiteral("Settings"));

    QMenu* mnuHelp = makeMenu(this, "mnuHelp", QStringLiteral("&Help"));
    m_mnuCont = makeAction(mnuHelp, "mnuCont", QStringLiteral("Contents"));
    m_mnuCont->setShortcut(QKeySequence(Qt::Key_F1));
    QAction* licenceSeparator = mnuHelp->addSeparator();
    licenceSeparator->setVisible(false);
    m_mnulic = makeAction(mnuHelp, "mnulic", QStringLiteral("License"));
    m_mnulic->setVisible(false);
    m_mnuReadme = makeAction(mnuHelp, "mnuReadme", QStringLiteral("View ReadMe"));
    mnuHelp->addSeparator();
    m_mnuAbout = makeAction(mnuHelp, "mnuAbout", QStringLiteral("About"));

    menuBar()->addMenu(mnuFile);
    menuBar()->addMenu(mnuOptions);
    menuBar()->addMenu(mnuHelp);

    // The tray menu never shows in the menu bar; it only pops up at the tray icon.
    m_mnuTray = makeMenu(this, "mnuTray", QStringLiteral("tray"));
    m_TmnuOpen = makeAction(m_mnuTray, "TmnuOpen", QStringLiteral("Open Main Window"));
    QFont bold = m_TmnuOpen->font();
    bold.setBold(true);
    m_TmnuOpen->setFont(bold);
    m_mnuTray->setDefaultAction(m_TmnuOpen);
    m_mnuTray->addSeparator();
    QMenu* tmnuAtCh = makeMenu(m_mnuTray, "tmnuAtCh", QStringLiteral("Auto Change"));
    m_tmnuEnable = makeAction(tmnuAtCh, "tmnuEnable", QStringLiteral("Enable"));
    m_tmnuDisable = makeAction(tmnuAtCh, "tmnuDisable", QStringLiteral("Disable"));
    m_mnuTray->addMenu(tmnuAtCh);
    connect(m_tmnuEnable, &QAction::triggered, this, [this] { setAutoChange(true); });
    connect(m_tmnuDisable, &QAction::triggered, this, [this] { setAutoChange(false); });
    m_mnuTray->addSeparator();
    m_TmnuOstr = makeAction(m_mnuTray, "TmnuOstr", QStringLiteral("Library Manager"));
    m_TmnuSettings = makeAction(m_mnuTray, "TmnuSettings", QStringLiteral("Settings"));
    m_mnuTray->addSeparator();
    m_TmnuExt = makeAction(m_mnuTray, "TmnuExt", QStringLiteral("Exit"));

    m_commands = new MenuCommands(*this, m_services, {m_mnulic, m_mnuReadme, m_mnuOstr},
                                  {m_timerCycle, m_txtinterval, m_tmnuEnable, m_tmnuDisable});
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

    // At log-out the session closes the window: no question, and no minimizing instead.
    m_sessionEnd = new SessionEnd(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::unload);
}

void frmMain::buildTray()
{
    TrayController::WindowParts parts;
    parts.window = this;
    parts.mnuTray = m_mnuTray;
    parts.emptyPicture = [this] { m_Preview->clear(); };
    parts.blankPreview = [this] { m_previewH->navigate(kAboutBlank); };
    parts.runListClick = [this] { onWallListClick(); };
    parts.readSetting = [this](std::string_view key) { return m_saver ? m_saver->read(key, "") : std::string(); };
    parts.writeSetting = [this](std::string_view key, const std::string& value) {
        if (m_saver)
            m_saver->write(key, value);
    };
    m_tray = new TrayController(m_services.trayIcon.get(), std::move(parts));
    connect(m_btnHide, &QPushButton::clicked, m_tray, &TrayController::hideWindow);
    connect(m_TmnuOpen, &QAction::triggered, m_tray, &TrayController::openMainWindow);
}

void frmMain::start()
{
    formLoad();
    m_txtinterval->setText(fromStd(intervalInForce(m_changeInterval.toStdString())));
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

    m_settings = std::make_unique<SettingsStore>(
        m_services.dataFolder, m_services.userAccount->userName().toStdString(), m_services.settingsMutex.get());
    m_saver =
        std::make_unique<SettingsSaver>(*m_settings, [this](const QString& reason) { reportSaveFailure(reason); });
    m_applyTask = new BackgroundTask(this);
    if (m_services.keyStore && m_services.desktopBackend) {
        m_applier = std::make_unique<WallpaperApplier>(*m_services.keyStore, *m_services.desktopBackend, *m_settings,
                                                       *m_services.prompter, *m_services.specialFolders, this);
        // A session that forgets the wallpaper at log-out gets the last one back now, in the
        // background; an apply asked for meanwhile calls it off.
        m_pendingApply = PendingApply{{}, -1, false};
        startPendingApply();
    }

    // Every system this runs on is of the NT family; balloons are there when the tray shows messages.
    m_ntFamily = true;

    Update(true);
    loadSettings();
    selectCurrentWall();

    m_startMinimized = isMinimizedStart(m_services.argumentText.toStdString());
    if (m_startMinimized) {
        m_tray->setTrayNotice(false);
        setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    m_transparency->applyLayered();
}

void frmMain::showAtStart()
{
    if (!m_startMinimized) {
        show();
        return;
    }
    // With a notification area the window stays off the screen until its icon brings it back;
    // without one it would be lost there, so it waits in the task list instead.
    if (!m_tray->hostAvailable())
        showMinimized();
}

void frmMain::loadSettings()
{
    const std::string sequence = m_settings->readSetting("Sequence", "Ordered");
    if (sequence == "Ordered") {
        m_optOrdered->setChecked(true);
        onOptOrderedClick();
    } else if (sequence == "Random") {
        m_optRandom->setChecked(true);
        onOptRandomClick();
    }

    const std::string positionText = m_settings->readSetting("wPosition", "Stretch");
    m_cboPosition->setCurrentIndex(m_cboPosition->findText(fromStd(positionText)));

    m_currentWallpaper = m_settings->readSetting("currentWallpaper", "");

    switchAutoChange(settingAsBoolean(m_settings->readSetting("autoChange", "FALSE")));

    m_changeInterval = fromStd(m_settings->readSetting("ChangeInterval", ""));

    m_txtTrans->setText(fromStd(limitedVisibility(m_settings->readSetting("Visibility", kDefaultVisibility))));

    if (getWallpaperList() != 0)
        return;
    const Prompter::Answer answer =
        m_services.prompter->message(this, titleText(),
                                     QStringLiteral("There are no wallpapers in the library.\r\n"
                                                    "Do you want to add wallpapers in the library."),
                                     Prompter::Icon::Question, Prompter::Buttons::YesNo);
    if (answer == Prompter::Answer::Yes)
        runLibraryManager();
}

int frmMain::getWallpaperList()
{
    dlgWait wait(this);
    wait.show();
    // Let the box paint itself before the file is read on this thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    m_wallModel->clear();
    LoadedLibrary library = loadLibraryFile(dataFile(appfiles::kLibrary));
    const int count = library.opened ? library.view.headerCount : 0;
    m_wallModel->setLibrary(std::move(library));

    if (m_wallModel->count() == 0) {
        m_Preview->clear();
        m_previewH->navigate(kAboutBlank);
    }
    wait.allowExit = true;
    wait.close();
    return count;
}

void frmMain::selectCurrentWall()
{
    const int row = m_wallModel->rowOfKey(m_currentWallpaper);
    if (row >= 0) {
        m_WallList->selectRow(row);
        m_currentIndex = row + 1;
    }
    if (m_wallModel->count() > 0 && m_WallList->selectedRow() < 0) {
        m_WallList->selectRow(0);
        m_currentIndex = 1;
    }
    onWallListClick();
}

void frmMain::onWallListClick()
{
    if (m_WallList->selectedRow() < 0) {
        m_previewH->navigate(kAboutBlank);
        return;
    }
    if (isMinimized())
        return;
    refreshPreview();
}

void frmMain::onWallListDoubleClick()
{
    if (m_WallList->selectedRow() >= 0)
        applyWallpaper();
}

void frmMain::onOptOrderedClick()
{
    writeSetting("Sequence", QStringLiteral("Ordered"));
}

void frmMain::onOptRandomClick()
{
    writeSetting("Sequence", QStringLiteral("Random"));
}

ChangeOrder frmMain::changeOrder() const
{
    if (m_optRandom->isChecked())
        return ChangeOrder::Random;
    if (m_optOrdered->isChecked())
        return ChangeOrder::Ordered;
    return ChangeOrder::Unset;
}

void frmMain::onTimerCycleTick()
{
    const std::optional<int> next =
        m_autoChange.tick(m_wallModel->count(), m_currentIndex, m_changeInterval.toStdString(), changeOrder());
    if (!next)
        return;
    m_WallList->setEnabled(false);
    if (*next > 0)
        m_WallList->selectRow(*next - 1);
    if (!isMinimized())
        refreshPreview();
    // The apply only starts here and ends in the background. The index has moved on already:
    // after a failure the next tick tries the next picture.
    m_nextApplyAutomatic = true;
    applyWallpaper();
    m_nextApplyAutomatic = false;
    m_WallList->setEnabled(true);
    if (isMinimized())
        m_previewH->navigate(kAboutBlank);
    m_autoChange.finishChange();
}

void frmMain::switchAutoChange(bool on)
{
    // The minutes already counted are kept: switching off and on again does not restart them.
    if (on)
        m_timerCycle->start();
    else
        m_timerCycle->stop();
    m_tmnuEnable->setEnabled(!on);
    m_tmnuDisable->setEnabled(on);
}

void frmMain::setAutoChange(bool on)
{
    switchAutoChange(on);
    writeSetting("autoChange", on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void frmMain::applyWallpaper()
{
    const int row = m_WallList->selectedRow();
    if (row < 0 || !m_applier) {
        m_previewH->navigate(kAboutBlank);
        return;
    }
    const std::string key = m_wallModel->key(row);
    const std::filesystem::path storedPath(m_wallModel->entry(row).path);
    // The position may come from the picture's shape; the choice is read as the window keeps it,
    // saved or not yet.
    WallpaperApplier::Request request{{key, storedPath}, m_cboPosition->currentText(), false, {}};
    if (isMinimized() && m_saver->read("UseAutoPosition", "FALSE") == "TRUE") {
        request.autoPosition = true;
        request.fallbackPosition = m_saver->read("UsePosition", positions::kTile);
    }
    m_pendingApply = PendingApply{std::move(request), row, m_nextApplyAutomatic};
    // The later apply wins: the one at work is called off (its tools are stopped) and this one
    // follows as soon as it has ended.
    if (m_applyTask->busy())
        m_applyTask->callOff();
    else
        startPendingApply();
}

void frmMain::startPendingApply()
{
    if (!m_pendingApply || !m_applier)
        return;
    const PendingApply next = *std::exchange(m_pendingApply, std::nullopt);
    showApplyBusy(true);
    WallpaperApplier* applier = m_applier.get();
    m_applyTask->start(
        [this, applier, next]() -> BackgroundTask::Then {
            if (next.row < 0) {
                applier->restoreDesktop();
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

void frmMain::onApplyFinished(const PendingApply& done, const WallpaperApplier::Outcome& outcome)
{
    const bool superseded = m_pendingApply.has_value();
    // At the end the outcome is only recorded: no box, and nothing follows.
    const bool ending = m_unloaded || sessionEnding();
    if (outcome.applied) {
        // The desktop shows it, even if a later apply follows: the settings say what it shows.
        m_saver->write("CurrentWallpaper", outcome.key);
        m_saver->write("wPosition", outcome.position.toStdString());
        m_currentWallpaper = outcome.key;
        if (!superseded) {
            if (outcome.position != m_cboPosition->currentText())
                m_cboPosition->setCurrentIndex(m_cboPosition->findText(outcome.position));
            m_currentIndex = done.row + 1;
        }
    }
    if (done.automatic && outcome.applied && outcome.failure.isEmpty())
        m_autoFailureReported = false;
    // A failure is told unless a later apply follows; the change timer's once until it succeeds.
    const bool failed = outcome.status == WallpaperApplier::Status::Unreadable ||
                        outcome.status == WallpaperApplier::Status::NotSet || !outcome.failure.isEmpty();
    if (!ending && !superseded && failed && done.row >= 0 && !(done.automatic && m_autoFailureReported)) {
        if (done.automatic)
            m_autoFailureReported = true;
        if (!outcome.applied)
            m_previewH->navigate(kAboutBlank);
        m_applier->report(outcome);
    }
    if (superseded && !ending)
        startPendingApply();
    else
        showApplyBusy(false);
}

void frmMain::showApplyBusy(bool busy)
{
    if (busy == m_applyBusyShown)
        return;
    m_applyBusyShown = busy;
    // The window stays usable; the cursor says that work is under way.
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool frmMain::applying() const
{
    return m_applyTask && (m_applyTask->busy() || m_pendingApply.has_value());
}

void frmMain::finishWork()
{
    while (m_applyTask && m_applyTask->busy())
        m_applyTask->finish();
    if (m_saver)
        m_saver->flush();
}

void frmMain::onCboPositionClick()
{
    // The chosen position is only shown; it is applied and stored with the next apply.
    if (isMinimized())
        return;
    refreshPreview();
}

bool frmMain::refreshPreview()
{
    // The page names the picture by its stored path: the lower-case key may name no file on a
    // file system that tells letter cases apart.
    const int row = m_WallList->selectedRow();
    const std::string reference = row >= 0 ? std::string(m_wallModel->entry(row).path) : std::string();
    const std::filesystem::path page = dataFile(appfiles::kPreviewPage);
    // When the page cannot be written (a read-only page, a folder that cannot be written), the
    // old page stays and is shown again; nothing is reported.
    const bool written = writePreviewPage(page, buildPreviewPage(reference, m_cboPosition->currentIndex()));
    m_previewH->navigate(page);
    return written;
}

void frmMain::Update(bool IconOn)
{
    m_tray->Update(IconOn);
}

void frmMain::ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, int lTimeOutMs)
{
    m_tray->ShowBalloonTip(sMessage, sTitle, eIcon, lTimeOutMs);
}

bool frmMain::balloons() const
{
    return m_tray->balloons();
}

bool frmMain::trayNotice() const
{
    return m_tray->trayNotice();
}

void frmMain::setTrayNotice(bool on)
{
    m_tray->setTrayNotice(on);
}

bool frmMain::closeAllowed() const
{
    return m_tray->closeAllowed();
}

void frmMain::setCloseAllowed(bool on)
{
    m_tray->setCloseAllowed(on);
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_tray->onWindowStateChanged();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        m_tray->onFirstShow();
    }
}

void frmMain::runLibraryManager()
{
    m_commands->runLibraryManager();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_sessionEnd->ending()) {
        if (!m_tray->closeAllowed()) {
            // The close box of the shown window hides it into the tray instead.
            event->ignore();
            m_tray->hideWindow();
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
    m_sessionEnd->end();
    close();
}

void frmMain::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The end does not wait for a desktop tool: the apply at work is called off (its tool is
    // stopped, and the desktop left as it was), or, if the desktop took the picture already, it
    // is recorded; then the settings asked for are saved.
    m_pendingApply.reset();
    if (m_applyTask) {
        m_applyTask->callOff();
        m_applyTask->finish();
    }
    showApplyBusy(false);
    if (m_saver)
        m_saver->flush();
    Update(false);
    m_commands->closeDialogs();
    emit unloaded();
}

std::filesystem::path frmMain::appFile(std::string_view relativeName) const
{
    return vistrel::appFile(m_services.appFolder, relativeName);
}

std::filesystem::path frmMain::dataFile(std::string_view name) const
{
    return vistrel::appFile(m_services.dataFolder, name);
}

void frmMain::writeSetting(std::string_view key, const QString& value)
{
    if (m_saver)
        m_saver->write(key, value.toStdString());
}

bool frmMain::sessionEnding() const
{
    return m_sessionEnd && m_sessionEnd->ending();
}

void frmMain::reportSaveFailure(const QString& reason)
{
    // Told once; the values stay in memory and are saved with the next change.
    if (sessionEnding() || m_unloaded)
        return;
    m_services.prompter->message(this, titleText(),
                                 QStringLiteral("The settings could not be saved:\r\n") + reason +
                                     QStringLiteral("\r\n\r\nThe changes are kept and saved again with the next one."),
                                 Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
}

} // namespace vistrel
