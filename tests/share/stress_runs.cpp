/*
 * Runs several forked programs against one simulated board and judges from the parent whether
 * their sharing held. Each run creates and resets the state file, then starts children that reach
 * it through the driver by way of TOVRIK_SIM_STATE. The parent watches the same file through its
 * own SimBoard, reading the relay shadow and latch, the trace ring or the lock word, and collects
 * the children with waitpid. The answer is an Outcome: whether the run passed, and a sentence with
 * its figures or the first failure.
 */
#include "share/stress_runs.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <tovrik.h>

#include "driver/platform/board_claim.h"
#include "sim/sim_control.h"
#include "trace_decode.h"

namespace sharing_stress
{
namespace
{

using Clock = std::chrono::steady_clock;

// Forks a program that runs `body` on the board at `path` as a program of
// its own (the parent's mapping, if any, given up first) and ends with its
// result.
template <typename Body> pid_t start_program(const std::string &path, Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The path is set and the inherited claim released before the body makes its first driver
        // call, so that call opens this run's file.
        setenv("TOVRIK_SIM_STATE", path.c_str(), 1);
        board_release();
        // _exit skips the exit handlers and buffered output copied from the parent, which would
        // otherwise run or be printed a second time.
        _exit(body());
    }
    return pid;
}

// Reaps the child and folds both ways of ending into one number: the exit status itself, or 128
// plus the signal, so SIGKILL gives 137. A failed wait gives -1.
int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uint32_t shadow_of(const sim::Snapshot &view)
{
    // The high half starts at relay 16: low 0x0020 with high 0x0001 makes 0x10020, relays 5 and
    // 16. The mask drops bits beyond the last relay.
    return (view.relay_shadow_lo | (std::uint32_t{view.relay_shadow_hi} << 16)) &
           ((1u << RELAY_COUNT) - 1u);
}

// Every transfer the relay ring holds, decoded: how many, and the first that
// is not whole (43 writes, no departure from the protocol).
std::string check_transfers(const sim::SimBoard &board, int *whole)
{
    tovrik_sim::RelayTransferDecoder decoder;
    const sim::TraceRead read = board.relay_trace_from(1);
    bool first = true;
    *whole = 0;
    for (const sim::TraceEntry &entry : read.entries) {
        // Most entries finish no transfer and yield nothing, so one still incomplete at the end of
        // the ring is neither counted nor faulted.
        const auto transfer = decoder.feed(entry);
        if (!transfer) {
            continue;
        }
        if (first && (read.missed > 0 || transfer->start_missing)) {
            first = false; // the ring's oldest transfer may have lost its start
            continue;
        }
        first = false;
        if (transfer->writes != RELAY_TRANSFER_WRITES || !transfer->departures.empty()) {
            return "a transfer of " + std::to_string(transfer->writes) +
                   " writes: " + tovrik_sim::describe_transfer(*transfer);
        }
        ++*whole;
    }
    return {};
}

} // namespace

