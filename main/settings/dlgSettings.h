#pragma once

#include "common/SettingsDialogRules.h"
#include "common/SettingsStore.h"
#include "main/core/AutoChangeSwitch.h"

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace vistrel {

class FileMutex;
class General;
class Prompter;

// The user's settings as the main window keeps them: what it reads includes what it has not
// saved yet, and what it writes is saved in the background, a failure told by the window.
struct SettingsAccess
{
    std::function<std::string(std::string_view key, std::string_view defaultValue)> read;
    std::function<void(std::string_view key, const std::string& value)> write;
};

// "Vistrel Settings": automatic change and its interval, auto positioning, and the start at
// log-on. It reads its state afresh when it opens; "OK" writes it back and puts the automatic
// change in force, "Cancel" and the close box write nothing.
class dlgSettings : public QDialog
{
    Q_OBJECT

public:
    // `appFolder` holds the programs that the start at log-on runs; `settings` are the user's.
    dlgSettings(const std::filesystem::path& appFolder, SettingsAccess settings, General& registry, Prompter& prompter,
                AutoChangeSwitch& autoChange, QWidget* owner);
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
    SettingsAccess m_settings;
    General& m_registry;
    Prompter& m_prompter;
    AutoChangeSwitch& m_autoChange;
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
