/*
 * Runs gnuplot as a child process on a temporary script file and turns the outcome into one line
 * of text, empty for success. Its stderr is read through a pipe to the end, and only then is the
 * process waited for. Once the file exists, each way out removes it.
 */
#include "plot/gnuplot_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/unique_fd.h"

extern char **environ;

namespace tovrik_io
{
namespace
{

constexpr const char *NO_GNUPLOT = "plot needs gnuplot (Debian: apt install gnuplot-nox)";

// One write may take only part of the text or be interrupted by a signal, so the rest is offered
// again from `done`.
bool write_all(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The first line gnuplot said that is not blank nor its pointer at the
// script's column ("^"): what went wrong.
std::string first_line(const std::string &said)
{
    std::size_t at = 0;
    while (at < said.size()) {
        // The last line may lack a newline, hence the min. For "\n   ^\n  bad\n" the empty line
        // and the caret line are skipped and "bad" is returned.
        const std::size_t end = std::min(said.find('\n', at), said.size());
        const std::string line = said.substr(at, end - at);
        if (line.find_first_not_of(" \t^") != std::string::npos) {
            return line.substr(line.find_first_not_of(" \t"));
        }
        at = end + 1;
    }
    return "no reason given";
}

} // namespace

std::string run_gnuplot(const std::string &script)
{
    const char *folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkstemp replaces the X's in place, so `path` then holds the
    // real name.
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/tovrik-plot-XXXXXX";
    const UniqueFd file(::mkstemp(path.data()));
    if (!file.valid()) {
        return "cannot write the plot's script in " + path.substr(0, path.rfind('/')) + ": " +
               std::strerror(errno);
    }
    const bool written = write_all(file.get(), script);
    if (!written) {
        const int error = errno;
        ::unlink(path.c_str());
        return "cannot write the plot's script " + path + ": " + std::strerror(error);
    }
    int said[2];
    // Close-on-exec keeps both pipe ends out of gnuplot; the copy made on descriptor 2 stays open
    // there.
    if (::pipe2(said, O_CLOEXEC) != 0) {
        ::unlink(path.c_str());
        return std::string("cannot run gnuplot: ") + std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said[1], 2);
    char program[] = "gnuplot";
    char *argv[] = {program, path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(said[1]);
    std::string told;
    if (spawned == 0) {
        char buffer[4096];
        // Our write end is closed by now, or read would never report the end. Reading before
        // waitpid keeps gnuplot from blocking on a full pipe.
        while (true) {
            const ssize_t got = ::read(said[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            told.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(said[0]);
    int status = 0;
    if (spawned == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(path.c_str());
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned == ENOENT) {
        return NO_GNUPLOT;
    }
    if (spawned != 0) {
        return std::string("cannot run gnuplot: ") + std::strerror(spawned);
    }
    // An end by a signal counts as a failure too, not only a nonzero status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "gnuplot could not draw the plot: " + first_line(told);
    }
    return {};
}

} // namespace tovrik_io
