#include "AtomicFile.h"

#include "UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

// The standard library can neither create a file only when it is new, nor keep permissions
// exactly, nor make a file and its folder reach the disk: these few calls are POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

// Built by appending: GCC 12 at -O3 takes `"literal" + std::string&&` (an insert at the front)
// for an overlapping copy and warns (-Wrestrict), though there is none.
std::string quoted(const std::filesystem::path& file, std::string_view after)
{
    std::string text(1, '"');
    text += file.string();
    text += '"';
    text += after;
    return text;
}

std::string temporaryPrefix(const std::filesystem::path& file)
{
    std::string prefix(1, '.');
    prefix += file.filename().string();
    prefix += kTemporaryMark;
    return prefix;
}

// A name no other writer uses at the same moment: threads differ by the counter, processes (and
// repeated runs) by the random part. O_EXCL then refuses a file that exists anyway.
std::filesystem::path temporarySibling(const std::filesystem::path& file)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    const unsigned long long unique = seed ^ (static_cast<unsigned long long>(++counter) << 40);
    return file.parent_path() / (temporaryPrefix(file) + std::to_string(unique));
}

// Whether `folder` is the user's alone: owned by him, and nobody else may write into it.
bool isOwnFolder(const std::filesystem::path& folder)
{
    struct stat info = {};
    return ::stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a write lands in. A link the user made is followed to its target, so that it stays; but
// only in a folder that is his alone. In a folder that others may write (a shared portable folder)
// anyone could have planted the link, to have this user's program write over another of his
// files: there the link itself is replaced, and nothing is written through it.
std::filesystem::path writeTarget(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)) || !isOwnFolder(file.parent_path())) {
        return file;
    }
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    return ec ? file : target;
}

// A file without any write permission is read-only even for a user whom permissions do not stop
// (root); one that the user may not write is read-only to him. Either way the write is refused.
std::string refusalToReplace(const std::filesystem::path& file, const struct stat& info)
{
    if (!S_ISREG(info.st_mode)) {
        return "Cannot replace \"" + file.string() + "\": it is not a regular file.";
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return "Cannot replace \"" + file.string() + "\": the file is read-only.";
    }
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        return "Cannot replace \"" + file.string() + "\": " + errorText(errno) + ".";
    }
    return {};
}

// Permissions of a new file: what the umask left, plus read and write for the group and for others
// where the folder lets them write (a portable folder shared by several users). A sticky folder
// such as /tmp lets everyone create files, not share them, and adds nothing.
mode_t newFileMode(mode_t created, const std::filesystem::path& folder)
{
    struct stat info = {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) != 0) {
        return created;
    }
    mode_t mode = created;
    if ((info.st_mode & S_IWGRP) != 0) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if ((info.st_mode & S_IWOTH) != 0) {
        mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A rename is only lasting once the folder that holds it has reached the disk.
void syncFolder(const std::filesystem::path& folder)
{
    const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

} // namespace

std::string replaceFileAtomically(const std::filesystem::path& requested, std::string_view bytes, Durability durability)
{
    if (requested.filename().empty()) {
        return quoted(requested, " does not name a file.");
    }
    const std::filesystem::path file = writeTarget(requested);

    // A link still here is one that is not followed: it is replaced as if it were missing.
    struct stat old = {};
    const bool replacing = ::lstat(file.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
    if (replacing) {
        if (std::string refusal = refusalToReplace(file, old); !refusal.empty()) {
            return refusal;
        }
    } else if (!S_ISLNK(old.st_mode) && errno != ENOENT) {
        return "Cannot replace \"" + file.string() + "\": " + errorText(errno) + ".";
    }

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporarySibling(file);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return "Cannot create a file in \"" + file.parent_path().string() + "\": " + errorText(errno) + ".";
    }
    UniqueFd out(fd);

    // From here on the temporary file is ours: whatever goes wrong, it must not stay behind.
    struct TemporaryRemover
    {
        const std::filesystem::path* path;
        ~TemporaryRemover()
        {
            if (path) {
                ::unlink(path->c_str());
            }
        }
    } remover{&temporary};

    // The replacement keeps the permissions of the file it replaces.
    struct stat created = {};
    mode_t mode = 0;
    if (replacing) {
        mode = old.st_mode & 07777;
    } else if (::fstat(out.get(), &created) == 0) {
        mode = newFileMode(created.st_mode & 07777, file.parent_path());
    }
    if (mode != 0) {
        ::fchmod(out.get(), mode);
    }

    // Without the sync the rename could reach the disk before the data, and a power cut would
    // leave an empty file in place of the old one.
    const bool synced = durability == Durability::Synced;
    if (!writeAll(out.get(), bytes) || (synced && ::fsync(out.get()) != 0)) {
        const int error = errno;
        return "Cannot write \"" + file.string() + "\": " + errorText(error) + ".";
    }
    if (!out.close()) {
        return "Cannot write \"" + file.string() + "\": " + errorText(errno) + ".";
    }

    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        return "Cannot replace \"" + file.string() + "\": " + errorText(errno) + ".";
    }
    remover.path = nullptr;
    if (synced) {
        syncFolder(file.parent_path());
    }
    return {};
}

void removeStaleTemporaries(const std::filesystem::path& requested)
{
    const std::filesystem::path file = writeTarget(requested);
    const std::string prefix = temporaryPrefix(file);
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code ignored;
        if (it->symlink_status(ignored).type() != std::filesystem::file_type::regular) {
            continue;
        }
        const auto modified = std::filesystem::last_write_time(it->path(), ignored);
        if (!ignored && std::filesystem::file_time_type::clock::now() - modified >= kStaleTemporaryAge) {
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

} // namespace vistrel
