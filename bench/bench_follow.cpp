// The cost of following the benchmark's picture tree (bench/make-picture-tree.py: 100,000
// pictures in 10,000 folders; its path in VISTREL_BENCH_TREE) next to `find` walking the same
// tree: the start of following (the scan that brings the library up to date, and a watch on every
// folder), the time from a picture copied in to the plan that lists it, the memory of the watches,
// and the wake-ups of an idle watcher.
#include "common/FollowedUpdate.h"
#include "platform/FolderWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vistrel;

std::string benchTree()
{
    const char* tree = std::getenv("VISTREL_BENCH_TREE");
    return tree != nullptr ? tree : "/tmp/vistrel-bench-tree";
}

int runAndWait(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What `find` does to list the pictures: the same walk, following links, names matched.
void BM_FindTree(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runAndWait({"find", "-L", tree, "-type", "f"}) != 0) {
            state.SkipWithError("find failed");
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_FindTree)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start of following: the scan and the plan against an empty library, and a watch on every folder.
void BM_FollowTree(benchmark::State& state)
{
    const std::string tree = benchTree();
    std::size_t watches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const FollowedScan scan = scanFollowedFolder(tree);
        const FollowedUpdate update = planFollowedUpdate(std::vector<LibraryEntry>{}, {scan});
        FolderWatcher watcher;
        watcher.setFolders({tree});
        watches = watcher.watchCount();
        benchmark::DoNotOptimize(update.added.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["watches"] = static_cast<double>(watches);
}
BENCHMARK(BM_FollowTree)->UseManualTime()->Unit(benchmark::kMillisecond);

// Only the scan that brings the library up to date.
void BM_ScanTree(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scanFollowedFolder(tree).pictures.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ScanTree)->UseManualTime()->Unit(benchmark::kMillisecond);

// Only the watches.
void BM_WatchTree(benchmark::State& state)
{
    const std::string tree = benchTree();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FolderWatcher watcher;
        watcher.setFolders({tree});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WatchTree)->UseManualTime()->Unit(benchmark::kMillisecond);

long statusField(const std::string& file, const std::string& field)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// The voluntary context switches of this thread (each a wake-up from a wait) during ten seconds
// of an idle event loop.
long idleWakeUps()
{
    const std::string self = "/proc/self/task/" + std::to_string(gettid()) + "/status";
    const long before = statusField(self, "voluntary_ctxt_switches");
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    return statusField(self, "voluntary_ctxt_switches") - before;
}

// A picture copied into a deep folder of the followed tree, to the plan that adds it, with the
// library already up to date; the memory the watches take; the wake-ups over ten seconds of
// nothing changing.
void measureFollowing()
{
    const std::string tree = benchTree();
    // The list as the programs keep it: rows with their keys.
    const long wakeUpsWithout = idleWakeUps();
    LibraryRows library;
    for (LibraryEntry& entry : scanFollowedFolder(tree).pictures) {
        library.add(std::move(entry));
    }
    const long rssBefore = statusField("/proc/self/status", "VmRSS");
    FolderWatcher watcher;
    watcher.setFolders({tree});
    const long rssAfter = statusField("/proc/self/status", "VmRSS");

    std::filesystem::path deepest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        if (entry.is_directory()) {
            deepest = entry.path();
        }
    }
    const std::filesystem::path copy = deepest / "bench-copied-in.jpg";
    std::filesystem::remove(copy);
    QEventLoop loop;
    double latencyMs = -1;
    double reportedMs = -1;
    QElapsedTimer sinceCopy;
    QObject::connect(&watcher, &FolderWatcher::changed, [&](const FolderChanges& changes) {
        if (reportedMs < 0) {
            reportedMs = static_cast<double>(sinceCopy.nsecsElapsed()) / 1e6;
        }
        std::vector<FollowedScan> scans;
        for (const std::string& place : changes.places) {
            scans.push_back(scanFollowedPlace(place, {tree}));
        }
        const FollowedUpdate update = planFollowedUpdate(library, scans, changes.moves);
        if (!update.added.empty()) {
            latencyMs = static_cast<double>(sinceCopy.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        sinceCopy.start();
        std::filesystem::copy_file(library.at(0).path, copy);
    });
    // A deadline of its own, stopped with the loop, so it wakes nobody up later.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(10000);
    loop.exec();
    deadline.stop();
    std::filesystem::remove(copy);
    QEventLoop drain;
    QTimer::singleShot(2000, &drain, &QEventLoop::quit);
    drain.exec();

    const long wakeUps = idleWakeUps();
    std::printf("Following %s: %zu watches; resident memory %+ld kB with them (the kernel's own memory for "
                "watches, about 1 kB each, is not counted there)\n",
                tree.c_str(), watcher.watchCount(), rssAfter - rssBefore);
    std::printf("A picture copied in to the plan that lists it: %.0f ms (target at most 2000), of which %.0f ms "
                "to the watcher's first report\n",
                latencyMs, reportedMs);
    std::printf("Wake-ups in 10 s of an idle event loop: %ld with the watcher, %ld without (target: none more)\n",
                wakeUps, wakeUpsWithout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string tree = benchTree();
    if (runAndWait({"python3", VISTREL_SOURCE_DIR "/bench/make-picture-tree.py", tree}) != 0) {
        std::fprintf(stderr, "could not make the picture tree %s\n", tree.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    measureFollowing();
    return 0;
}
