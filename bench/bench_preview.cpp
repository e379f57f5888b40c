// The preview of a 4000 by 3000 JPEG: time from navigating the preview view to the drawn page,
// for each position, and the resident memory of the process with the preview shown against the
// same view showing "about:blank" (printed in the context above the table).
#include "common/PreviewPage.h"
#include "main/PreviewView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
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

struct Fixture
{
    QTemporaryDir dir;
    QString picture;

    // The picture is painted by a child process, so that painting and encoding it leave nothing
    // behind in the memory measured here.
    Fixture()
    {
        picture = dir.filePath(QStringLiteral("large photo.jpg"));
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-picture"), picture});
    }

    static int makePicture(const QString& file)
    {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor(20, 60, 160));
        gradient.setColorAt(1, QColor(240, 200, 40));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i) {
            painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 220));
            painter.drawEllipse(QPoint((i * 997) % 4000, (i * 613) % 3000), 40 + i % 200, 30 + i % 150);
        }
        painter.end();
        return image.save(file, "JPEG", 90) ? 0 : 1;
    }

    QString page(int position) const
    {
        const QString file = dir.filePath(QStringLiteral("Preview%1.html").arg(position));
        QFile out(file);
        const std::string bytes = buildPreviewPage(QFile::encodeName(picture).toStdString(), position);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        return file;
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Navigates and waits until the page is drawn on the screen.
void showPage(PreviewView& view, const QString& target)
{
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &PreviewView::loadFinished, &loop, &QEventLoop::quit);
    view.navigate(target);
    if (view.isLoading()) {
        loop.exec();
    }
    QObject::disconnect(connection);
    view.repaint();
}

void BM_PreviewOfLargeJpeg(benchmark::State& state)
{
    const int position = static_cast<int>(state.range(0));
    const QString page = fixture().page(position);
    PreviewView view;
    view.setFixedSize(267, 200);
    view.show();

    for (auto _ : state) {
        showPage(view, page);
        state.PauseTiming();
        showPage(view, QStringLiteral("about:blank"));
        state.ResumeTiming();
    }
    state.SetLabel(position == 0 ? "centre" : position == 1 ? "tile" : "stretch");
}
BENCHMARK(BM_PreviewOfLargeJpeg)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-picture") {
        QGuiApplication app(argc, argv);
        return Fixture::makePicture(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    fixture();

    // Memory, measured once in a fresh process before any timing: the view showing "about:blank",
    // then the largest resident size while each position of the large picture is shown.
    {
        PreviewView view;
        view.setFixedSize(267, 200);
        view.show();
        showPage(view, QStringLiteral("about:blank"));
        const double blank = residentMegabytes();
        double shown = blank;
        for (int position : {0, 1, 2}) {
            showPage(view, fixture().page(position));
            shown = std::max(shown, residentMegabytes());
        }
        benchmark::AddCustomContext("rss_blank_MB", std::to_string(blank));
        benchmark::AddCustomContext("rss_shown_MB", std::to_string(shown));
        benchmark::AddCustomContext("rss_added_MB", std::to_string(shown - blank));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
