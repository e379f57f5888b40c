#include "DataFolder.h"

#include "common/AppFolder.h"
#include "common/Product.h"
#include "common/UniqueFd.h"
#include "platform/StringConversion.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

namespace fs = std::filesystem;

bool isPortable(const fs::path& appFolder)
{
    struct stat mark = {};
    const bool installed = ::lstat(appFile(appFolder, appfiles::kInstalledMark).c_str(), &mark) == 0;
    return !installed && ::access(appFolder.c_str(), W_OK | X_OK) == 0;
}

// mkdir -p with 0700 for each folder it creates. Returns 0, or the errno of the step that failed.
int makeFolders(const fs::path& folder)
{
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        // Some file systems say "read-only" or "denied" before "exists" for a folder already there.
        const int error = errno;
        struct stat existing = {};
        if (::stat(partial.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
            return error;
        }
    }
    struct stat info = {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return errno;
    }
    return 0;
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies `from` into a temporary file beside `to` and links it in under its name, so that `to`
// appears whole or not at all, and a file that another program made meanwhile is kept.
void copyOnce(const fs::path& from, const fs::path& to)
{
    struct stat info = {};
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
        return;
    }
    // Only a regular file is read; a FIFO would block the start, a device would never end.
    const UniqueFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }

    std::string temporary = to.string() + ".XXXXXX";
    const UniqueFd target(::mkstemp(temporary.data()));
    if (!target.valid()) {
        return;
    }
    std::array<char, 64 * 1024> buffer{};
    bool copied = true;
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || !writeAll(target.get(), buffer.data(), static_cast<std::size_t>(got))) {
            copied = false;
        }
        if (got <= 0) {
            break;
        }
    }
    if (copied && ::fsync(target.get()) == 0) {
        // link() refuses when another process made the copy first: that copy stands.
        [[maybe_unused]] const int linked = ::link(temporary.c_str(), to.c_str());
    }
    ::unlink(temporary.c_str());
}

// A portable folder that others may write lets them change this user's settings and library, or
// put links in their place: saves replace such a link rather than write through it, and the user
// is told once, on standard error, where a terminal or the session's log shows it.
void warnWhenSharedPortably(const fs::path& appFolder)
{
    struct stat info = {};
    if (::stat(appFolder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return;
    }
    static bool warned = false;
    if (std::exchange(warned, true)) {
        return;
    }
    const std::string line = std::string(product::kTitle) + ": the application folder \"" + appFolder.string() +
                             "\" can be written by other users, who can change the settings and the library kept "
                             "in it.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

DataFolder locateDataFolder(const fs::path& appFolder, const SpecialFolders& specialFolders)
{
    if (isPortable(appFolder)) {
        warnWhenSharedPortably(appFolder);
        return {appFolder, {}};
    }

    const QString appData = specialFolders.folder(SpecialFolders::kAppData);
    if (appData.isEmpty()) {
        return {{},
                QStringLiteral("%1 cannot keep its settings and library: neither XDG_DATA_HOME nor HOME "
                               "names an absolute folder.")
                    .arg(fromStd(product::kTitle))};
    }
    const fs::path folder = fs::path(QFile::encodeName(appData).toStdString()) / appfiles::kDataFolder;
    if (const int error = makeFolders(folder); error != 0) {
        return {{},
                QStringLiteral("%1 cannot keep its settings and library in \"%2\": %3.")
                    .arg(fromStd(product::kTitle), QFile::decodeName(folder.c_str()),
                         QString::fromLocal8Bit(std::strerror(error)))};
    }
    for (const std::string_view name : {appfiles::kSettings, appfiles::kLibrary}) {
        copyOnce(appFile(appFolder, name), appFile(folder, name));
    }
    return {folder, {}};
}

bool reportDataFolderProblem(const DataFolder& data, Prompter& prompter)
{
    if (data.problem.isEmpty()) {
        return false;
    }
    prompter.message(nullptr, fromStd(product::kTitle), data.problem, Prompter::Icon::Critical, Prompter::Buttons::Ok);
    return true;
}

} // namespace vistrel
