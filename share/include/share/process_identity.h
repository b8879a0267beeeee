// A process as the kernel names it, for the board's lock and user table: its
// pid together with its start time, so that a pid the kernel hands out again
// to a later process is never taken for the one that used the board.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits 0..31 the pid, bits 32..63 the low 32 bits of the process's start
// time (clock ticks after boot, field 22 of /proc/<pid>/stat).  0 is nobody.
using BoardWho = std::uint64_t;

inline constexpr BoardWho BOARD_NOBODY = 0;

inline constexpr long board_who_pid(BoardWho who)
{
    return static_cast<long>(who & 0xFFFFFFFFu);
}

// The identity of the process `pid` as it runs now: BOARD_NOBODY when there
// is no such process, or it has ended (a zombie counts as ended).
BoardWho process_identity(long pid);

// Whether `who` still runs: the same pid with the same start time.
bool process_alive(BoardWho who);

// Whether this process is `ancestor` or was started under it (its child,
// grandchild, ...): the parents are followed through /proc.
bool process_descends_from(BoardWho ancestor);

// This process's identity, looked up once and again after a fork (a child
// is a process of its own).  The lookup reads /proc; afterwards it is a load.
extern BoardWho process_self_known; // BOARD_NOBODY until looked up
BoardWho process_self_lookup(void);
inline BoardWho process_self(void)
{
    return process_self_known != BOARD_NOBODY ? process_self_known : process_self_lookup();
}

// The state letter of `pid` in /proc/<pid>/stat ('R', 'S', 'T' stopped, 't'
// stopped by a tracer, ...), or '\0' when it cannot be read.
char process_state(long pid);

// The command name of `pid` (/proc/<pid>/comm, at most 15 bytes), bytes
// outside printable ASCII shown as '?'; false when it cannot be read.
bool process_name(long pid, char *name, std::size_t size);
