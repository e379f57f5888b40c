#pragma once

#include "CompanionRunner.h"
#include "main/settings/dlgSettings.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace vistrel {

class AboutDlg;
class BackgroundTask;
class WallpaperCore;
struct KelvoreServices;

// The commands of the main window's menus, its tray menu and its "Exit" button: the companion
// programs, the settings and About dialogs, the help file and the exit question. They act on the
// program's core; `owner` is the window their boxes and dialogs are shown over.
class MenuCommands : public QObject
{
    Q_OBJECT

public:
    // The items that start a tracked companion; each stays disabled while its companion runs.
    struct TrackedItems
    {
        QAction* mnulic = nullptr;
        QAction* mnuReadme = nullptr;
        QAction* mnuOstr = nullptr;
    };

    MenuCommands(QWidget& owner, WallpaperCore& core, KelvoreServices& services, TrackedItems items);

    // Options > "Search Over Internet": asks for a site and hands it to the disclaimer launcher.
    void searchOverInternet();
    // Help > "License": the disclaimer launcher's licence view, tracked.
    void viewLicence();
    // Help > "View ReadMe": the read-me viewer, tracked.
    void viewReadme();
    // "Library Manager": runs the library manager, waits for it and reloads the list.
    void runLibraryManager();
    // "Settings": the settings dialog, modal, over the owner.
    void showSettings();
    // Help > "Contents" (F1): the help file, looked for afresh each time.
    void showContents();
    // Help > "About".
    void showAbout();
    // "Exit": asks, then asks the core to end the program; the window's close check decides.
    void exitProgram();

    // Whether the licence view, the read-me viewer or a library manager started here still runs.
    bool companionsRunning() const;
    // Closes the About and settings dialogs when they are open.
    void closeDialogs();

private:
    std::filesystem::path appFile(std::string_view relativeName) const;

    QWidget& m_owner;
    WallpaperCore& m_core;
    KelvoreServices& m_services;
    TrackedItems m_items;
    CompanionRunner m_companions;
    QPointer<dlgSettings> m_settingsDialog;
    QPointer<AboutDlg> m_aboutDialog;
    // Asks the desktop for a help viewer without holding the window up.
    BackgroundTask* m_helpQuery = nullptr;
};

} // namespace vistrel