// Every program owns the relay with its own number, so the count of programs must not exceed the
// count of relays. All of them rewrite the same shadow word, and an update made from a stale copy
// would undo a neighbour's bit.
Outcome switch_distinct_relays(const std::string &path, int programs, double seconds)
{
    sim::SimBoard board;
    if (const sim::SimStatus opened = board.open(path, sim::OpenMode::create); !opened.ok()) {
        return {false, opened.message};
    }
    board.reset();
    // Fixed before the forks, so all children work toward the same moment and overlap for nearly
    // the whole run.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    std::vector<pid_t> pids;
    for (int n = 0; n < programs; ++n) {
        pids.push_back(start_program(path, [n, end] {
            const auto relay = static_cast<std::uint16_t>(n);
            long switched = 0;
            while (Clock::now() < end) {
                relay_set(relay);
                relay_clear(relay);
                switched += 2;
            }
            // Even programs leave their relay on and odd ones off; with eight programs the word
            // must end as 0x55.
            if (n % 2 == 0) {
                relay_set(relay);
            }
            return switched > 0 ? 0 : 1;
        }));
    }
    std::uint32_t expected = 0;
    for (int n = 0; n < programs; ++n) {
        // The snapshot below is final only because every child has been reaped by then.
        if (exit_code(pids[n]) != 0) {
            return {false, "program " + std::to_string(n) + " did not run to its end"};
        }
        if (n % 2 == 0) {
            expected |= 1u << n;
        }
    }
    const sim::Snapshot view = board.snapshot();
    if (shadow_of(view) != expected || view.relay_outputs != expected) {
        char text[160];
        std::snprintf(text, sizeof text, "shadow 0x%05X, latched 0x%05X, commanded 0x%05X",
                      shadow_of(view), view.relay_outputs, expected);
        return {false, text};
    }
    int whole = 0;
    if (const std::string broken = check_transfers(board, &whole); !broken.empty()) {
        return {false, broken};
    }
    return {true, std::to_string(board.state()->relay_trace_count / RELAY_TRANSFER_WRITES) +
                      " transfers, the last " + std::to_string(whole) + " checked whole"};
}

Outcome read_two_channels(const std::string &path, int reads)
{
    sim::SimBoard board;
    if (const sim::SimStatus opened = board.open(path, sim::OpenMode::create); !opened.ok()) {
        return {false, opened.message};
    }
    board.reset();
    // The two counts differ, so a conversion delivered to the wrong reader shows up as a wrong
    // value.
    constexpr std::uint16_t FIRST = 2, SECOND = 7, FIRST_COUNT = 1111, SECOND_COUNT = 2222;
    (void)board.set_count(FIRST, FIRST_COUNT);
    (void)board.set_count(SECOND, SECOND_COUNT);
    auto reader = [reads](std::uint16_t channel, std::uint16_t count) {
        return [=] {
            int wrong = 0;
            for (int i = 0; i < reads; ++i) {
                wrong += analog_in(channel) != count;
            }
            // Reduced to 0 or 1 because an exit status keeps only eight bits: 256 wrong reads
            // would otherwise look like none.
            return wrong == 0 ? 0 : 1;
        };
    };
    const pid_t first = start_program(path, reader(FIRST, FIRST_COUNT));
    const pid_t second = start_program(path, reader(SECOND, SECOND_COUNT));
    const pid_t switcher = start_program(path, [] {
        for (;;) {
            relay_set(3);
            relay_clear(3);
        }
        // Never reached; it gives the lambda the int result that _exit needs.
        return 0;
    });
    // Both readers are waited for before the switcher is killed, so relay transfers go on beside
    // the reads until the last one.
    const int first_code = exit_code(first);
    const int second_code = exit_code(second);
    kill(switcher, SIGKILL);
    exit_code(switcher);
    if (first_code != 0 || second_code != 0) {
        return {false, "a read returned another channel's count (readers ended " +
                           std::to_string(first_code) + ", " + std::to_string(second_code) + ")"};
    }
    return {true, std::to_string(2 * reads) + " reads, each its own channel's count"};
}

