// A small program that the platform tests start as a child process. What it does is chosen by the
// environment, so that its argument vector stays exactly what the test passed:
//   VISTREL_TEST_MODE unset: records its parent's id and its arguments into VISTREL_TEST_RECORD, then
//     sleeps VISTREL_TEST_SLEEP_MS milliseconds and exits with VISTREL_TEST_EXIT;
//   VISTREL_TEST_MODE=hold-lock <runtime folder> <tmp root> <name> [<own folder>]: takes the named lock, prints the
//     state (and, when it failed, the reason on a second line), and holds the lock until its standard
//     input closes; with VISTREL_TEST_AS_UID set, it first becomes that user (the caller is root);
//   VISTREL_TEST_MODE=count <file> <times>: adds 1 to the number in the file, <times> times, each a
//     read-modify-write under the file's FileMutex;
//   VISTREL_TEST_MODE=settings <file> <prefix> <times>: writes the keys <prefix>0, <prefix>1, ... into
//     the section "tester" of the settings file, each through the profile store and its FileMutex;
//   VISTREL_TEST_MODE=hold-file-lock <file>: takes the file's FileMutex, prints "held", and holds it
//     until its standard input closes;
//   VISTREL_TEST_MODE=share-folder <folder>: holds a shared flock on the folder itself, as anyone
//     who can read it could, prints "held", and holds it until its standard input closes;
//   VISTREL_TEST_MODE=user-name: prints the user name the program goes by;
//   VISTREL_TEST_MODE=executable: prints its own path, folder and name, one a line;
//   VISTREL_TEST_MODE=prompts <program> <times>: shows <times> boxes through makePrompter.
#include "common/IniFile.h"
#include "platform/Executable.h"
#include "platform/LinuxInstanceLock.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int numberFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

// Written to a side file and renamed, so the test never reads half a record.
int record(int argc, char* argv[])
{
    if (const char* file = std::getenv("VISTREL_TEST_RECORD")) {
        const std::string part = std::string(file) + ".part";
        {
            std::ofstream out(part, std::ios::binary);
            out << ::getppid() << '\n';
            for (int i = 1; i < argc; ++i) {
                out.write(argv[i], static_cast<std::streamsize>(std::strlen(argv[i]) + 1));
            }
        }
        std::rename(part.c_str(), file);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(numberFromEnvironment("VISTREL_TEST_SLEEP_MS")));
    return numberFromEnvironment("VISTREL_TEST_EXIT");
}

int holdLock(int argc, char* argv[])
{
    if (argc != 4 && argc != 5) {
        return 2;
    }
    if (const char* uid = std::getenv("VISTREL_TEST_AS_UID")) {
        const auto id = static_cast<uid_t>(std::atoi(uid));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
            return 3;
        }
    }
    vistrel::LinuxInstanceLock lock(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString(),
                                    argc == 5 ? QString::fromUtf8(argv[4]) : QString());
    switch (lock.acquire(QString::fromUtf8(argv[3]))) {
    case vistrel::InstanceLock::State::Acquired:
        std::cout << "Acquired" << std::endl;
        break;
    case vistrel::InstanceLock::State::AlreadyExists:
        std::cout << "AlreadyExists" << std::endl;
        return 0;
    case vistrel::InstanceLock::State::Failed:
        std::cout << "Failed" << std::endl << lock.failureReason().toStdString() << std::endl;
        return 0;
    }
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

// Replaced through a renamed side file, as the settings store does, so the count only survives a
// cycle when the mutex keeps the others out.
int count(int argc, char* argv[])
{
    if (argc != 3) {
        return 2;
    }
    const std::string file = argv[1];
    const auto mutex = vistrel::makeFileMutex(file);
    const std::string part = file + "." + std::to_string(::getpid());
    for (int i = std::atoi(argv[2]); i > 0; --i) {
        mutex->lock();
        long value = 0;
        std::ifstream(file) >> value;
        std::ofstream(part) << value + 1 << '\n';
        std::rename(part.c_str(), file.c_str());
        mutex->unlock();
    }
    return 0;
}

int settings(int argc, char* argv[])
{
    if (argc != 4) {
        return 2;
    }
    const auto mutex = vistrel::makeFileMutex(argv[1]);
    vistrel::IniFile store(argv[1], mutex.get());
    const int times = std::atoi(argv[3]);
    for (int i = 0; i < times; ++i) {
        if (!store.write("tester", argv[2] + std::to_string(i), std::to_string(i))) {
            return 1;
        }
    }
    return 0;
}

int holdFileLock(int argc, char* argv[])
{
    if (argc != 2) {
        return 2;
    }
    const auto mutex = vistrel::makeFileMutex(argv[1]);
    mutex->lock();
    std::cout << "held" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    mutex->unlock();
    return 0;
}

int shareFolder(int argc, char* argv[])
{
    if (argc != 2) {
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) {
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

int executable()
{
    std::cout << vistrel::executablePath().string() << '\n'
              << vistrel::executableFolder().string() << '\n'
              << vistrel::executableName().toStdString() << std::endl;
    return 0;
}

int prompts(int argc, char* argv[])
{
    if (argc != 3) {
        return 2;
    }
    const auto prompter = vistrel::makePrompter(QString::fromUtf8(argv[1]));
    // Long enough that a buffered writer would flush a line in pieces.
    const QString text = QString(5000, QLatin1Char('x'));
    for (int i = std::atoi(argv[2]); i > 0; --i) {
        prompter->message(nullptr, QString::number(i), text, vistrel::Prompter::Icon::None,
                          vistrel::Prompter::Buttons::Ok);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const char* mode = std::getenv("VISTREL_TEST_MODE");
    if (mode && std::strcmp(mode, "hold-lock") == 0) {
        return holdLock(argc, argv);
    }
    if (mode && std::strcmp(mode, "count") == 0) {
        return count(argc, argv);
    }
    if (mode && std::strcmp(mode, "settings") == 0) {
        return settings(argc, argv);
    }
    if (mode && std::strcmp(mode, "hold-file-lock") == 0) {
        return holdFileLock(argc, argv);
    }
    if (mode && std::strcmp(mode, "share-folder") == 0) {
        return shareFolder(argc, argv);
    }
    if (mode && std::strcmp(mode, "user-name") == 0) {
        std::cout << vistrel::makeUserAccount()->userName().toStdString() << std::endl;
        return 0;
    }
    if (mode && std::strcmp(mode, "executable") == 0) {
        return executable();
    }
    if (mode && std::strcmp(mode, "prompts") == 0) {
        return prompts(argc, argv);
    }
    return record(argc, argv);
}
