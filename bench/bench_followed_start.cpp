// Kelvore's start with the benchmark's picture tree followed (bench/make-picture-tree.py: 100,000
// pictures in 10,000 folders; its path in VISTREL_BENCH_TREE) and an empty library, through the
// core's FollowedLibrary as the program runs it: how long the window's thread is held by the start,
// and the time until every picture is in the library file and every folder watched. `find` over
// the same tree is in bench_follow.
#include "common/FollowedFolders.h"
#include "main/core/FollowedLibrary.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace vistrel;

std::string benchTree()
{
    const char* tree = std::getenv("VISTREL_BENCH_TREE");
    return tree != nullptr ? tree : "/tmp/vistrel-bench-tree";
}

// Iteration time: the start to the library written; counters: how long start() held the thread.
void BM_KelvoreStartFollowingTree(benchmark::State& state)
{
    const std::string tree = benchTree();
    double heldMs = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        std::ofstream(data.filePath(QStringLiteral("Followed.txt")).toStdString(), std::ios::binary)
            << encodeFollowedFolders({tree});
        FollowedLibrary followed(data.path().toStdString(), [] { return false; });
        bool written = false;
        QObject::connect(&followed, &FollowedLibrary::libraryWritten, [&written] { written = true; });

        const auto start = std::chrono::steady_clock::now();
        followed.start();
        const auto returned = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (written && !followed.busy()) {
                loop.quit();
            }
        });
        poll.start(1);
        loop.exec();
        const auto done = std::chrono::steady_clock::now();
        heldMs += std::chrono::duration<double, std::milli>(returned - start).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["start_held_ms"] = benchmark::Counter(heldMs / double(state.iterations()));
}
BENCHMARK(BM_KelvoreStartFollowingTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
