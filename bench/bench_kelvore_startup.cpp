// Start-up of the main window up to the shown window, with an empty library and with a library of
// 100,000 entries, beside the time the common readers alone take for that library file. The
// process's memory is measured by bench/kelvore-memory.sh.
#include "common/LibraryFile.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"
#include "main/window/frmMain.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kLargeLibrary = 100000;

// Names IMG_100000.JPG to IMG_199999.JPG, 500 to a folder over 200 folders: i = 1234 gives
// "/home/someone/Pictures/Holidays 2/IMG_101234.JPG".
std::vector<vistrel::LibraryEntry> largeLibrary()
{
    std::vector<vistrel::LibraryEntry> entries;
    entries.reserve(kLargeLibrary);
    for (int i = 0; i < kLargeLibrary; ++i) {
        std::string name = "IMG_" + std::to_string(100000 + i) + ".JPG";
        entries.push_back({name, "/home/someone/Pictures/Holidays " + std::to_string(i / 500) + "/" + name});
    }
    return entries;
}

// An application folder with a library of `entries` pictures.
struct AppFolder
{
    // Any nonzero `entries` writes the full kLargeLibrary entries; zero writes an empty library.
    explicit AppFolder(int entries)
    {
        vistrel::writeLibraryFile(library().toStdString(),
                                  entries ? largeLibrary() : std::vector<vistrel::LibraryEntry>{});
    }
    QString library() const { return dir.filePath(QStringLiteral("Library.ostr")); }
    // Removed with its contents when the AppFolder goes.
    QTemporaryDir dir;
};

// The app and data folder are the same temporary folder; every service is a fake, the desktop
// included, so no desktop is touched.
vistrel::KelvoreServices makeServices(const QString& appFolder)
{
    vistrel::KelvoreServices services;
    services.appFolder = QFile::encodeName(appFolder).toStdString();
    services.dataFolder = services.appFolder;
    services.argumentText = QStringLiteral("~~..::zorp::..~~");
    services.helpFile = QStringLiteral("NotInstalled");
    services.prompter = std::make_unique<vistrel::test::FakePrompter>(); // "No" to the empty-library question
    services.instanceLock = std::make_unique<vistrel::test::FakeInstanceLock>();
    services.processLauncher = std::make_unique<vistrel::test::FakeProcessLauncher>();
    services.userAccount = std::make_unique<vistrel::test::FakeUserAccount>();
    services.specialFolders = std::make_unique<vistrel::test::FakeSpecialFolders>();
    services.urlOpener = std::make_unique<vistrel::test::FakeUrlOpener>();
    services.keyStore = std::make_unique<vistrel::test::FakeKeyStore>();
    services.desktopBackend = std::make_unique<vistrel::test::FakeDesktopBackend>();
    return services;
}

// Timed: making the core and the window, start(), and one pass of events.
void startWindow(benchmark::State& state, int entries)
{
    AppFolder folder(entries);
    vistrel::KelvoreServices services = makeServices(folder.dir.path());
    for (auto _ : state) {
        auto session = std::make_unique<vistrel::WallpaperCore>(services);
        auto window = std::make_unique<vistrel::frmMain>(*session, services);
        window->start();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->isVisible());
        state.PauseTiming();
        // Removed so a settings file written by one start is not read by the next.
        QFile::remove(folder.dir.filePath(QStringLiteral("Settings.ini")));
        // The window goes before the core it was given, and the events after let pending deletions
        // finish outside the timing.
        window.reset();
        session.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
}

void BM_StartupEmptyLibrary(benchmark::State& state)
{
    startWindow(state, 0);
}

void BM_StartupLargeLibrary(benchmark::State& state)
{
    startWindow(state, kLargeLibrary);
}

void BM_ReadLargeLibraryAlone(benchmark::State& state)
{
    AppFolder folder(kLargeLibrary);
    for (auto _ : state) {
        // The reader the window itself uses.
        auto library = vistrel::loadLibraryFile(folder.library().toStdString());
        // Keeps the read from being optimised away.
        benchmark::DoNotOptimize(library.view.entries.data());
    }
    state.counters["entries"] = kLargeLibrary;
}

// The reader that copies every name and path into strings of its own, for comparison.
void BM_ReadLargeLibraryCopying(benchmark::State& state)
{
    AppFolder folder(kLargeLibrary);
    for (auto _ : state) {
        auto contents = vistrel::readLibraryFile(folder.library().toStdString());
        benchmark::DoNotOptimize(contents.entries.data());
    }
    state.counters["entries"] = kLargeLibrary;
}

BENCHMARK(BM_StartupEmptyLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLargeLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeLibraryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeLibraryCopying)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform was chosen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
