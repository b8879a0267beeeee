/*
 * Takes the text through open, write, close and rename in turn, and sends a failure at any step
 * through one lambda that removes the temporary file and words the reason, so the old metrics file
 * stays as it was.
 */
#include "metrics_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{

std::string metrics_path(const std::string &dir, const std::string &bench)
{
    return dir + "/tovrik_mqtt_" + bench + ".prom";
}

std::string write_metrics(const std::string &path, const std::string &text)
{
    const auto slash = path.rfind('/');
    // Without a slash, npos + 1 wraps to 0, so the folder part is empty and the whole path is the
    // name.
    const std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
    const auto failed = [&](const char *what) {
        // Kept first, since unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::string("metrics file ") + tools_common::escaped_path(path) + ": cannot " +
               what + ": " + std::strerror(error);
    };
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return failed("be written");
    }
    std::size_t done = 0;
    // write may take only part of the text, so each pass goes on from done.
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            ::close(fd);
            return failed("be written");
        }
        done += static_cast<std::size_t>(wrote);
    }
    // close can report a write error held back until now, so it has to succeed before the rename.
    if (::close(fd) != 0) {
        return failed("be written");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return failed("be put in place");
    }
    return "";
}

} // namespace tovrik_mqtt
