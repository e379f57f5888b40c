// The library manager on large data: a folder scan into the window next to `find` doing the same
// listing, removing half of the rows, and Update next to writing the same bytes plainly.
// The tree comes from bench/make-picture-tree.py; its path is in VISTREL_BENCH_TREE.
#include "library_manager/frmLibrary.h"
#include "platform/Prompter.h"
#include "tests/fakes/FakeLibraryDialogs.h"

#include "common/LibraryFile.h"
#include "common/LibraryRows.h"
#include "common/WallpaperScan.h"

#include <QApplication>
#include <QFile>
#include <QItemSelection>
#include <QLabel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vistrel;
namespace fs = std::filesystem;

// Declared for posix_spawnp, so every child gets this process's environment, including
// VISTREL_BENCH_TREE.
extern char** environ;

namespace {

// The same path is used by main to make the tree and by every benchmark that walks it; an unset
// variable falls back to the fixed folder under /tmp.
std::string benchTree()
{
    const char* tree = std::getenv("VISTREL_BENCH_TREE");
    return tree != nullptr ? tree : "/tmp/vistrel-bench-tree";
}

// Returns the raw waitpid status, not the exit code: 0 only when the child exited normally with 0,
// and -1 when it could not be spawned. `args` is taken by value because argv needs writable char
// pointers into strings that live until the spawn.
int runAndWait(std::vector<std::string> args, bool quiet)
{
    // argv points into the strings of `args`, so `args` must not change before posix_spawnp.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // Only the child's standard output goes to /dev/null; its error output still reaches the
        // terminal.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int status = -1;
    // When the spawn fails nothing is waited for and status stays -1, so callers see a nonzero
    // result.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// Every call gives the same folder; create_directories does nothing when it exists, and the
// benchmarks overwrite their files there rather than removing them.
fs::path scratchFolder()
{
    const fs::path folder = fs::temp_directory_path() / "vistrel-bench-library";
    fs::create_directories(folder);
    return folder;
}

// Counts the boxes; a box here means an operation failed.
class CountingPrompter : public Prompter
{
public:
    // Raised by every message and every input request; BM_UpdateLibrary treats any nonzero count
    // as a failed Update.
    int boxes = 0;
    // Answers Ok to anything, so an operation that asks is not held up.
    Answer message(QWidget*, const QString&, const QString&, Icon, Buttons) override
    {
        ++boxes;
        return Answer::Ok;
    }
    // Behaves like a cancelled input box.
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override
    {
        ++boxes;
        return std::nullopt;
    }
};

// Members are destroyed in reverse order, so the window goes before the prompter and dialogs it
// was given.
struct Window
{
    CountingPrompter prompter;
    test::FakeLibraryDialogs dialogs;
    std::unique_ptr<frmLibrary> window;

    explicit Window(const fs::path& library)
    {
        window = std::make_unique<frmLibrary>(library, prompter, dialogs);
        // Shown and given one pass of the event loop, so layout and pending events are not counted
        // in a timed part.
        window->show();
        QApplication::processEvents();
    }
    // Found by object name; every benchmark that uses it takes the view's model from it.
    QTreeView* list() const { return window->findChild<QTreeView*>(QStringLiteral("lvWallList")); }
    // The label's text, compared with the row count in BM_ScanIntoWindow.
    QString count() const { return window->findChild<QLabel*>(QStringLiteral("lblFileCount"))->text(); }
};

// `find` as a user would run it, its output thrown away, waited for.
void runFind(const std::string& tree)
{
    // The parentheses are separate arguments, so find groups the three -iname tests under -type f;
    // -iname ignores case, so ".JPG" matches too. The status is ignored.
    runAndWait(
        {"find", tree, "-type", "f", "(", "-iname", "*.jpg", "-o", "-iname", "*.bmp", "-o", "-iname", "*.gif", ")"},
        true);
}

// Prints the benchmarks as usual, then the figures that have targets, as ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only when stdout is a terminal, so redirected output carries no escape codes.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    // Records each plain iteration run that did not fail, skipping aggregates; the adjusted real
    // time is per iteration in the run's unit, milliseconds for every benchmark here.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The key is the function name plus "/" and the arguments, e.g.
                // "BM_RemoveEveryOtherRow/100000"; argument-less runs use the bare name.
                m_times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto ratio = [this](const char* what, const std::string& a, const std::string& b, const char* target) {
            // Printed only when both runs were recorded and the divisor is positive, so a filtered
            // run drops the line instead of dividing by zero; count is checked first so operator[]
            // inserts nothing.
            if (m_times.count(a) != 0 && m_times.count(b) != 0 && m_times[b] > 0) {
                std::printf("%-44s %6.2f   (%s)\n", what, m_times[a] / m_times[b], target);
            }
        };
        ratio("scan into the window / find, wall time:", "BM_ScanIntoWindow", "BM_FindPictures", "at most 2");
        ratio("Update / writing the same bytes plainly:", "BM_UpdateLibrary", "BM_WriteSameBytesPlainly", "at most 3");
        // 100000 is the top of BM_RemoveEveryOtherRow's range; the value is already in
        // milliseconds.
        if (m_times.count("BM_RemoveEveryOtherRow/100000") != 0) {
            std::printf("%-44s %6.1f ms (under 1000 ms)\n",
                        "removing 50,000 selected rows of 100,000:", m_times["BM_RemoveEveryOtherRow/100000"]);
        }
    }

private:
    std::map<std::string, double> m_times;
};

