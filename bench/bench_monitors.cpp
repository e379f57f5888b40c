// A 4000x3000 JPEG stretched on one of two monitors, against the same picture stretched on the one
// monitor of a screen of the same size, and the desktop laid out again when a monitor comes back;
// through Kelvore's core on a private 1920x1080 Xvfb drawn by the root window backend, whose RandR
// monitors the benchmark sets with xrandr. The time of each is from the call (or, for the re-lay,
// from the core's word that the monitors changed) to the root window's new wallpaper.
#include "common/LibraryFile.h"
#include "main/core/CoreServices.h"
#include "main/core/WallpaperCore.h"
#include "platform/SessionMonitors.h"
#include "platform/desktop/RootPixmapBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// X11 last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include "RootWatch.h"

using namespace vistrel;

namespace {

XvfbServer* g_server = nullptr;

struct Fixture
{
    QTemporaryDir dir;
    QString picture = dir.filePath(QStringLiteral("photo.jpg"));

    Fixture()
    {
        // The picture of bench/apply_wallpaper.sh, made by ImageMagick the same way.
        QProcess::execute(QStringLiteral("/usr/bin/convert"),
                          {QStringLiteral("-seed"), QStringLiteral("4"), QStringLiteral("-size"),
                           QStringLiteral("4000x3000"), QStringLiteral("plasma:orange-navy"),
                           QStringLiteral("-quality"), QStringLiteral("90"), picture});
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

void xrandr(const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xrandr"), arguments);
    process.waitForFinished(30000);
}

// One monitor, the server's own over the whole screen, or two side by side.
void oneMonitor()
{
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")});
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")});
}

void twoMonitors()
{
    oneMonitor();
    xrandr({QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), QStringLiteral("960/240x1080/270+0+0"),
            QStringLiteral("none"), QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
            QStringLiteral("960/240x1080/270+960+0"), QStringLiteral("screen")});
}

bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = RootWatch::Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (RootWatch::Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The core over fakes but for the desktop, which is the Xvfb's root window.
struct Core
{
    CoreServices services;
    std::unique_ptr<WallpaperCore> core;

    explicit Core(qsizetype monitors)
    {
        services.dataFolder = QFile::encodeName(fixture().dir.path()).toStdString();
        services.userAccount = std::make_unique<test::FakeUserAccount>();
        auto folders = std::make_unique<test::FakeSpecialFolders>();
        folders->folders[SpecialFolders::kAppData] = fixture().dir.filePath(QStringLiteral("data"));
        services.specialFolders = std::move(folders);
        services.keyStore = std::make_unique<test::FakeKeyStore>();
        services.desktopBackend = std::make_unique<RootPixmapBackend>(g_server->display());
        waitFor([&] { return SessionMonitors::current().size() == monitors; });
        services.sessionMonitors = std::make_unique<SessionMonitors>();
        core = std::make_unique<WallpaperCore>(services);
        core->loadSettings();
    }
};

// Runs `start` and takes the time until the root window's wallpaper changed.
template <typename Start> bool timed(benchmark::State& state, RootWatch& watch, Start start)
{
    watch.arm();
    const auto begun = RootWatch::Clock::now();
    start();
    RootWatch::Clock::time_point seen;
    if (!watch.waitChange(begun + std::chrono::seconds(20), seen)) {
        state.SkipWithError("the root window did not change");
        return false;
    }
    state.SetIterationTime(std::chrono::duration<double>(seen - begun).count());
    return true;
}

void BM_StretchOnTheOnlyMonitor(benchmark::State& state)
{
    oneMonitor();
    RootWatch watch(g_server->display().toLatin1().constData());
    Core made(1);
    const std::string picture = QFile::encodeName(fixture().picture).toStdString();
    for (auto _ : state) {
        if (!timed(state, watch, [&] { made.core->applyPath(picture, QStringLiteral("stretch")); })) {
            return;
        }
        made.core->finishWork();
    }
}

void BM_StretchOnOneOfTwoMonitors(benchmark::State& state)
{
    twoMonitors();
    RootWatch watch(g_server->display().toLatin1().constData());
    Core made(2);
    const std::string picture = QFile::encodeName(fixture().picture).toStdString();
    for (auto _ : state) {
        if (!timed(state, watch, [&] {
                made.core->applyPathToMonitor(picture, QStringLiteral("stretch"), QStringLiteral("RIGHT"));
            })) {
            return;
        }
        made.core->finishWork();
    }
}

// The left monitor unplugged and plugged in again, while the right one has a picture of its own:
// the time from the core's word that the monitors changed to the root window laid out again.
void BM_RelayWhenAMonitorComesBack(benchmark::State& state)
{
    twoMonitors();
    RootWatch watch(g_server->display().toLatin1().constData());
    Core made(2);
    made.core->applyPathToMonitor(QFile::encodeName(fixture().picture).toStdString(), QStringLiteral("stretch"),
                                  QStringLiteral("RIGHT"));
    made.core->finishWork();
    RootWatch::Clock::time_point told;
    QObject::connect(&made.core->monitorWallpapers(), &MonitorWallpapers::layoutChanged,
                     [&told] { told = RootWatch::Clock::now(); });
    for (auto _ : state) {
        state.PauseTiming();
        watch.arm();
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")});
        RootWatch::Clock::time_point seen;
        if (!waitFor([&] { return watch.waitChange(RootWatch::Clock::now(), seen); })) {
            state.SkipWithError("no re-lay when the monitor went");
            return;
        }
        made.core->finishWork();
        watch.arm();
        told = {};
        xrandr({QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), QStringLiteral("960/240x1080/270+0+0"),
                QStringLiteral("none")});
        if (!waitFor([&] { return watch.waitChange(RootWatch::Clock::now(), seen); }) ||
            told == RootWatch::Clock::time_point()) {
            state.SkipWithError("no re-lay when the monitor came back");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(seen - told).count());
        made.core->finishWork();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StretchOnTheOnlyMonitor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_StretchOnOneOfTwoMonitors)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_RelayWhenAMonitorComesBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    XvfbServer server(QStringLiteral("1920x1080x24"));
    if (!useForQt(server)) {
        return 1;
    }
    g_server = &server;
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
