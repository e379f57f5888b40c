/*
 * Builds the settings dialog's controls, fills them from the core's dialog settings, and keeps the
 * interval list, the auto positioning box and the position options enabled or disabled through
 * rule functions whenever either check box changes. The constructor builds the controls before
 * loading them, because loading depends on the connected handlers to set the enabling. "OK"
 * collects the controls into a choice, turns it into a plan that the core applies and saves, then
 * writes the log-on entry. `m_restartTimerOnClose` links "OK" with `reject`: when "OK" pauses a
 * running timer but stops to ask for an interval, a later Cancel or close starts the timer again.
 */
#include "dlgSettings.h"

#include "common/Product.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"
#include "platform/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vistrel {

namespace {

// The text colour given to labels, check boxes and option buttons while they are enabled.
const QColor kMaroon(128, 0, 0);

// Returns the widget it was given, so the call can wrap a widget's construction inside other
// calls.
template <typename Widget> Widget* maroon(Widget* widget)
{
    QPalette palette = widget->palette();
    // Only the enabled look is maroon: a disabled control keeps the style's greyed text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, kMaroon);
        palette.setColor(group, QPalette::ButtonText, kMaroon);
    }
    widget->setPalette(palette);
    return widget;
}

// Sets the object name, and the tooltip only when one is given; returns the widget so calls can
// nest.
template <typename Widget> Widget* named(Widget* widget, const char* name, const QString& tip = QString())
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) {
        widget->setToolTip(tip);
    }
    return widget;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    return named(new QGroupBox(caption, parent), name, tip);
}

// Qt's partial state maps to Indeterminate; Unchecked, and any value outside the three cases, maps
// to Unchecked.
CheckState stateOf(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return CheckState::Checked;
    case Qt::PartiallyChecked:
        return CheckState::Indeterminate;
    case Qt::Unchecked:
        break;
    }
    return CheckState::Unchecked;
}

} // namespace

