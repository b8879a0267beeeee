// One open file descriptor, closed when its owner goes: for code that opens a
// descriptor and leaves on several paths.  No allocation and no exceptions,
// so the lean parts (the board platforms, the simulated board) use it too.
#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

class UniqueFd
{
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Hands the descriptor to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor held, if any, and takes `fd`.  errno is kept, so
    // that a failure being reported is not overwritten by the close.
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};
