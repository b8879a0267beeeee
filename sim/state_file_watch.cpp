/*
 * Tells a running program that the state file it has mapped was truncated, overwritten, unlinked
 * or swapped. Watching registers the mapping with the fault handling of os/mapping_faults.h; a
 * later check combines what that noticed with the file's present size, the header seen through the
 * mapping and the identity of whatever the path now names. The first test that matches decides the
 * message.
 */
#include "sim/state_file_watch.h"

#include <cerrno>
#include <sys/stat.h>

#include "os/mapping_faults.h"
#include "os/message_text.h"

namespace
{

} // namespace

void state_file_watch_faults(const StateFile *file)
{
    if (file->state == nullptr) {
        return;
    }
    mapping_faults_watch(file->state, sizeof(SimState));
    mapping_faults_handle();
}

void state_file_unwatch(const StateFile *file)
{
    mapping_faults_forget(file->state);
}

int state_file_check(const StateFile *file, const char *path, char *message, std::size_t msize)
{
    if (file->state == nullptr) {
        return 0;
    }
    struct stat held;
    const bool known = ::fstat(file->fd, &held) == 0;
    // A handled fault shows a cut that an access has run into, the size one that no access has met
    // yet. This must precede the header test: after a fault the mapping reads as zeros, and the
    // cut would be reported as written over.
    if (mapping_faults_cut(file->state) ||
        (known && held.st_size < static_cast<off_t>(sizeof(SimState)))) {
        return message_fail(
            ESTALE, message, msize,
            "simulated board state file %s: cut short while in use (another program "
            "truncated it); the board it held is lost: reset it (tovrik-sim reset) and "
            "start again",
            path);
    }
    // Written over in place (same file, same size): the header is the
    // first thing that is no longer the board's.
    const SimState *state = file->state;
    if (sim_load(state->magic) != SIM_STATE_MAGIC ||
        sim_load(state->version) != SIM_STATE_VERSION ||
        sim_load(state->size) != sizeof(SimState)) {
        return message_fail(ESTALE, message, msize,
                            "simulated board state file %s: written over while in use (it no "
                            "longer holds a board of this version); the board it held is lost: "
                            "remove the file and start again (tovrik-sim reset, or the console, "
                            "makes a fresh board)",
                            path);
    }
    // Another file at the path first: one renamed over it unlinks this one
    // too, and starting again then takes that file, not a fresh board.
    struct stat named;
    const bool still_named = ::stat(path, &named) == 0;
    // held is filled only when fstat succeeded, so each use of it is guarded by known.
    const bool another =
        still_named && known && (named.st_dev != held.st_dev || named.st_ino != held.st_ino);
    // A file moved to another name still has a link, but its path leads nowhere, so it counts as
    // removed as well.
    if (!another && ((known && held.st_nlink == 0) || !still_named)) {
        return message_fail(ESTALE, message, msize,
                            "simulated board state file %s: removed while in use; the board it "
                            "held is lost: start again on a fresh board (tovrik-sim reset, or "
                            "the console, makes one)",
                            path);
    }
    if (another) {
        return message_fail(ESTALE, message, msize,
                            "simulated board state file %s: replaced by another file while in use; "
                            "start again to use that one",
                            path);
    }
    return 0;
}
