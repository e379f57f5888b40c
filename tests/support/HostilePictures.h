#pragma once

#include "platform/PictureReader.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel::testing {

// Files that stand where a picture is expected and must be refused, by the preview and the
// wallpaper alike, at once.
struct HostilePicture
{
    std::string what;
    std::filesystem::path path;
    bool refused = true;
};

// Makes each kind of hostile picture in `folder`; `testData` is the folder of the test fixtures.
inline std::vector<HostilePicture> makeHostilePictures(const std::filesystem::path& folder,
                                                       const std::filesystem::path& testData)
{
    namespace fs = std::filesystem;
    std::vector<HostilePicture> made;
    const auto copy = [&](const char* what, const char* fixture, const char* name) {
        fs::copy_file(testData / "pictures" / fixture, folder / name);
        made.push_back({what, folder / name});
    };

    const fs::path fifo = folder / "pipe.jpg";
    if (::mkfifo(fifo.c_str(), 0600) == 0) {
        made.push_back({"a pipe that nobody writes", fifo});
    }
    fs::create_directory(folder / "folder.jpg");
    made.push_back({"a folder", folder / "folder.jpg"});
    fs::create_symlink("/dev/zero", folder / "zero.jpg");
    made.push_back({"a link to /dev/zero", folder / "zero.jpg"});
    fs::create_symlink("/dev/urandom", folder / "random.jpg");
    made.push_back({"a link to /dev/urandom", folder / "random.jpg"});

    const fs::path png = folder / "really-a-png.jpg";
    QImage(16, 12, QImage::Format_RGB32).save(QFile::decodeName(png.c_str()), "PNG");
    const bool pngAccepted = std::find(kPictureFormats.begin(), kPictureFormats.end(), "png") != kPictureFormats.end();
    made.push_back({"a PNG named .jpg", png, !pngAccepted});
    const fs::path ppm = folder / "really-a-ppm.jpg";
    QImage(16, 12, QImage::Format_RGB32).save(QFile::decodeName(ppm.c_str()), "PPM");
    made.push_back({"a PPM named .jpg", ppm});

    copy("a text file named .jpg", "text-file-named.jpg", "text.jpg");
    copy("a JPEG cut in half", "truncated-half.jpg", "truncated.jpg");
    copy("a PNG cut in half", "truncated-half.png", "truncated.png");
    copy("a WebP cut in half", "truncated-half.webp", "truncated.webp");
    copy("a JPEG claiming 8000 x 8000, cut short", "claims-8000x8000.jpg", "huge.jpg");
    copy("a JPEG claiming 60000 x 60000", "claims-60000x60000.jpg", "enormous.jpg");
    made.push_back({"a missing file", folder / "missing.jpg"});
    return made;
}

// Guards a call that must return at once. If it has not returned when the deadline passes, the
// guard opens every pipe in `pipes` for writing, which wakes a reader blocked on one, and remembers
// that it had to: the test then fails instead of hanging.
class HangGuard
{
public:
    HangGuard(std::vector<std::filesystem::path> pipes, int seconds)
        : m_pipes(std::move(pipes)), m_thread([this, seconds] { watch(seconds); })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    bool fired() const { return m_fired; }

private:
    void watch(int seconds)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
            return;
        }
        m_fired = true;
        // A blocked reader may open the next pipe after this one: keep waking until released.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; })) {
            for (const auto& pipe : m_pipes) {
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }

    std::vector<std::filesystem::path> m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};

// The paths of `pictures`, for a HangGuard.
inline std::vector<std::filesystem::path> pathsOf(const std::vector<HostilePicture>& pictures)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& picture : pictures) {
        paths.push_back(picture.path);
    }
    return paths;
}

} // namespace vistrel::testing
