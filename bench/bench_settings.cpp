// One setting of a Settings.ini shared by 100 users, written as a drag of the "Visibility" knob
// writes it (under the folder's lock, the file and its folder synced to disk), next to the same
// write without the syncs; and one key read from the unchanged file, next to reading the
// whole file for every key. The folder lies under VISTREL_BENCH_DIR, else the system's
// temporary folder: the syncs only cost what they cost on a real disk, not on a tmpfs.
#include "common/AtomicFile.h"
#include "common/FileReader.h"
#include "common/IniFile.h"
#include "platform/FolderFileMutex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

constexpr int kUsers = 100;

std::filesystem::path benchFolder()
{
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("VISTREL_BENCH_DIR");
        const std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        const auto made = root / ("vistrel-bench-settings-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// Every key the programs write, for each of 100 users, about 38 KB.
std::filesystem::path sharedSettings()
{
    const auto file = benchFolder() / "Settings.ini";
    std::string text;
    for (int user = 0; user < kUsers; ++user) {
        text += "[user" + std::to_string(user) + "]\r\n";
        text += "Sequence=Ordered\r\nwPosition=Stretch\r\nVisibility=75\r\nautoChange=FALSE\r\n"
                "ChangeInterval=5\r\nUseAutoPosition=FALSE\r\nUsePosition=Tile\r\nshowInfo=NO\r\n"
                "CurrentWallpaper=/home/user" +
                std::to_string(user) + "/Pictures/Holidays 2024/beach at sunset.jpg\r\n";
    }
    replaceFileAtomically(file, text);
    // Older than the tick in which a change could go unseen, so that reads may keep the text.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return file;
}

// Each step is timed on its own: a drag feels its slowest steps, which a mean would hide.
template <typename Step> void timeSteps(benchmark::State& state, Step step)
{
    std::vector<double> milliseconds;
    int value = 29;
    for (auto _ : state) {
        value = value == 100 ? 29 : value + 1;
        const auto start = std::chrono::steady_clock::now();
        step(std::to_string(value));
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
    state.counters["max_ms"] = milliseconds.back();
}

void BM_WriteOneKeySynced(benchmark::State& state)
{
    const auto file = sharedSettings();
    FolderFileMutex mutex(file);
    IniFile store(file, &mutex);
    timeSteps(state,
              [&](const std::string& value) { benchmark::DoNotOptimize(store.write("user50", "Visibility", value)); });
}
BENCHMARK(BM_WriteOneKeySynced)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The same write without the syncs, as the steps of a drag may be written: the difference is
// what the syncs cost.
void BM_WriteOneKeyUnsynced(benchmark::State& state)
{
    const auto file = sharedSettings();
    FolderFileMutex mutex(file);
    IniFile store(file, &mutex);
    timeSteps(state, [&](const std::string& value) {
        benchmark::DoNotOptimize(store.write("user50", "Visibility", value, Durability::Unsynced));
    });
}
BENCHMARK(BM_WriteOneKeyUnsynced)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_ReadOneKeyOfUnchangedFile(benchmark::State& state)
{
    const auto file = sharedSettings();
    const IniFile store(file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.read("user99", "showInfo", ""));
    }
}
BENCHMARK(BM_ReadOneKeyOfUnchangedFile)->Unit(benchmark::kMicrosecond);

void BM_ReadOneKeyReadingTheWholeFile(benchmark::State& state)
{
    const auto file = sharedSettings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(iniLookup(*readWholeFile(file, filelimits::kSettings), "user99", "showInfo", ""));
    }
}
BENCHMARK(BM_ReadOneKeyReadingTheWholeFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(benchFolder(), ignored);
    return 0;
}
