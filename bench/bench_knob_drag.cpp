// One step of a drag of the visibility knob: the mouse moves one pixel, the percentage follows,
// the window's opacity is set and `Visibility` is written (the whole Settings.ini replaced
// atomically) in a settings file that holds 100 users. Each iteration is one step; the counters
// give the median, 90th percentile and slowest of the 100 steps. The window is shown on a private
// Xvfb through Qt's X11 plug-in, so that the opacity really goes to the X server; without Xvfb it
// runs offscreen, where Qt keeps no opacity.
#include "common/LibraryFile.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"
#include "main/window/VisibilityControl.h"
#include "main/window/frmMain.h"
#include "platform/LinuxPlatform.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/fakes/FakeTrayIcon.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kUsers = 100;
constexpr int kSteps = 100;

// A settings file of 100 users with every key the main program keeps; the window's user in the middle.
QByteArray hundredUsers()
{
    QByteArray text;
    for (int i = 0; i < kUsers; ++i) {
        const QByteArray name = i == kUsers / 2 ? QByteArray("tester") : "user" + QByteArray::number(i);
        text += "[" + name + "]\r\nSequence=Random\r\nwPosition=Stretch\r\ncurrentWallpaper=/home/" + name +
                "/Pictures/Holidays 12/IMG_104711.JPG\r\nautoChange=TRUE\r\nChangeInterval=15\r\n"
                "Visibility=75\r\nshowInfo=NO\r\nstartup=TRUE\r\n";
    }
    return text;
}

void send(QLabel* knob, QEvent::Type type, int x)
{
    const QPointF local(x, 8);
    QMouseEvent event(type, local, knob->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(knob, &event);
}

void BM_KnobDragStep(benchmark::State& state)
{
    QTemporaryDir folder;
    std::vector<vistrel::LibraryEntry> entries{{"a.jpg", "/pics/a.jpg"}};
    vistrel::writeLibraryFile(folder.filePath(QStringLiteral("Library.ostr")).toStdString(), entries);
    QFile settings(folder.filePath(QStringLiteral("Settings.ini")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(hundredUsers()) < 0) {
        state.SkipWithError("cannot write Settings.ini");
        return;
    }
    settings.close();

    vistrel::KelvoreServices services;
    services.appFolder = QFile::encodeName(folder.path()).toStdString();
    services.dataFolder = services.appFolder;
    services.argumentText = QStringLiteral("~~..::zorp::..~~");
    services.helpFile = QStringLiteral("NotInstalled");
    services.prompter = std::make_unique<vistrel::test::FakePrompter>();
    services.instanceLock = std::make_unique<vistrel::test::FakeInstanceLock>();
    services.processLauncher = std::make_unique<vistrel::test::FakeProcessLauncher>();
    services.userAccount = std::make_unique<vistrel::test::FakeUserAccount>();
    services.specialFolders = std::make_unique<vistrel::test::FakeSpecialFolders>();
    services.urlOpener = std::make_unique<vistrel::test::FakeUrlOpener>();
    services.settingsMutex = vistrel::makeFileMutex(settings.fileName().toStdString());
    services.trayIcon = std::make_unique<vistrel::test::FakeTrayIcon>();
    services.keyStore = std::make_unique<vistrel::test::FakeKeyStore>();
    services.desktopBackend = std::make_unique<vistrel::test::FakeDesktopBackend>();
    vistrel::WallpaperCore session(services);
    vistrel::frmMain window(session, services);
    window.start();
    QCoreApplication::processEvents();
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX) {
        window.showNormal();
        if (!QTest::qWaitForWindowExposed(&window, 10000)) {
            state.SkipWithError("the window was not shown");
            return;
        }
    }

    auto* knob = window.findChild<QLabel*>(QStringLiteral("imgVS"));
    auto* txtTrans = window.findChild<QLineEdit*>(QStringLiteral("txtTrans"));
    const int pressAt = knob->x() + 8;
    send(knob, QEvent::MouseButtonPress, 8);
    std::vector<double> steps;
    int offset = 0;
    int direction = 1;
    for (auto _ : state) {
        // Back and forth over 30 pixels around 75 %, so every step changes the percentage.
        if (offset == 15 || offset == -15) {
            direction = -direction;
        }
        offset += direction;
        const auto start = std::chrono::steady_clock::now();
        send(knob, QEvent::MouseMove, pressAt + offset - knob->x());
        const auto end = std::chrono::steady_clock::now();
        steps.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The opacity followed the percentage to the last step (before the release limits it).
    const int lastPercent = txtTrans->text().toInt();
    send(knob, QEvent::MouseButtonRelease, 8);
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        state.counters["median_ms"] = steps[steps.size() / 2];
        state.counters["p90_ms"] = steps[steps.size() * 9 / 10];
        state.counters["max_ms"] = steps.back();
    }
    state.counters["last_pct"] = lastPercent;
    state.counters["opacity_pct"] = qRound(window.windowOpacity() * 100);
    state.counters["on_x11"] = onX ? 1 : 0;
    state.counters["users"] = kUsers;
    state.counters["settings_bytes"] = double(QFile(settings.fileName()).size());
}

BENCHMARK(BM_KnobDragStep)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<XvfbServer> server;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        server = std::make_unique<XvfbServer>(QStringLiteral("1280x1024x24"));
        if (!server->display().isEmpty()) {
            qputenv("DISPLAY", server->display().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
