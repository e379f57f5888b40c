// "Apply" in the main window with a 4000x3000 JPEG, the desktop a private 1920x1080 Xvfb drawn
// by the root window backend: the time from the click to the root window's new wallpaper (the
// benchmark's time), and to the end of the click's work, the desktop bitmap written ("whole").
// The window itself is offscreen; only the desktop is on the X server.
#include "common/LibraryFile.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"
#include "main/window/frmMain.h"
#include "platform/desktop/RootPixmapBackend.h"
#include "platform/registry/KeyStore.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// X11 last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include "RootWatch.h"

using namespace vistrel;

namespace {

// `dir` is declared before `picture` because picture's initializer uses dir.filePath; the server
// starts first, with a 1920x1080 screen at 24 bits.
struct Fixture
{
    XvfbServer server{QStringLiteral("1920x1080x24")};
    QTemporaryDir dir;
    QString picture = dir.filePath(QStringLiteral("photo.jpg"));

    Fixture()
    {
        // The picture of bench/apply_wallpaper.sh, made by ImageMagick the same way.
        QProcess::execute(QStringLiteral("/usr/bin/convert"),
                          {QStringLiteral("-seed"), QStringLiteral("4"), QStringLiteral("-size"),
                           QStringLiteral("4000x3000"), QStringLiteral("plasma:orange-navy"),
                           QStringLiteral("-quality"), QStringLiteral("90"), picture});
        // A library of one entry, "photo.jpg", whose path is the picture's file name in the local
        // encoding.
        writeLibraryFile(dir.filePath(QStringLiteral("Library.ostr")).toStdString(),
                         {{"photo.jpg", QFile::encodeName(picture).toStdString()}});
    }
};

// Built on first call and kept until exit; main calls it before the benchmarks so the picture's
// making and the server's start are in no timing.
Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Fakes for everything but the desktop backend, which is the real root-pixmap one drawing on the
// private server.
KelvoreServices services()
{
    KelvoreServices made;
    made.appFolder = QFile::encodeName(fixture().dir.path()).toStdString();
    made.dataFolder = made.appFolder;
    made.argumentText = QStringLiteral("~~..::zorp::..~~");
    made.helpFile = QStringLiteral("NotInstalled");
    made.prompter = std::make_unique<test::FakePrompter>();
    made.instanceLock = std::make_unique<test::FakeInstanceLock>();
    made.processLauncher = std::make_unique<test::FakeProcessLauncher>();
    made.userAccount = std::make_unique<test::FakeUserAccount>();
    auto folders = std::make_unique<test::FakeSpecialFolders>();
    // Application data points at a "data" subfolder of the same temporary folder.
    folders->folders[SpecialFolders::kAppData] = fixture().dir.filePath(QStringLiteral("data"));
    made.specialFolders = std::move(folders);
    made.urlOpener = std::make_unique<test::FakeUrlOpener>();
    made.keyStore = std::make_unique<test::FakeKeyStore>();
    made.desktopBackend = std::make_unique<RootPixmapBackend>(fixture().server.display());
    return made;
}

// Runs events in slices of up to 50 ms until the preview stops loading, giving up silently after
// 30 s.
void untilPreviewIdle(PreviewView& preview)
{
    const auto deadline = RootWatch::Clock::now() + std::chrono::seconds(30);
    while (preview.isLoading() && RootWatch::Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Arg: the position list's row (0 Center, 1 Tile, 2 Stretch).
void BM_ClickApplyToRootPainted(benchmark::State& state)
{
    // An empty display name means the server never started.
    if (fixture().server.display().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    RootWatch watch(fixture().server.display().toLatin1().constData());
    KelvoreServices made = services();
    // The cast holds because services() puts a FakePrompter there; it gives the last message's
    // text when the root window does not change.
    auto* prompter = static_cast<test::FakePrompter*>(made.prompter.get());
    WallpaperCore session(made);
    frmMain window(session, made);
    window.start();
    auto* list = window.findChild<WallListView*>(QStringLiteral("WallList"));
    auto* preview = window.findChild<PreviewView*>(QStringLiteral("previewH"));
    auto* position = window.findChild<QComboBox*>(QStringLiteral("cboPosition"));
    auto* apply = window.findChild<QPushButton*>(QStringLiteral("btnApply"));
    // Row 0 is the library's only picture; waiting for the preview keeps its loading of the large
    // JPEG out of the timed click.
    list->selectRow(0);
    position->setCurrentIndex(static_cast<int>(state.range(0)));
    untilPreviewIdle(*preview);
    double whole = 0;
    for (auto _ : state) {
        // Armed before the click, so only a change after it counts.
        watch.arm();
        const auto start = RootWatch::Clock::now();
        apply->click();
        // The click returns when its work is done; `ended` gives the "whole" time.
        const auto ended = RootWatch::Clock::now();
        RootWatch::Clock::time_point seen;
        // The deadline is 5 s after the click returned, not after it started.
        if (!watch.waitChange(ended + std::chrono::seconds(5), seen)) {
            const std::string why =
                prompter->boxes.empty() ? std::string("no message") : prompter->boxes.back().text.toStdString();
            state.SkipWithError(("the root window did not change: " + why).c_str());
            return;
        }
        // The benchmark's own time is click to root change, as UseManualTime asks.
        state.SetIterationTime(std::chrono::duration<double>(seen - start).count());
        whole += std::chrono::duration<double, std::milli>(ended - start).count();
    }
    // With one iteration per repetition this is that repetition's whole time.
    state.counters["whole_ms"] = whole / static_cast<double>(state.iterations());
    state.SetLabel(position->currentText().toStdString());
}
// Stretch, Center, then Tile; each as 10 repetitions of a single click, with only the aggregates
// reported.
BENCHMARK(BM_ClickApplyToRootPainted)
    ->Arg(2)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the fixture before any benchmark runs.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
