// Times wallpaper setters side by side on the X display in DISPLAY: for each command, how long
// from its start until the root window's wallpaper changed (the wallpaper visible) and until the
// program ended (everything it does, files included), and the processor time it used. The
// commands run in turns (one of each, then the next round), so a change of load on a shared
// machine touches them all alike. Prints one line per command with the medians:
//   name  visible-ms|-  exit-ms  cpu-ms  runs
// Usage: wallpaper_timer RUNS WARMUPS < commands   (a line: name<TAB>program arg arg ...)
// A command whose first word is @after-exit asks another process to set the wallpaper (as
// `vistrel next` asks the running Vistrel): its wallpaper is awaited after it ended, and the
// next command starts only once that process has had a moment to finish its work.

#include "RootWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = RootWatch::Clock;

struct Command
{
    std::string name;
    std::vector<std::string> words;
    std::vector<double> visible, exit, cpu;
    bool triedOnce = false;
    bool setsWallpaper = false; // whether the first run changed the root window's wallpaper
    bool changesAfterExit = false;
};

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs one command; false when it could not be started or failed.
bool runOnce(RootWatch& watch, Command& command, bool keep)
{
    std::vector<char*> argv;
    for (auto& word : command.words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // What a failing run says is shown: a setter's complaint is the only clue on a machine like this.
    char errors[] = "/tmp/wallpaper_timer.XXXXXX";
    const int errorFd = mkstemp(errors);
    if (errorFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }

    watch.arm();
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const Clock::time_point ended = Clock::now();
    // A setter has changed the property before it ends; the watcher may take a moment to hear.
    Clock::time_point seen;
    const auto grace = !command.triedOnce || command.setsWallpaper || command.changesAfterExit
                           ? std::chrono::seconds(command.changesAfterExit ? 10 : 2)
                           : std::chrono::seconds(0);
    const bool visible = watch.waitChange(ended + grace, seen);
    if (command.changesAfterExit) {
        // The other process goes on (the desktop bitmap is written after the wallpaper shows):
        // the next command should not share the processor with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    if (!command.triedOnce) {
        command.setsWallpaper = visible;
    }
    command.triedOnce = true;
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (errorFd >= 0) {
        if (!succeeded) {
            std::fprintf(stderr, "wallpaper_timer: %s failed (status %d):\n", command.name.c_str(), status);
            lseek(errorFd, 0, SEEK_SET);
            char buffer[4096];
            for (ssize_t got; (got = read(errorFd, buffer, sizeof buffer)) > 0;) {
                std::fwrite(buffer, 1, std::size_t(got), stderr);
            }
        }
        close(errorFd);
        unlink(errors);
    }
    if (!succeeded) {
        return false;
    }
    if (keep) {
        if (visible) {
            command.visible.push_back(milliseconds((command.changesAfterExit ? seen : std::min(seen, ended)) - start));
        }
        command.exit.push_back(milliseconds(ended - start));
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        command.cpu.push_back(ms(usage.ru_utime) + ms(usage.ru_stime));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wallpaper_timer RUNS WARMUPS < commands\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int warmups = std::atoi(argv[2]);
    std::vector<Command> commands;
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto tab = line.find('\t');
        if (line.empty() || tab == std::string::npos) {
            continue;
        }
        Command command;
        command.name = line.substr(0, tab);
        std::istringstream words(line.substr(tab + 1));
        for (std::string word; words >> word;) {
            command.words.push_back(word);
        }
        if (!command.words.empty() && command.words.front() == "@after-exit") {
            command.changesAfterExit = true;
            command.words.erase(command.words.begin());
        }
        commands.push_back(std::move(command));
    }
    RootWatch watch;
    if (!watch.ok()) {
        std::fprintf(stderr, "wallpaper_timer: no X display\n");
        return 1;
    }
    std::vector<bool> failed(commands.size(), false);
    for (int round = 0; round < warmups + runs; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (!failed[i] && !runOnce(watch, commands[i], round >= warmups)) {
                failed[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        if (failed[i]) {
            std::printf("%s\tfailed\n", c.name.c_str());
            continue;
        }
        char visible[32] = "-";
        if (!c.visible.empty()) {
            std::snprintf(visible, sizeof visible, "%.1f", median(c.visible));
        }
        std::printf("%s\t%s\t%.1f\t%.1f\t%zu\n", c.name.c_str(), visible, median(c.exit), median(c.cpu), c.exit.size());
    }
    return 0;
}