// The divisor of the first ratio Finalize prints.
void BM_FindPictures(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        runFind(tree);
    }
}

// The folder scan alone, without the window: what the window adds on top is the rest.
void BM_ScanOnly(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        std::size_t pictures = 0;
        // `pictures` adds up the size of every list getWallpaperList hands to the callback.
        getWallpaperList(tree, [&pictures](std::vector<LibraryEntry>& found) { pictures += found.size(); });
        state.counters["rows"] = static_cast<double>(pictures);
    }
}

// The scan into the rows with their duplicate test, still without the window.
void BM_ScanIntoRows(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        auto rows = std::make_unique<LibraryRows>();
        getWallpaperList(tree, [&rows](std::vector<LibraryEntry>& found) {
            for (LibraryEntry& entry : found) {
                rows->add(std::move(entry));
            }
        });
        // The size and the freeing of the rows are kept out of the timing, so only the scan and
        // the adds are measured.
        state.PauseTiming();
        state.counters["rows"] = static_cast<double>(rows->size());
        rows.reset();
        state.ResumeTiming();
    }
}

// Only addDir is timed; making the window and tearing it down are paused each iteration.
void BM_ScanIntoWindow(benchmark::State& state)
{
    const std::string tree = benchTree();
    const fs::path library = scratchFolder() / "scan.ostr";
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>(library);
        // The fake folder dialog answers with the tree, so addDir runs without a user.
        w->dialogs.folder = QFile::decodeName(tree.c_str());
        state.ResumeTiming();
        w->window->addDir();
        state.PauseTiming();
        state.counters["rows"] = w->list()->model()->rowCount();
        // The label must read "Total Files: N" with N the model's row count, e.g. "Total Files:
        // 100000"; otherwise the run is marked as an error.
        if (w->count() != QStringLiteral("Total Files: ") + QString::number(w->list()->model()->rowCount())) {
            state.SkipWithError("the count label does not show the rows");
        }
        w.reset();
        state.ResumeTiming();
    }
}

// Every name is distinct and i % 97 spreads the paths over 97 folders: i = 5 gives "holiday
// picture 5.jpg" in "/home/someone/Pictures/Collection 5/Some Album Name/".
std::vector<LibraryEntry> generatedEntries(int rows)
{
    std::vector<LibraryEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // About 80 bytes of path, as a picture collection's paths typically run.
        std::string name = "holiday picture " + std::to_string(i) + ".jpg";
        entries.push_back(
            {name, "/home/someone/Pictures/Collection " + std::to_string(i % 97) + "/Some Album Name/" + name});
    }
    return entries;
}

