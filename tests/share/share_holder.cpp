// A program using a share that lives at the start of a file, for the tests
// that run it in a pid namespace of its own: it enters the table and then,
// by its first argument after the file,
//   lock     takes the lock and keeps it,
//   control  takes relay control and keeps it,
//   sees     ends 0 when another program holds relay control, 1 when not,
// and prints "ready <pid>" (its pid as the share knows it) once there.  It
// keeps what it took until it is killed.  A third argument puts the share
// at that byte of the file (a simulated board's state file: 4352).
#include "share/board_share.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: share_holder FILE lock|control|sees [OFFSET]\n");
        return 2;
    }
    const long offset = argc == 4 ? std::atol(argv[3]) : 0;
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    void *mapping = fd < 0 ? MAP_FAILED
                           : mmap(nullptr, static_cast<std::size_t>(offset) + sizeof(BoardShare),
                                  PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        std::perror(argv[1]);
        return 3;
    }
    auto *share = reinterpret_cast<BoardShare *>(static_cast<char *>(mapping) + offset);
    board_share_file(share, fd, offset);
    const BoardWho me = process_self();
    board_share_join(share, me, "share_holder");
    const char *what = argv[2];
    if (std::strcmp(what, "sees") == 0) {
        return board_share_control_other(share, me) != BOARD_NOBODY ? 0 : 1;
    }
    if (std::strcmp(what, "lock") == 0) {
        board_share_lock(share, me);
    } else if (std::strcmp(what, "control") == 0) {
        BoardWho holder = BOARD_NOBODY;
        if (board_share_control_take(share, me, &holder) != 0) {
            return 4;
        }
    } else {
        return 2;
    }
    std::printf("ready %ld\n", board_who_pid(me));
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