Outcome kill_in_operations(const std::string &path, int kills)
{
    sim::SimBoard board;
    if (const sim::SimStatus opened = board.open(path, sim::OpenMode::create); !opened.ok()) {
        return {false, opened.message};
    }
    board.reset();
    // The parent calls the driver itself below, so it too must drop any earlier claim and point at
    // this file.
    setenv("TOVRIK_SIM_STATE", path.c_str(), 1);
    board_release();
    // A fixed seed repeats the same series of delays in every run, though where each kill lands
    // still depends on scheduling.
    std::mt19937 random(12345);
    int inside = 0;
    for (int k = 0; k < kills; ++k) {
        const pid_t victim = start_program(path, [] {
            for (std::uint16_t n = 0;; n = static_cast<std::uint16_t>((n + 1) % RELAY_COUNT)) {
                relay_set(n);
                analog_in(static_cast<std::uint16_t>(n % ANALOG_CHANNELS));
                relay_clear(n);
            }
            return 0;
        });
        // Until it runs, then a moment more.
        while (board.snapshot().users.empty()) {
            std::this_thread::yield();
        }
        // Anything from 0 to 1999 microseconds, to spread the kills over different points of the
        // operations.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        kill(victim, SIGKILL);
        if (exit_code(victim) != 128 + SIGKILL) {
            return {false, "the program ended by itself"};
        }
        // Read before the parent's next driver call, which takes the lock over and wipes out the
        // dead program's name. Such a kill is counted for the report, not treated as a failure.
        if (board_who_pid(board.state()->sharing.lock) == victim) {
            ++inside;
        }
        // The next operation goes ahead, and its transfer mends the latch.
        const std::uint16_t relay = static_cast<std::uint16_t>(k % RELAY_COUNT);
        relay_clear(relay);
        const sim::Snapshot view = board.snapshot();
        // A kill partway through a transfer can leave the latch behind the shadow; after one
        // complete transfer the two must agree again.
        if (view.relay_outputs != shadow_of(view)) {
            return {false, "after kill " + std::to_string(k + 1) + " latch and shadow differ"};
        }
        if (board.state()->sharing.lock != BOARD_NOBODY) {
            return {false, "the board stayed locked after kill " + std::to_string(k + 1)};
        }
    }
    board_release();
    return {true, std::to_string(kills) + " kills, " + std::to_string(inside) +
                      " of them inside an operation; the board never stayed locked"};
}

Outcome stop_in_operations(const std::string &path, int stops)
{
    sim::SimBoard board;
    if (const sim::SimStatus opened = board.open(path, sim::OpenMode::create); !opened.ok()) {
        return {false, opened.message};
    }
    board.reset();
    std::mt19937 random(54321);
    const pid_t program = start_program(path, [] {
        // A process group of its own under this one: never orphaned, so a
        // stop signal is never discarded by the kernel.
        setpgid(0, 0);
        signal(SIGTSTP, SIG_DFL); // as a C program or Python leaves it
        for (std::uint16_t n = 0;; n = static_cast<std::uint16_t>((n + 1) % RELAY_COUNT)) {
            std::uint32_t word = 0;
            tovrik_inputs(&word);
            relay_set(n);
            relay_clear(n);
        }
        return 0;
    });
    // A failed fork's -1 must not reach kill, where it would address every process this one may
    // signal.
    if (program <= 0) {
        return {false, "cannot start the program"};
    }
    // Once the program is listed as a user it has already set its process group and signal action,
    // since both come before its first driver call.
    while (board.snapshot().users.empty()) {
        std::this_thread::yield();
    }
    for (int s = 0; s < stops; ++s) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        kill(program, SIGTSTP);
        int status = 0;
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        pid_t seen = 0;
        // WUNTRACED makes a stop visible to waitpid, and WNOHANG keeps the wait bounded, so a
        // program that never stops becomes a reported failure after 20 seconds.
        while ((seen = waitpid(program, &status, WUNTRACED | WNOHANG)) == 0 &&
               Clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (seen != program || !WIFSTOPPED(status)) {
            kill(program, SIGKILL);
            exit_code(program);
            return {false, "the program did not stop at stop " + std::to_string(s + 1)};
        }
        // Looked at while the program is still stopped; once continued it could take or release
        // the lock and the answer would mean nothing.
        const bool locked = board_who_pid(board.state()->sharing.lock) == program;
        kill(program, SIGCONT);
        if (locked) {
            kill(program, SIGKILL);
            exit_code(program);
            return {false, "stop " + std::to_string(s + 1) + " left the board locked"};
        }
    }
    kill(program, SIGKILL);
    exit_code(program);
    return {true, std::to_string(stops) + " stops, the board never left locked"};
}

} // namespace sharing_stress
