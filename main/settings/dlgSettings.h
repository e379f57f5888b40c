#pragma once

#include "common/SettingsDialogRules.h"
#include "common/SettingsStore.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace vistrel {

class FileMutex;
class General;
class Prompter;

// The members of the main window that "OK" sets: the change timer, the interval field and the
// tray's two automatic-change items.
struct AutoChangeControls
{
    QPointer<QTimer> timerCycle;
    QPointer<QLineEdit> txtinterval;
    QPointer<QAction> tmnuEnable;
    QPointer<QAction> tmnuDisable;
};

// "Vistrel Settings": automatic change and its interval, auto positioning, and the start at
// log-on. It reads its state afresh when it opens; "OK" writes it back and puts it in force,
// "Cancel" and the close box write nothing.
class dlgSettings : public QDialog
{
    Q_OBJECT

public:
    // `appFolder` holds the programs that the start at log-on runs; `dataFolder` holds Settings.ini
    // (the same folder for a portable copy).
    dlgSettings(const std::filesystem::path& appFolder, const std::filesystem::path& dataFolder,
                const QString& userName, FileMutex* settingsMutex, General& registry, Prompter& prompter,
                AutoChangeControls mainWindow, QWidget* owner);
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
    void writeRunValue();

    std::filesystem::path m_appFolder;
    SettingsStore m_settings;
    General& m_registry;
    Prompter& m_prompter;
    AutoChangeControls m_main;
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
