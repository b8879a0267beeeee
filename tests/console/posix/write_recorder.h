// Counts the write(2) calls the console makes, through write_all's hook, and
// lets them through to the real descriptor.
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "terminal/write_all.h"

struct RecordedWrite {
    int fd;
    std::size_t size;
};

inline std::vector<RecordedWrite> &recorded_writes()
{
    static std::vector<RecordedWrite> writes;
    return writes;
}

inline ssize_t recording_write(int fd, const void *data, std::size_t size)
{
    recorded_writes().push_back({fd, size});
    return ::write(fd, data, size);
}

// The sizes of the writes made to `fd`, in order.
inline std::vector<std::size_t> writes_to(int fd)
{
    std::vector<std::size_t> sizes;
    for (const RecordedWrite &w : recorded_writes()) {
        if (w.fd == fd) {
            sizes.push_back(w.size);
        }
    }
    return sizes;
}

inline void start_recording()
{
    recorded_writes().clear();
    recorded_writes().reserve(256);
    write_all_use(recording_write);
}
