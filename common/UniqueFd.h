#pragma once

#include <utility>

#include <unistd.h>

namespace vistrel {

// Owns a file descriptor and closes it when it goes out of scope.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.take()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.take());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int take() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Closes now and tells whether the close succeeded: a write's last error may only show here.
    bool close() { return ::close(take()) == 0; }

private:
    int m_fd;
};

} // namespace vistrel
