/*
 * Turns lost standard output into one message on stderr and a failing exit status, however many
 * checks notice it.
 */
#include "os/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

bool reported = false;
char kept[1 << 20];

} // namespace

void output_keep_until_flush(void)
{
    // Must come before anything is written to stdout; the buffer is static because the stream uses
    // it until exit.
    std::setvbuf(stdout, kept, _IOFBF, sizeof kept);
}

void output_report_failure(const char *program, int error)
{
    if (reported) {
        return;
    }
    reported = true;
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", program, std::strerror(error));
    } else {
        std::fprintf(stderr, "%s: cannot write the output\n", program);
    }
}

bool output_flush_checked(const char *program)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // A flush can succeed after an earlier write failed, so the stream's error flag is checked
    // too.
    if (flushed && std::ferror(stdout) == 0) {
        return true;
    }
    // An error seen by an earlier write has no errno left to name.
    output_report_failure(program, flushed ? 0 : error);
    return false;
}

int output_finish(const char *program, int status)
{
    // A status that already tells of a failure is kept.
    if (!output_flush_checked(program) && status == 0) {
        return 1;
    }
    return status;
}
