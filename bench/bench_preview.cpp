// The preview of a 4000 by 3000 JPEG in the main window: time from a click on its entry in
// `WallList` to the drawn preview, for each position, and the resident memory of the process
// with the window showing that preview against the same window with the preview blank (printed
// in the context above the table). The preview view alone is timed as well.
#include "common/LibraryFile.h"
#include "common/PreviewPage.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"
#include "main/window/frmMain.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

using namespace vistrel;

namespace {

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident size the process has reached (VmHWM), in megabytes.
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

int makePicture(const QString& file, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 60, 160));
    gradient.setColorAt(1, QColor(240, 200, 40));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.drawEllipse(QPoint((i * 997) % size.width(), (i * 613) % size.height()), 40 + i % 200, 30 + i % 150);
    }
    painter.end();
    return image.save(file, "JPEG", 90) ? 0 : 1;
}

// An application folder whose library lists the large photograph and a small picture. The
// pictures are painted by a child process, so that painting and encoding them leave nothing
// behind in the memory measured here.
struct Fixture
{
    QTemporaryDir dir;
    QString large;
    QString small;

    Fixture()
    {
        large = dir.filePath(QStringLiteral("large photo.jpg"));
        small = dir.filePath(QStringLiteral("small.jpg"));
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-picture"), large});
        makePicture(small, QSize(320, 240));
        writeLibraryFile(dir.filePath(QStringLiteral("Library.ostr")).toStdString(),
                         {{"large photo.jpg", QFile::encodeName(large).toStdString()},
                          {"small.jpg", QFile::encodeName(small).toStdString()}});
    }

    KelvoreServices services() const
    {
        KelvoreServices made;
        made.appFolder = QFile::encodeName(dir.path()).toStdString();
        made.dataFolder = made.appFolder;
        made.argumentText = QStringLiteral("~~..::zorp::..~~");
        made.helpFile = QStringLiteral("NotInstalled");
        made.prompter = std::make_unique<test::FakePrompter>();
        made.instanceLock = std::make_unique<test::FakeInstanceLock>();
        made.processLauncher = std::make_unique<test::FakeProcessLauncher>();
        made.userAccount = std::make_unique<test::FakeUserAccount>();
        made.specialFolders = std::make_unique<test::FakeSpecialFolders>();
        made.urlOpener = std::make_unique<test::FakeUrlOpener>();
        made.keyStore = std::make_unique<test::FakeKeyStore>();
        made.desktopBackend = std::make_unique<test::FakeDesktopBackend>();
        return made;
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Runs `action` and waits until the preview it starts is drawn on the screen.
template <typename Action> void untilDrawn(PreviewView& view, Action action)
{
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &PreviewView::loadFinished, &loop, &QEventLoop::quit);
    action();
    if (view.isLoading()) {
        loop.exec();
    }
    QObject::disconnect(connection);
    view.repaint();
}

struct Window
{
    KelvoreServices services = fixture().services();
    std::unique_ptr<WallpaperCore> session;
    std::unique_ptr<frmMain> window;
    PreviewView* preview = nullptr;
    WallListView* list = nullptr;

    explicit Window(int position)
    {
        session = std::make_unique<WallpaperCore>(services);
        window = std::make_unique<frmMain>(*session, services);
        window->start();
        preview = window->findChild<PreviewView*>(QStringLiteral("previewH"));
        list = window->findChild<WallListView*>(QStringLiteral("WallList"));
        window->findChild<QComboBox*>(QStringLiteral("cboPosition"))->setCurrentIndex(position);
        QCoreApplication::processEvents();
    }

    void click(int row)
    {
        const QRect item = list->visualRect(list->model()->index(row, 0));
        untilDrawn(*preview, [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center()); });
    }
};

const char* positionName(int position)
{
    return position == 0 ? "centre" : position == 1 ? "tile" : "stretch";
}

void BM_ClickToDrawnPreview(benchmark::State& state)
{
    const int position = static_cast<int>(state.range(0));
    Window w(position);
    for (auto _ : state) {
        w.click(0);
        state.PauseTiming();
        w.click(1);
        state.ResumeTiming();
    }
    state.SetLabel(positionName(position));
}
BENCHMARK(BM_ClickToDrawnPreview)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewViewAlone(benchmark::State& state)
{
    const int position = static_cast<int>(state.range(0));
    const QString page = fixture().dir.filePath(QStringLiteral("Alone%1.html").arg(position));
    writePreviewPage(QFile::encodeName(page).toStdString(),
                     buildPreviewPage(QFile::encodeName(fixture().large).toStdString(), position));
    PreviewView view;
    view.setFixedSize(267, 200);
    view.show();
    for (auto _ : state) {
        untilDrawn(view, [&] { view.navigate(page); });
        state.PauseTiming();
        untilDrawn(view, [&] { view.navigate(QStringLiteral("about:blank")); });
        state.ResumeTiming();
    }
    state.SetLabel(positionName(position));
}
BENCHMARK(BM_PreviewViewAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory, measured once in a fresh process before any timing: the window with its preview
// blank, then the largest resident size while the photograph is shown in each position.
void measureMemory()
{
    Window w(0);
    untilDrawn(*w.preview, [&] { w.preview->navigate(QStringLiteral("about:blank")); });
    const double blank = residentMegabytes();
    const double peakBefore = peakResidentMegabytes();
    double shown = blank;
    for (int position : {0, 1, 2}) {
        w.window->findChild<QComboBox*>(QStringLiteral("cboPosition"))->setCurrentIndex(position);
        w.click(0);
        shown = std::max(shown, residentMegabytes());
    }
    benchmark::AddCustomContext("rss_window_preview_blank_MB", std::to_string(blank));
    benchmark::AddCustomContext("rss_window_preview_shown_MB", std::to_string(shown));
    benchmark::AddCustomContext("rss_added_by_preview_MB", std::to_string(shown - blank));
    // Decoding needs more for a moment than the drawn preview keeps.
    benchmark::AddCustomContext("rss_peak_before_MB", std::to_string(peakBefore));
    benchmark::AddCustomContext("rss_peak_while_decoding_MB", std::to_string(peakResidentMegabytes()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-picture") {
        QGuiApplication app(argc, argv);
        return makePicture(QString::fromLocal8Bit(argv[2]), QSize(4000, 3000));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    fixture();
    measureMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
