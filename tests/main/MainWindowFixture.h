#pragma once

#include "common/LibraryFile.h"
#include "main/FaceWiring.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"
#include "main/tray/TrayController.h"
#include "main/window/frmMain.h"
#include "tests/core/CoreFixture.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/fakes/FakeTrayIcon.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::test {

// The main window with the two routines that other parts fill in replaced by counters, so a
// test can see whether the preview was rebuilt or a wallpaper applied.
class RecordingMain : public frmMain
{
public:
    using frmMain::frmMain;
    int previews = 0;
    int applies = 0;
    bool refreshPreview() override
    {
        ++previews;
        return true;
    }
    void applyWallpaper() override { ++applies; }
};

// The tray face the program put beside `window`.
inline TrayController& trayOf(frmMain& window)
{
    return *window.findChild<TrayController*>();
}

// A temporary application folder and the main program's services made of recording fakes.
class MainWindowFixture : public DataFolderFixture
{
public:
    MainWindowFixture() : MainWindowFixture(QStringLiteral("~~..::zorp::..~~")) {}
    explicit MainWindowFixture(const QString& argumentText)
    {
        services.appFolder = QFile::encodeName(folder.path()).toStdString();
        services.dataFolder = services.appFolder; // a portable folder keeps its files beside the programs
        services.argumentText = argumentText;
        services.helpFile = QStringLiteral("NotInstalled");
        auto prompterFake = std::make_unique<FakePrompter>();
        auto lockFake = std::make_unique<FakeInstanceLock>();
        auto launcherFake = std::make_unique<FakeProcessLauncher>();
        auto userFake = std::make_unique<FakeUserAccount>();
        prompter = prompterFake.get();
        launcher = launcherFake.get();
        user = userFake.get();
        services.prompter = std::move(prompterFake);
        services.instanceLock = std::move(lockFake);
        services.processLauncher = std::move(launcherFake);
        services.userAccount = std::move(userFake);
        services.specialFolders = std::make_unique<FakeSpecialFolders>();
        auto openerFake = std::make_unique<FakeUrlOpener>();
        auto handlersFake = std::make_unique<FakeMimeHandlers>();
        opener = openerFake.get();
        handlers = handlersFake.get();
        services.urlOpener = std::move(openerFake);
        services.mimeHandlers = std::move(handlersFake);
        auto keysFake = std::make_unique<FakeKeyStore>();
        auto desktopFake = std::make_unique<FakeDesktopBackend>();
        keys = keysFake.get();
        desktop = desktopFake.get();
        services.keyStore = std::move(keysFake);
        services.desktopBackend = std::move(desktopFake);
        auto trayFake = std::make_unique<FakeTrayIcon>();
        tray = trayFake.get();
        services.trayIcon = std::move(trayFake);
    }

    // A new session of the program over the services, as main() makes it, for the next window;
    // the sessions live as long as the fixture, so every window goes before its session.
    WallpaperCore& makeCore()
    {
        sessions.push_back(std::make_unique<WallpaperCore>(services));
        return *sessions.back();
    }

    // The tray face beside `window`, as the program puts it there.
    void withTray(frmMain& window) { connectTray(window, window.core(), services.trayIcon.get()); }

    std::unique_ptr<RecordingMain> startWindow()
    {
        auto window = std::make_unique<RecordingMain>(makeCore(), services);
        withTray(*window);
        window->start();
        // The start-up's background work (the desktop restored, the settings read back) is done.
        window->core().finishWork();
        return window;
    }

    KelvoreServices services;
    FakePrompter* prompter = nullptr;
    FakeProcessLauncher* launcher = nullptr;
    FakeUserAccount* user = nullptr;
    FakeUrlOpener* opener = nullptr;
    FakeMimeHandlers* handlers = nullptr;
    FakeKeyStore* keys = nullptr;
    FakeDesktopBackend* desktop = nullptr;
    FakeTrayIcon* tray = nullptr;
    std::vector<std::unique_ptr<WallpaperCore>> sessions;
};

// Lets every main window finish the apply at work and the settings writes asked for, which run in
// the background, so that a test can read the files they write.
inline void finishWindowWork()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<frmMain*>(widget)) {
            window->core().finishWork();
        }
    }
}

} // namespace vistrel::test
