#include "AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

namespace vistrel {

namespace {

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string lastErrorText()
{
    return std::generic_category().message(errno);
}

// A name no other writer uses at the same moment: threads differ by the counter, processes (and
// repeated runs) by the random part. "wbx" then refuses to open a file that exists anyway.
std::filesystem::path temporarySibling(const std::filesystem::path& file)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    const unsigned long long unique = seed ^ (static_cast<unsigned long long>(++counter) << 40);
    std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(unique);
    return file.parent_path() / name;
}

} // namespace

std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    if (file.filename().empty())
        return "\"" + file.string() + "\" does not name a file.";

    std::filesystem::path temporary;
    FileHandle out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temporary = temporarySibling(file);
        errno = 0;
        out.reset(std::fopen(temporary.c_str(), "wbx"));
        if (!out && errno != EEXIST)
            break;
    }
    if (!out)
        return "Cannot create a file in \"" + file.parent_path().string() + "\": " + lastErrorText() + ".";

    // From here on the temporary file is ours: whatever goes wrong, it must not stay behind.
    struct TemporaryRemover
    {
        const std::filesystem::path* path;
        ~TemporaryRemover()
        {
            if (path) {
                std::error_code ignored;
                std::filesystem::remove(*path, ignored);
            }
        }
    } remover{&temporary};

    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    const int writeError = errno;
    const bool flushed = written && std::fflush(out.get()) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !flushed || !closed) {
        errno = !written ? writeError : !flushed ? flushError : errno;
        return "Cannot write \"" + file.string() + "\": " + lastErrorText() + ".";
    }

    // The replacement keeps the permissions of the file it replaces (a missing one gets the default).
    std::error_code ec;
    const auto oldStatus = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::exists(oldStatus))
        std::filesystem::permissions(temporary, oldStatus.permissions(), ec);

    std::filesystem::rename(temporary, file, ec);
    if (ec)
        return "Cannot replace \"" + file.string() + "\": " + ec.message() + ".";
    remover.path = nullptr;
    return {};
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file)
{
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return std::nullopt;
    FileHandle in(std::fopen(file.c_str(), "rb"));
    if (!in)
        return std::nullopt;
    // The size is only a first guess for the buffer: the file may grow or shrink while it is read.
    std::error_code sizeError;
    const auto expected = std::filesystem::file_size(file, sizeError);
    std::string content;
    std::size_t used = 0;
    std::size_t chunk = sizeError ? 0 : static_cast<std::size_t>(expected) + 1;
    for (;;) {
        chunk = std::max<std::size_t>(chunk, 64 * 1024);
        content.resize(used + chunk);
        const std::size_t got = std::fread(content.data() + used, 1, chunk, in.get());
        used += got;
        if (got < chunk)
            break;
        chunk = used; // doubles the buffer while the file goes on
    }
    content.resize(used);
    if (std::ferror(in.get()))
        return std::nullopt;
    return content;
}

} // namespace vistrel
