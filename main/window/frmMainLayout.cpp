/*
 * Each control is recorded with its designed rectangle in twips through place() or placeCaption(),
 * and applyLayout() turns every record into pixels at m_layout's scale, moving controls below the
 * monitor row down while that row is shown. After each layout the preview's designed box is kept
 * in m_previewBox, and fitPreview() reshapes the preview inside it to the shape the core reports.
 * updateMonitorList() fills the monitor choice and shows or hides its row, then does a full
 * relayout when the client height changed, else only refits the preview. buildControls() creates
 * m_client, m_previewH and the monitor controls that these methods use.
 */
#include "frmMain.h"

#include "PreviewView.h"
#include "Twips.h"
#include "VisibilityControl.h"
#include "WallListView.h"
#include "common/PreviewPage.h"
#include "common/WallpaperPosition.h"
#include "main/core/PictureLibrary.h"
#include "main/core/WallpaperCore.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

// The main window's controls and menus, in their places as designed; frmMain.cpp connects them.

namespace vistrel {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption)
{
    // Each helper below gives the new object its designed name as its objectName.
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A caption wider than its place would run under the next control: a smaller size keeps it whole.
void fitCaption(QLabel* label, double scale)
{
    // The measuring starts again from the parent's font on every layout, so a caption shrunk at an
    // earlier scale grows back at a larger one.
    const QString caption = label->text();
    QFont font = label->parentWidget()->font();
    label->setFont(font);
    // Steps down half a point at a time until the text fits the label's width or the size reaches
    // the floor of 6 points times the scale. At scale 1.5 the floor is 9 points. An empty caption
    // keeps the parent's size.
    while (!caption.isEmpty() && font.pointSizeF() > 6 * scale &&
           QFontMetrics(font).horizontalAdvance(caption) > label->width()) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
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
    // The menu's own action, which stands for it in a menu bar or a parent menu, carries the same
    // name.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

TwipLayout frmMain::layoutForScreen() const
{
    // The menu bar does not scale with the layout; it grows with the user's text instead.
    const int menuBarHeight = QFontMetrics(QApplication::font()).height() + 10;
    // clientHeightTwips() counts the monitor row while it is shown, so a relayout after the row
    // appears or goes computes a new scale for the new height.
    return TwipLayout(fittingScale(QSize(twipsToPixels(kTwipsClientWidth), twipsToPixels(clientHeightTwips())),
                                   menuBarHeight, userTextScale()));
}

int frmMain::clientHeightTwips() const
{
    // The extra kTwipsMonitorRow twips count only while m_monitorRowShown is set.
    return kTwipsClientHeight + (m_monitorRowShown ? kTwipsMonitorRow : 0);
}

void frmMain::updateMonitorList()
{
    // Read before clear(): once the list is emptied, chosenMonitor() could no longer report the
    // earlier choice.
    const QString chosen = chosenMonitor();
    const QList<SessionMonitor> monitors = m_core.monitorWallpapers().monitors();
    m_cboMonitor->clear();
    m_cboMonitor->addItem(QStringLiteral("All monitors"));
    for (const SessionMonitor& monitor : monitors) {
        // The connector is stored as the item's data, and findData() and chosenMonitor() match on
        // it.
        m_cboMonitor->addItem(monitor.displayName(), monitor.connector);
    }
    // With one monitor left the row goes, and with it any choice but all monitors.
    const bool several = m_core.severalMonitors();
    // If the chosen monitor has gone, findData() gives -1, and std::max turns that into 0, "All
    // monitors". With one monitor the choice is always index 0.
    m_cboMonitor->setCurrentIndex(several ? std::max(0, m_cboMonitor->findData(chosen)) : 0);
    m_lblMonitor->setVisible(several);
    m_cboMonitor->setVisible(several);
    // One picture across all monitors is a position only where there are several.
    const QString span = QString::fromUtf8(positions::kSpan.data(), qsizetype(positions::kSpan.size()));
    const int spanIndex = m_cboPosition->findText(span);
    if (several && spanIndex < 0) {
        m_cboPosition->addItem(span);
    } else if (!several && spanIndex >= 0) {
        // If span was the selected position, stretch is selected before span is removed, so the
        // shown position changes to a defined one.
        if (m_cboPosition->currentIndex() == spanIndex) {
            m_cboPosition->setCurrentIndex(previewposition::kStretch);
        }
        m_cboPosition->removeItem(spanIndex);
    }
    // Showing or hiding the row changes the client's height, so everything is laid out again.
    // Otherwise only the monitors or the position may have changed, and refitting the preview is
    // enough.
    if (several != m_monitorRowShown) {
        m_monitorRowShown = several;
        relayout();
    } else {
        fitPreview();
    }
}

void frmMain::place(QWidget* control, const QRect& twips)
{
    // Only recorded here: nothing moves until applyLayout(). Children of the frame use rectangles
    // relative to the frame.
    m_places.push_back({control, twips, false});
}

void frmMain::placeCaption(QLabel* label, const QRect& twips)
{
    m_places.push_back({label, twips, true});
}

void frmMain::applyLayout()
{
    // A fixed size, so the client cannot be resized away from the design at this scale.
    m_client->setFixedSize(m_layout.pixels(kTwipsClientWidth), m_layout.pixels(clientHeightTwips()));
    // The places are measured for a small dialog font; the font grows with the layout, so a larger
    // text does not cut the captions.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(m_layout.fontPoints());
    m_client->setFont(dialogFont);
    // With several monitors their row stands above the line, and what is below moves down.
    const int shift = m_monitorRowShown ? kTwipsMonitorRow : 0;
    for (const Place& place : m_places) {
        const bool inRow = place.control == m_lblMonitor || place.control == m_cboMonitor;
        // The monitor row's own two controls are never shifted. Any other control whose designed
        // top lies below kTwipsMonitorRowTop moves down by the row's height.
        const int top = !inRow && place.twips.y() > kTwipsMonitorRowTop ? place.twips.y() + shift : place.twips.y();
        place.control->setGeometry(m_layout.rect(place.twips.x(), top, place.twips.width(), place.twips.height()));
        if (place.fitCaption) {
            // Runs after setGeometry(), because fitCaption() measures the text against the label's
            // new width.
            fitCaption(static_cast<QLabel*>(place.control), m_layout.scale());
        }
    }
    // The box is taken from the design's geometry that was just set, before fitPreview() shrinks
    // it. Each fit therefore starts from the full box, and repeated fits do not shrink the preview
    // further.
    m_previewBox = m_previewH->geometry();
    fitPreview();
}

QString frmMain::chosenMonitor() const
{
    // By its connector; "All monitors" (the first) names none.
    return m_cboMonitor->currentIndex() > 0 ? m_cboMonitor->currentData().toString() : QString();
}

void frmMain::fitPreview()
{
    // The box stays empty until the first applyLayout().
    if (m_previewBox.isEmpty()) {
        return;
    }
    const QSize shape = m_core.shownShape(m_cboPosition->currentText(), chosenMonitor());
    // The largest box of that shape within the design's, centred in it.
    QRect fitted = m_previewBox;
    // An empty shape keeps the design's box. For example, a 400×300 box and a 1920×1080 shape give
    // 400×225, centred with about 37 pixels above and below.
    if (!shape.isEmpty()) {
        fitted.setSize(shape.scaled(m_previewBox.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(m_previewBox.center());
    }
    // The geometry is set only when it differs, so an unchanged fit does not resize the view
    // again.
    if (m_previewH->geometry() != fitted) {
        m_previewH->setGeometry(fitted);
    }
}

void frmMain::relayout()
{
    // The steps run in this order: the new scale, the controls moved, the visibility control given
    // the same layout, then the window fixed to its new size hint and kept on the screen, since it
    // may have grown.
    m_layout = layoutForScreen();
    applyLayout();
    m_visibility->setLayout(m_layout);
    setFixedSize(sizeHint());
    keepInScreen(this);
}

void frmMain::buildControls()
{
    auto* client = new QWidget(this);
    m_client = client;
    client->setObjectName(QStringLiteral("client"));
    // Every control below is a child of this client widget, and applyLayout() sizes it.
    setCentralWidget(client);

    auto* HLineTop = new QFrame(client);
    HLineTop->setObjectName(QStringLiteral("HLineTop"));
    HLineTop->setFrameShape(QFrame::HLine);
    HLineTop->setFrameShadow(QFrame::Sunken);
    // Rectangles are {x, y, width, height} in twips of the design.
    place(HLineTop, {0, 0, 7515, 10});

    QLabel* Label2 = makeLabel(client, "Label2", QStringLiteral("Wallpaper List..."));
    placeCaption(Label2, {345, 165, 1365, 240});

    m_WallList = new WallListView(client);
    m_WallList->setObjectName(QStringLiteral("WallList"));
    // The list shows the core's library model directly.
    m_WallList->setModel(&m_core.library());
    place(m_WallList, {315, 375, 2310, 3960});
    // The captions name the controls below them for assistive technology.
    Label2->setBuddy(m_WallList);
    m_WallList->setAccessibleName(QStringLiteral("Wallpaper List"));

    placeCaption(makeLabel(client, "Label1", QStringLiteral("Preview...")), {3090, 165, 855, 255});

    // A coloured panel behind the preview; created before the preview so it stays beneath it.
    m_pback = makeLabel(client, "pback", QString());
    place(m_pback, {2880, 360, 4455, 3250});
    m_pback->setAutoFillBackground(true);

    m_previewH = new PreviewView(client);
    m_previewH->setObjectName(QStringLiteral("previewH"));
    place(m_previewH, {3105, 490, 4005, 3000});
    m_previewH->setAccessibleName(QStringLiteral("Preview"));
    m_previewH->setAccessibleDescription(QStringLiteral("No picture"));

    m_Preview = makeLabel(client, "Preview", QString());
    // This label's box is 85 twips higher than the preview's. fitPreview() reshapes only previewH,
    // never this label.
    place(m_Preview, {3105, 405, 4005, 3000});
    m_Preview->setToolTip(QStringLiteral("Right Click to set Wallpaper"));
    m_Preview->setVisible(false);

    auto* Frame1 = new QGroupBox(QStringLiteral("Sequence"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, {3102, 3735, 2535, 615});
    // The option buttons' places are given on the window; inside the frame they are relative to it.
    m_optOrdered = new QRadioButton(QStringLiteral("Ord&ered"), Frame1);
    m_optOrdered->setObjectName(QStringLiteral("optOrdered"));
    // For example, the Ordered button lands 120 twips from the frame's left edge and 240 from its
    // top.
    place(m_optOrdered, {3222 - 3102, 3975 - 3735, 1095, 255});
    m_optRandom = new QRadioButton(QStringLiteral("&Random"), Frame1);
    m_optRandom->setObjectName(QStringLiteral("optRandom"));
    place(m_optRandom, {4422 - 3102, 3975 - 3735, 1095, 255});

    QLabel* Label3 = makeLabel(client, "Label3", QStringLiteral("Position:"));
    placeCaption(Label3, {5805, 3735, 1335, 255});
    m_cboPosition = new QComboBox(client);
    m_cboPosition->setObjectName(QStringLiteral("cboPosition"));
    place(m_cboPosition, {5802, 3975, 1215, 315});
    Label3->setBuddy(m_cboPosition);

    m_lblMonitor = makeLabel(client, "lblMonitor", QStringLiteral("&Monitor:"));
    placeCaption(m_lblMonitor, {3105, kTwipsMonitorRowTop + 45, 855, 255});
    m_cboMonitor = new QComboBox(client);
    m_cboMonitor->setObjectName(QStringLiteral("cboMonitor"));
    place(m_cboMonitor, {3975, kTwipsMonitorRowTop, 3042, 315});
    m_lblMonitor->setBuddy(m_cboMonitor);
    m_cboMonitor->setAccessibleName(QStringLiteral("Monitor"));
    // The row stays hidden until updateMonitorList() finds several monitors.
    m_lblMonitor->setVisible(false);
    m_cboMonitor->setVisible(false);

    auto* Line1 = new QFrame(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    place(Line1, {30, 4465, 7360, 135});

    m_btnExit = makeButton(client, "btnExit", QStringLiteral("E&xit"), QStringLiteral("Exit Vistrel"));
    place(m_btnExit, {240, 4665, 1065, 345});
    QLabel* Label4 = makeLabel(client, "Label4", QStringLiteral("Visibility (2000/XP Only):"));
    placeCaption(Label4, {1800, 4705, 1815, 255});
    // The caption's note about old systems means nothing read aloud: it is heard as what it names.
    Label4->setAccessibleName(QStringLiteral("Visibility"));

    m_lblVS = makeLabel(client, "lblVS", QString());
    // The grey track, 75 twips high, and the 240-twip thumb imgVS both start at kTwipsVsTrackLeft.
    place(m_lblVS, {kTwipsVsTrackLeft, 4800, 1140, 75});
    m_lblVS->setAutoFillBackground(true);
    QPalette track = m_lblVS->palette();
    track.setColor(QPalette::Window, QColor(128, 128, 128));
    m_lblVS->setPalette(track);
    m_imgVS = makeLabel(client, "imgVS", QString());
    place(m_imgVS, {kTwipsVsTrackLeft, 4725, 240, 240});
    m_imgVS->setCursor(Qt::PointingHandCursor);
    Label4->setBuddy(m_imgVS);

    // The two fields hold values for the program, not for typing; their places reach past the
    // bottom of the window, where nothing could see them anyway.
    m_txtTrans = new QLineEdit(client);
    m_txtTrans->setObjectName(QStringLiteral("txtTrans"));
    place(m_txtTrans, {4320, 4920, 495, 285});
    m_txtTrans->setReadOnly(true);
    m_txtTrans->setVisible(false);
    m_txtinterval = new QLineEdit(QStringLiteral("0"), client);
    m_txtinterval->setObjectName(QStringLiteral("txtinterval"));
    place(m_txtinterval, {2040, 4965, 465, 285});
    m_txtinterval->setReadOnly(true);
    m_txtinterval->setVisible(false);

    m_btnHide = makeButton(client, "btnHide", QStringLiteral("Hi&de"), QStringLiteral("Minimize to System Tray"));
    place(m_btnHide, {4920, 4665, 1065, 345});
    m_btnApply = makeButton(client, "btnApply", QStringLiteral("&Apply"), QStringLiteral("Apply Wallpaper"));
    place(m_btnApply, {6117, 4665, 1065, 345});
    // The layout is applied once every control is recorded. Later changes go through relayout().
    applyLayout();
}

void frmMain::buildMenus()
{
    QMenu* mnuFile = makeMenu(this, "mnuFile", QStringLiteral("&File"));
    m_mnuSWall = makeAction(mnuFile, "mnuSWall", QStringLiteral("&Set as Wallpaper"));
    mnuFile->addSeparator();
    m_mnuExit = makeAction(mnuFile, "mnuExit", QStringLiteral("E&xit"));

    QMenu* mnuOptions = makeMenu(this, "mnuOptions", QStringLiteral("&Options"));
    m_mnuSInet = makeAction(mnuOptions, "mnuSInet", QStringLiteral("&Search Over Internet"));
    mnuOptions->addSeparator();
    m_mnuOstr = makeAction(mnuOptions, "mnuOstr", QStringLiteral("&Library Manager"));
    m_mnuSettings = makeAction(mnuOptions, "mnuSettings", QStringLiteral("S&ettings"));

    QMenu* mnuHelp = makeMenu(this, "mnuHelp", QStringLiteral("&Help"));
    m_mnuCont = makeAction(mnuHelp, "mnuCont", QStringLiteral("&Contents"));
    m_mnuCont->setShortcut(QKeySequence(Qt::Key_F1));
    QAction* licenceSeparator = mnuHelp->addSeparator();
    // The licence separator and its entry are created hidden.
    licenceSeparator->setVisible(false);
    m_mnulic = makeAction(mnuHelp, "mnulic", QStringLiteral("L&icense"));
    m_mnulic->setVisible(false);
    m_mnuReadme = makeAction(mnuHelp, "mnuReadme", QStringLiteral("View &ReadMe"));
    mnuHelp->addSeparator();
    m_mnuAbout = makeAction(mnuHelp, "mnuAbout", QStringLiteral("&About"));

    menuBar()->addMenu(mnuFile);
    menuBar()->addMenu(mnuOptions);
    menuBar()->addMenu(mnuHelp);

    // The tray menu never shows in the menu bar; it only pops up at the tray icon.
    m_mnuTray = makeMenu(this, "mnuTray", QStringLiteral("tray"));
    m_TmnuOpen = makeAction(m_mnuTray, "TmnuOpen", QStringLiteral("&Open Main Window"));
    QFont bold = m_TmnuOpen->font();
    bold.setBold(true);
    m_TmnuOpen->setFont(bold);
    // The default action is also given a bold font here explicitly.
    m_mnuTray->setDefaultAction(m_TmnuOpen);
    m_mnuTray->addSeparator();
    // Auto Change is a submenu of the tray menu and has no place in the menu bar.
    QMenu* tmnuAtCh = makeMenu(m_mnuTray, "tmnuAtCh", QStringLiteral("&Auto Change"));
    m_tmnuEnable = makeAction(tmnuAtCh, "tmnuEnable", QStringLiteral("&Enable"));
    m_tmnuDisable = makeAction(tmnuAtCh, "tmnuDisable", QStringLiteral("&Disable"));
    m_mnuTray->addMenu(tmnuAtCh);
    m_mnuTray->addSeparator();
    m_TmnuOstr = makeAction(m_mnuTray, "TmnuOstr", QStringLiteral("&Library Manager"));
    m_TmnuSettings = makeAction(m_mnuTray, "TmnuSettings", QStringLiteral("&Settings"));
    m_mnuTray->addSeparator();
    m_TmnuExt = makeAction(m_mnuTray, "TmnuExt", QStringLiteral("E&xit"));
}

} // namespace vistrel
