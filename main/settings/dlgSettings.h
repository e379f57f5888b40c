#pragma once

#include "common/SettingsDialogRules.h"
#include "main/core/SettingsActions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace vistrel {

class FileMutex;
class Prompter;

// "Vistrel Settings": automatic change and its interval, auto positioning, and the start at
// log-on. It reads its state afresh when it opens; "OK" writes it back and puts the automatic
// change in force, "Cancel" and the close box write nothing.
class dlgSettings : public QDialog
{
    Q_OBJECT

public:
    // `core` reads and saves the user's settings (what it reads includes what is not saved yet),
    // switches the automatic change and keeps the start at log-on entry; the dialog tells what
    // failed in boxes of its own.
    dlgSettings(SettingsActions& core, Prompter& prompter, QWidget* owner);
    ~dlgSettings() override;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void formLoad();
    void onChkAtChngClick();
    void onChkAutoPosClick();
    void applyEnabling(const SettingsDialogEnabling& enabling);
    SettingsDialogEnabling enabling() const;
    void onOKButtonClick();
    // Writes or removes the log-on entry as rStart says; a failure is told to the user, with its
    // reason, and rStart shows the truth the next time the dialog opens.
    void writeRunValue();

    SettingsActions& m_core;
    Prompter& m_prompter;
    // "OK" stops the change timer before it checks the interval; when it then stops for the
    // interval, a close without "OK" starts the timer again.
    bool m_restartTimerOnClose = false;

    QCheckBox* m_chkAtChng = nullptr;
    QComboBox* m_cboInterval = nullptr;
    QCheckBox* m_rStart = nullptr;
    // Shown with several monitors: each gets a picture of its own at each change.
    QCheckBox* m_chkEachMonitor = nullptr;
    QCheckBox* m_chkAutoPos = nullptr;
    QRadioButton* m_optCenter = nullptr;
    QRadioButton* m_optTile = nullptr;
    QRadioButton* m_optStretch = nullptr;
    QPushButton* m_OKButton = nullptr;
    QPushButton* m_CancelButton = nullptr;
};

} // namespace vistrel
