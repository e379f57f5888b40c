// The library file's reader and writer next to plainly reading and writing the same bytes,
// on a generated library of 100,000 entries whose paths average 80 bytes.
#include "common/AtomicFile.h"
#include "common/LibraryFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

constexpr std::size_t kEntries = 100000;

struct Library
{
    std::filesystem::path folder;
    std::vector<LibraryEntry> entries;
    std::string bytes;
};

// Paths from 40 to 120 bytes (80 on average) below a few folders, with non-ASCII names mixed in.
Library& library()
{
    static Library lib = [] {
        Library made;
        made.folder =
            std::filesystem::temp_directory_path() / ("vistrel-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(made.folder);
        std::mt19937 random(42);
        std::uniform_int_distribution<std::size_t> pathLength(40, 120);
        made.entries.reserve(kEntries);
        std::size_t totalPath = 0;
        for (std::size_t i = 0; i < kEntries; ++i) {
            std::string name = (i % 7 == 0 ? "Été-" : "pic-") + std::to_string(i) + ".jpg";
            std::string path = "/home/user/Pictures/";
            const std::size_t length = pathLength(random);
            while (path.size() + name.size() + 1 < length) {
                path += static_cast<char>('a' + random() % 26);
            }
            path += "/" + name;
            totalPath += path.size();
            made.entries.push_back({std::move(name), std::move(path)});
        }
        std::string error;
        made.bytes = encodeLibrary(made.entries, error);
        std::printf("library: %zu entries, average path %.1f bytes, file %zu bytes\n", kEntries,
                    static_cast<double>(totalPath) / kEntries, made.bytes.size());
        replaceFileAtomically(made.folder / "Library.ostr", made.bytes);
        return made;
    }();
    return lib;
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void readPlain(benchmark::State& state)
{
    const auto file = library().folder / "Library.ostr";
    for (auto _ : state) {
        std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
        std::string bytes(std::filesystem::file_size(file), '\0');
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The reader that copies every name and path into a std::string of its own.
void readLibrary(benchmark::State& state)
{
    const auto file = library().folder / "Library.ostr";
    for (auto _ : state) {
        LibraryContents contents = readLibraryFile(file);
        if (contents.entries.size() != kEntries) {
            state.SkipWithError("the library did not read back whole");
        }
        benchmark::DoNotOptimize(contents.entries.data());
    }
}

// The reader that leaves the text in the file's bytes, for lists that copy it into their own items.
void readLibraryView(benchmark::State& state)
{
    const auto file = library().folder / "Library.ostr";
    for (auto _ : state) {
        const LoadedLibrary loaded = loadLibraryFile(file);
        if (loaded.view.entries.size() != kEntries) {
            state.SkipWithError("the library did not read back whole");
        }
        benchmark::DoNotOptimize(loaded.view.entries.data());
    }
}

void writePlain(benchmark::State& state)
{
    const Library& lib = library();
    const auto file = lib.folder / "plain.ostr";
    for (auto _ : state) {
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
        const std::size_t put = std::fwrite(lib.bytes.data(), 1, lib.bytes.size(), out.get());
        benchmark::DoNotOptimize(put);
    }
}

void writeLibrary(benchmark::State& state)
{
    const Library& lib = library();
    const auto file = lib.folder / "Library-written.ostr";
    for (auto _ : state) {
        const std::string error = writeLibraryFile(file, lib.entries);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        }
    }
}

BENCHMARK(readPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(readLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(readLibraryView)->Unit(benchmark::kMillisecond);
BENCHMARK(writePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(writeLibrary)->Unit(benchmark::kMillisecond);

// Keeps each run's times per iteration so the ratios can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // On a machine shared with other work the wall-clock time includes waiting for a processor;
    // the processor time does not, so both ratios are shown.
    const auto ratio = [&](const char* measured, const char* plain) {
        const auto m = reporter.times.find(measured);
        const auto p = reporter.times.find(plain);
        if (m == reporter.times.end() || p == reporter.times.end() || p->second.real <= 0 || p->second.cpu <= 0) {
            return;
        }
        std::printf("%-15s / %-10s = %5.2f wall-clock, %5.2f processor time (target: within 3x)\n", measured, plain,
                    m->second.real / p->second.real, m->second.cpu / p->second.cpu);
    };
    ratio("readLibraryView", "readPlain");
    ratio("readLibrary", "readPlain");
    ratio("writeLibrary", "writePlain");

    std::error_code ignored;
    std::filesystem::remove_all(library().folder, ignored);
    return 0;
}