// The library file is written once; each iteration loads a fresh window, so every removal starts
// from all `rows` rows and only removeSelected is timed.
void BM_RemoveEveryOtherRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const fs::path library = scratchFolder() / "remove.ostr";
    std::string error;
    const std::string bytes = encodeLibrary(generatedEntries(rows), error);
    std::ofstream(library, std::ios::binary) << bytes;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>(library);
        w->window->loadLibrary();
        QItemSelection selection;
        QAbstractItemModel* model = w->list()->model();
        // Rows 0, 2, 4, …, each selected across columns 0 and 1; for 12,500 rows that is 6,250
        // ranges.
        for (int row = 0; row < rows; row += 2) {
            selection.select(model->index(row, 0), model->index(row, 1));
        }
        // ClearAndSelect replaces whatever selection loading left with exactly these rows.
        w->list()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        w->window->removeSelected();
        state.PauseTiming();
        // rows / 2 holds for odd counts too: with 5 rows, rows 0, 2 and 4 go and 2 = 5 / 2 remain.
        if (model->rowCount() != rows / 2) {
            state.SkipWithError("not every selected row went");
        }
        w.reset();
        state.ResumeTiming();
    }
    // Lets Complexity(oN) fit the time against the row count.
    state.SetComplexityN(rows);
}

// Shared by both Update benchmarks, so the plain write puts down the same bytes that Update is
// compared with.
constexpr int kUpdateRows = 100000;

// The window is opened, the encoded source copied over its library file, then loaded; only
// saveLibrary is timed, and any message box during all iterations marks the run as failed.
void BM_UpdateLibrary(benchmark::State& state)
{
    const fs::path source = scratchFolder() / "update-source.ostr";
    const fs::path library = scratchFolder() / "update.ostr";
    std::string error;
    std::ofstream(source, std::ios::binary) << encodeLibrary(generatedEntries(kUpdateRows), error);
    Window w(library);
    fs::copy_file(source, library, fs::copy_options::overwrite_existing);
    w.window->loadLibrary();
    for (auto _ : state) {
        w.window->saveLibrary();
    }
    if (w.prompter.boxes != 0) {
        state.SkipWithError("Update failed");
    }
    // The written file's size, to set beside the plain write's byte count.
    state.counters["bytes"] = static_cast<double>(fs::file_size(library));
}

// Plain stdio writing of the encoded bytes, the divisor of the Update ratio.
void BM_WriteSameBytesPlainly(benchmark::State& state)
{
    std::string error;
    const std::string bytes = encodeLibrary(generatedEntries(kUpdateRows), error);
    const fs::path file = scratchFolder() / "plain.ostr";
    for (auto _ : state) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

} // namespace

BENCHMARK(BM_FindPictures)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanIntoRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanIntoWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Multiplier 2 from 12,500 to 100,000 gives 12,500, 25,000, 50,000 and 100,000 rows;
// Complexity(oN) adds a fitted linear coefficient to the output.
BENCHMARK(BM_RemoveEveryOtherRow)
    ->Unit(benchmark::kMillisecond)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Complexity(benchmark::oN);
// No minimum time here.
BENCHMARK(BM_UpdateLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesPlainly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Offscreen unless a display was chosen, so the benchmark runs anywhere.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // Set before QApplication is made, since the platform is chosen when it is built.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // Runs after QApplication, so Qt's own arguments are gone before the benchmark flags are
    // parsed.
    benchmark::Initialize(&argc, argv);
    // The tree is made once, outside the repository, and kept for later runs.
    const std::string tree = benchTree();
    // VISTREL_SOURCE_DIR joins the script's path at compile time; any nonzero status, a failed
    // spawn included, stops before any benchmark.
    if (runAndWait({"python3", VISTREL_SOURCE_DIR "/bench/make-picture-tree.py", tree}, false) != 0) {
        std::fprintf(stderr, "could not make the picture tree %s\n", tree.c_str());
        return 1;
    }
    // Without this reporter the ratios would not be printed.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
