#pragma once

#include "common/SettingsDialogRules.h"
#include "main/core/SettingsActions.h"

#include <QDialog>

#include <filesystem>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace vistrel {

class FileMutex;
class General;
class Prompter;

// "Vistrel Settings": automatic change and its interval, auto positioning, and the start at
// log-on. It reads its state afresh when it opens; "OK" writes it back and puts the automatic
// change in force, "Cancel" and the close box write nothing.
class dlgSettings : public QDialog
{
    Q_OBJECT

public:
    // `appFolder` holds the programs that the start at log-on runs; `core` reads and saves the
    // user's settings (what it reads includes what is not saved yet) and switches the automatic
    // change; the log-on entry is written through `registry`.
    dlgSettings(const std::filesystem::path& appFolder, SettingsActions& core, General& registry, Prompter& prompter,
                QWidget* owner);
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

    std::filesystem::path m_appFolder;
    SettingsActions& m_core;
    General& m_registry;
    Prompter& m_prompter;
    // "OK" stops the change timer before it checks the interval; when it then stops for the
    // interval, a close without "OK" starts the timer again.
    bool m_restartTimerOnClose = false;

    QCheckBox* m_chkAtChng = nullptr;
    QComboBox* m_cboInterval = nullptr;
    QCheckBox* m_rStart = nullptr;
    QCheckBox* m_chkAutoPos = nullptr;
    QRadioButton* m_optCenter = nullptr;
    QRadioButton* m_optTile = nullptr;
    QRadioButton* m_optStretch = nullptr;
    QPushButton* m_OKButton = nullptr;
    QPushButton* m_CancelButton = nullptr;
};

} // namespace vistrel
