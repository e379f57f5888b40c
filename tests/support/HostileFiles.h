#pragma once

// Things a user, a mistake or another program can put where a reader expects its file, and what
// each reader must do with them: answer soon, not crash, fall back as documented, and overwrite
// nothing it was not meant to write.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace vistrel::testing {

enum class Hostile
{
    Fifo,       // nobody writes to it: a blocking open never returns
    Folder,     // a folder of the file's name
    DeviceLink, // a link to /dev/zero: endless zeros
    SparseHuge, // 64 GiB of holes, made in an instant
    Garbage,    // bytes of no format at all
    ReadOnly,   // a good file that its user made read-only
    Link,       // a link to a good file elsewhere
};

inline const char* hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
        return "fifo";
    case Hostile::Folder:
        return "folder";
    case Hostile::DeviceLink:
        return "device link";
    case Hostile::SparseHuge:
        return "sparse huge";
    case Hostile::Garbage:
        return "garbage";
    case Hostile::ReadOnly:
        return "read-only";
    case Hostile::Link:
        return "link";
    }
    return "?";
}

inline void PrintTo(Hostile kind, std::ostream* out)
{
    *out << hostileName(kind);
}

// True for the kinds that are no readable file of the reader's format at all.
inline bool isUnreadable(Hostile kind)
{
    return kind == Hostile::Fifo || kind == Hostile::Folder || kind == Hostile::DeviceLink ||
           kind == Hostile::SparseHuge;
}

inline std::string garbageBytes()
{
    std::string bytes;
    for (unsigned i = 0; i < 70000; ++i) {
        bytes.push_back(static_cast<char>((i * 7919u + (i >> 7)) & 0xFF));
    }
    return bytes;
}

// Puts the hostile thing at `file`; `good` is the content of a good file, for the kinds that
// hold one (read-only, link). The link's target lies in `folder`/elsewhere.
inline void plantHostile(Hostile kind, const std::filesystem::path& file, const std::string& good,
                         const TempFolder& folder)
{
    namespace fs = std::filesystem;
    switch (kind) {
    case Hostile::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        break;
    case Hostile::Folder:
        fs::create_directory(file);
        writeBytes(file / "inside", "x");
        break;
    case Hostile::DeviceLink:
        fs::create_symlink("/dev/zero", file);
        break;
    case Hostile::SparseHuge:
        writeBytes(file, "");
        fs::resize_file(file, std::uintmax_t{64} << 30);
        break;
    case Hostile::Garbage:
        writeBytes(file, garbageBytes());
        break;
    case Hostile::ReadOnly:
        writeBytes(file, good);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
    case Hostile::Link:
        fs::create_directories(folder / "elsewhere");
        writeBytes(folder / "elsewhere" / "target", good);
        fs::create_symlink(folder / "elsewhere" / "target", file);
        break;
    }
}

// What a path is now, enough to see that a write left it alone: its kind, size, permissions,
// link target and, for a small regular file, its bytes.
struct PathState
{
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    std::string linkTarget;
    std::string bytes;
    friend bool operator==(const PathState&, const PathState&) = default;
};

inline PathState stateOf(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    PathState state;
    const fs::file_status status = fs::symlink_status(file, ec);
    state.type = status.type();
    state.permissions = status.permissions();
    if (state.type == fs::file_type::symlink) {
        state.linkTarget = fs::read_symlink(file, ec).string();
    }
    if (state.type == fs::file_type::regular) {
        state.size = fs::file_size(file, ec);
        if (state.size < (1u << 20)) {
            state.bytes = readBytes(file);
        }
    }
    return state;
}

// Runs `work` on a thread of its own and gives its result, or nothing when it has not returned
// within `limit`. A reader that hangs then fails its test instead of hanging the whole run; the
// stuck thread is left behind and ends with the process.
template <typename Work>
auto withinDeadline(Work work, std::chrono::seconds limit = std::chrono::seconds(20)) -> std::optional<decltype(work())>
{
    using Result = decltype(work());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    std::thread([promise, work]() mutable { promise->set_value(work()); }).detach();
    if (future.wait_for(limit) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

inline const Hostile kAllHostileKinds[] = {Hostile::Fifo,       Hostile::Folder,  Hostile::DeviceLink,
                                           Hostile::SparseHuge, Hostile::Garbage, Hostile::ReadOnly,
                                           Hostile::Link};

} // namespace vistrel::testing