// The order matters: `formLoad` fills controls that `buildControls` created and relies on its
// stateChanged connections.
dlgSettings::dlgSettings(SettingsActions& core, Prompter& prompter, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_core(core), m_prompter(prompter)
{
    setObjectName(QStringLiteral("dlgSettings"));
    setWindowTitle(fromStd(product::kTitle) + QStringLiteral(" Settings"));
    setModal(true);
    buildControls();
    formLoad();
}

dlgSettings::~dlgSettings() = default;

// The left column holds the auto change and startup frames, and the positioning frame sits to its
// right; both columns go inside a scroll area sized to the screen, with the buttons below it.
void dlgSettings::buildControls()
{
    auto* Frame1 =
        frame(this, "Frame1", QStringLiteral("Auto Change"), QStringLiteral("Change Wallpaper Automatically"));
    m_chkAtChng = named(maroon(new QCheckBox(QStringLiteral("&Auto Change"), Frame1)), "chkAtChng",
                        QStringLiteral("Check to automatically change the wallpaper"));
    m_cboInterval =
        named(new QComboBox(Frame1), "cboInterval", QStringLiteral("Select the time interval for changing wallpaper"));
    // Not editable, so the interval can only be one of the listed minute counts.
    m_cboInterval->setEditable(false);
    auto* intervalRow = new QHBoxLayout;
    auto* intervalLabel = maroon(named(new QLabel(QStringLiteral("Interval :"), Frame1), "Label1"));
    intervalLabel->setBuddy(m_cboInterval);
    intervalRow->addWidget(intervalLabel);
    intervalRow->addWidget(m_cboInterval);
    intervalRow->addWidget(maroon(named(new QLabel(QStringLiteral("Minuits"), Frame1), "Label2")));
    intervalRow->addStretch();
    m_chkEachMonitor = named(maroon(new QCheckBox(QStringLiteral("Each &monitor its own picture"), Frame1)),
                             "chkEachMonitor", QStringLiteral("Check to give each monitor a picture of its own"));
    auto* autoChangeLayout = new QVBoxLayout(Frame1);
    autoChangeLayout->addWidget(m_chkAtChng);
    autoChangeLayout->addLayout(intervalRow);
    autoChangeLayout->addWidget(m_chkEachMonitor);

    auto* Frame2 = frame(this, "Frame2", QStringLiteral("Startup Options"), QStringLiteral("Run Minimized at startup"));
    m_rStart = named(maroon(new QCheckBox(QStringLiteral("&Run at Startup"), Frame2)), "rStart",
                     QStringLiteral("Check to run minimized at startup"));
    auto* startLayout = new QVBoxLayout(Frame2);
    startLayout->addWidget(m_rStart);

    auto* Frame3 = frame(this, "Frame3", QStringLiteral("Auto Positioning"), QStringLiteral("Auto Positioning"));
    m_chkAutoPos = named(maroon(new QCheckBox(QStringLiteral("&Enable Auto Positioning when Minimized"), Frame3)),
                         "chkAutoPos", QStringLiteral("Check to enable Auto Positioning"));
    // The three options share Frame3 as their parent, so Qt makes them mutually exclusive.
    m_optCenter =
        named(maroon(new QRadioButton(QStringLiteral("Use &Center Position by Default"), Frame3)), "optCenter");
    m_optTile = named(maroon(new QRadioButton(QStringLiteral("Use &Tile Position by Default"), Frame3)), "optTile");
    m_optStretch =
        named(maroon(new QRadioButton(QStringLiteral("Use &Stretch Position by Default"), Frame3)), "optStretch");
    auto* positionLayout = new QVBoxLayout(Frame3);
    positionLayout->addWidget(m_chkAutoPos);
    positionLayout->addWidget(
        maroon(named(new QLabel(QStringLiteral("For unproportional dimensions of wallpapers:"), Frame3), "Label3")));
    positionLayout->addWidget(m_optCenter);
    positionLayout->addWidget(m_optTile);
    positionLayout->addWidget(m_optStretch);

    m_OKButton =
        named(new QPushButton(QStringLiteral("&OK"), this), "OKButton", QStringLiteral("Click to Apply Changes"));
    m_CancelButton =
        named(new QPushButton(QStringLiteral("Ca&ncel"), this), "CancelButton", QStringLiteral("Click to Cancel"));
    // Enter presses OK.
    m_OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKButton);
    buttons->addWidget(m_CancelButton);

    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Frame2);
    left->addStretch();
    // Created without a parent; the scroll area takes ownership of it at `setWidget`.
    auto* contents = new QWidget;
    auto* columns = new QHBoxLayout(contents);
    columns->setContentsMargins(QMargins());
    columns->addLayout(left);
    columns->addWidget(Frame3);
    // The fields scroll only where the screen has no room for them all (large text on a small
    // screen); the buttons stay in view. The area itself is no stop of the Tab order: it brings
    // the field with the focus into view.
    auto* fields = new QScrollArea(this);
    fields->setObjectName(QStringLiteral("fields"));
    fields->setFrameShape(QFrame::NoFrame);
    fields->setFocusPolicy(Qt::NoFocus);
    fields->setWidgetResizable(true);
    fields->setWidget(contents);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields);
    layout->addLayout(buttons);
    const QMargins margins = layout->contentsMargins();
    // The space left for the fields is the screen's room minus the layout margins, one spacing and
    // the button row. For example, room 800x600 with margins of 11, spacing 6 and buttons 30 high
    // gives 778x542.
    const QSize room =
        roomOnScreen(this) - QSize(margins.left() + margins.right(),
                                   margins.top() + margins.bottom() + layout->spacing() + buttons->sizeHint().height());
    // With contents of 500x700, room of 778x542 and a 16-pixel scroll bar, the width fits, the
    // height is clipped to 542 and the width grows to 516 to make space for the vertical bar.
    QSize shown = contents->sizeHint();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fields);
    // Too wide: the width is clipped and the height grows by one scroll bar to hold the horizontal
    // bar.
    if (shown.width() > room.width()) {
        shown = QSize(room.width(), shown.height() + scrollBar);
    }
    // Too tall: the height is clipped and the width grows by one scroll bar, but never past the
    // room.
    if (shown.height() > room.height()) {
        shown = QSize(std::min(room.width(), shown.width() + scrollBar), room.height());
    }
    fields->setFixedSize(shown);
    // A fixed dialog: its size follows its contents and the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // stateChanged also fires when the state is set in code, which `formLoad` uses to run the
    // enabling rules.
    connect(m_chkAtChng, &QCheckBox::stateChanged, this, &dlgSettings::onChkAtChngClick);
    connect(m_chkAutoPos, &QCheckBox::stateChanged, this, &dlgSettings::onChkAutoPosClick);
    connect(m_OKButton, &QPushButton::clicked, this, &dlgSettings::onOKButtonClick);
    // Cancel goes through the overridden `reject`, so the timer can be restarted.
    connect(m_CancelButton, &QPushButton::clicked, this, &dlgSettings::reject);
}

void dlgSettings::formLoad()
{
    // Item index 0 is 1 minute, so each index is one less than its number of minutes.
    for (int minutes = 1; minutes <= kIntervalItems; ++minutes) {
        m_cboInterval->addItem(QString::number(minutes));
    }

    const SettingsDialogLoad load = m_core.dialogSettings();
    // An index of -1 leaves no item selected, which "OK" reads as an empty interval.
    m_cboInterval->setCurrentIndex(load.intervalItem);

    // Both boxes start indeterminate, so setting them always counts as a change and runs their
    // rules: auto positioning first, then automatic change, which has the last word.
    for (QCheckBox* box : {m_chkAutoPos, m_chkAtChng}) {
        box->setTristate(true);
        // Blocked, so the move to the indeterminate state does not run the handlers with that
        // state.
        const QSignalBlocker quiet(box);
        box->setCheckState(Qt::PartiallyChecked);
    }
    m_chkAutoPos->setCheckState(load.autoPosition ? Qt::Checked : Qt::Unchecked);
    m_chkAtChng->setCheckState(load.autoChange ? Qt::Checked : Qt::Unchecked);
    // From here on a click only checks or clears them.
    m_chkAutoPos->setTristate(false);
    m_chkAtChng->setTristate(false);

    // A position that matches none of the three leaves every option cleared, and "OK" then leaves
    // the choice's position unset.
    m_optCenter->setChecked(load.position == "Center");
    m_optTile->setChecked(load.position == "Tile");
    m_optStretch->setChecked(load.position == "Stretch");

    m_rStart->setChecked(m_core.startsAtLogOn());
    // Hidden with one monitor; "OK" checks `isHidden` to decide whether to write the choice.
    m_chkEachMonitor->setVisible(m_core.severalMonitors());
    m_chkEachMonitor->setChecked(m_core.eachMonitorChanges());
}

void dlgSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed over its owner, the dialog still lies within the screen's free area.
    keepInScreen(this);
    activateWindow();
    raise();
}

// The center option stands for all three positions, since `applyEnabling` always sets them
// together.
SettingsDialogEnabling dlgSettings::enabling() const
{
    return {m_cboInterval->isEnabled(), m_chkAutoPos->isEnabled(), m_optCenter->isEnabled()};
}

void dlgSettings::applyEnabling(const SettingsDialogEnabling& enabling)
{
    m_cboInterval->setEnabled(enabling.interval);
    m_chkAutoPos->setEnabled(enabling.autoPosition);
    for (QRadioButton* option : {m_optCenter, m_optTile, m_optStretch}) {
        option->setEnabled(enabling.positions);
    }
}

void dlgSettings::onChkAtChngClick()
{
    // The rule gets the current enabling and the box states and returns the new enabling; the auto
    // change rule also sees the auto positioning state.
    applyEnabling(afterAutoChangeClick(enabling(), stateOf(m_chkAtChng), stateOf(m_chkAutoPos)));
}

void dlgSettings::onChkAutoPosClick()
{
    applyEnabling(afterAutoPositionClick(enabling(), stateOf(m_chkAutoPos)));
}

void dlgSettings::onOKButtonClick()
{
    // Read before the pause, since afterwards the timer would always read as stopped.
    const bool timerWasRunning = m_core.autoChangeRunning();
    m_core.pauseAutoChange();

    SettingsDialogChoice choice;
    choice.autoChange = m_chkAtChng->checkState() == Qt::Checked;
    // No selection gives empty text, which the plan can treat as a missing interval.
    choice.intervalText = m_cboInterval->currentIndex() >= 0 ? m_cboInterval->currentText().toStdString() : "";
    choice.autoPosition = m_chkAutoPos->checkState() == Qt::Checked;
    if (m_optCenter->isChecked()) {
        choice.position = "Center";
    } else if (m_optTile->isChecked()) {
        choice.position = "Tile";
    } else if (m_optStretch->isChecked()) {
        choice.position = "Stretch";
    }
    const SettingsOkPlan plan = settingsOkPlan(choice);

    if (plan.askForInterval) {
        // Combined with OR so that a second failed "OK" keeps the flag: by then the timer is
        // already paused, so `timerWasRunning` reads false.
        m_restartTimerOnClose = m_restartTimerOnClose || timerWasRunning;
        m_prompter.message(this, fromStd(product::kTitle) + QLatin1Char(' '),
                           QStringLiteral("Please select a time interval."), Prompter::Icon::None,
                           Prompter::Buttons::Ok);
        m_cboInterval->setFocus();
        return;
    }
    // After this point the plan decides the timer, so a later close must not restart it.
    m_restartTimerOnClose = false;

    // Turns automatic change on or off with the interval the plan settled on.
    m_core.putAutoChangeInForce(plan.autoChangeOn, plan.intervalInForce);
    // Saved in the background; a save that fails is told by the main window, once.
    m_core.saveDialogSettings(plan);
    // A choice the dialog did not offer (one monitor) stays as it was.
    if (!m_chkEachMonitor->isHidden()) {
        m_core.setEachMonitorChanges(m_chkEachMonitor->isChecked());
    }

    // The log-on entry is written last; if it fails, the user is told, but the dialog still closes
    // as accepted.
    writeRunValue();
    accept();
}

void dlgSettings::writeRunValue()
{
    const bool run = m_rStart->isChecked();
    const QString reason = m_core.setStartAtLogOn(run);
    // An empty reason means the entry was written or removed.
    if (reason.isEmpty()) {
        return;
    }
    m_prompter.message(this, fromStd(product::kTitle),
                       (run ? QStringLiteral("The program could not be set to run at startup:\r\n")
                            : QStringLiteral("The program could not be kept from running at startup:\r\n")) +
                           reason,
                       Prompter::Icon::Exclamation, Prompter::Buttons::Ok);
}

void dlgSettings::reject()
{
    // Only when "OK" paused a running timer and then stopped to ask for an interval.
    if (m_restartTimerOnClose) {
        m_core.resumeAutoChange();
    }
    // Cleared so that a later close of this dialog does not resume the timer again.
    m_restartTimerOnClose = false;
    QDialog::reject();
}

} // namespace vistrel
