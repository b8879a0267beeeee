/*
 * Builds a status screen in memory for each pass, writes it to a descriptor and times the whole
 * run. One Frame serves all passes: format_pass starts it afresh and derives the digits and
 * readings from the pass number. Both public functions end in run_passes, where the terminal
 * descriptor decides whether the relay digits stay in the frame or go out first in a write of
 * their own.
 */
#include "pass_meter/baseline_loop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "board/board_facts.h"

namespace
{

constexpr char ESC = 27;

struct Frame {
    char data[1024];
    std::size_t used = 0;
    char relays[RELAY_COUNT];
    bool relays_apart = false;

    void put(char c)
    {
        if (c == '\n') {
            data[used++] = '\r';
        }
        data[used++] = c;
    }

    // Formats as the console's formatted output does, in text mode.
    template <typename... Args> void format(const char *pattern, Args... args)
    {
        char text[64];
        const int length = std::snprintf(text, sizeof text, pattern, args...);
        // snprintf returns the untruncated length, so the second bound stops at the 63 characters
        // that text can hold.
        for (int i = 0; i < length && i < static_cast<int>(sizeof text) - 1; ++i) {
            put(text[i]);
        }
    }
};

// Values that change from pass to pass the way a live board's do, so that no
// pass formats the same numbers as the one before.
void format_pass(Frame &frame, unsigned long pass)
{
    frame.used = 0;
    for (int input = DIGITAL_INPUTS - 1; input >= 0; --input) {
        frame.format("%c", ((pass >> (input % 8)) & 1u) != 0 ? '1' : '0');
    }
    frame.format("  ");
    for (int relay = RELAY_COUNT - 1; relay >= 0; --relay) {
        const char digit = ((pass >> relay) & 1u) != 0 ? '1' : '0';
        if (frame.relays_apart) {
            // The highest relay lands at index 0, and each pass overwrites the whole array.
            frame.relays[RELAY_COUNT - 1 - relay] = digit;
        } else {
            frame.put(digit);
        }
    }
    frame.format("\n\nCh  Counts  Volts");
    // Outlives the loop because the last channel's volts give the temperature: 2.0 V prints as
    // 30.00 degC.
    double volts = 0;
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        // The remainder keeps counts within 0 to 4095: pass 600 on channel 0 gives 4200 % 4096 =
        // 104.
        const int count =
            static_cast<int>((pass * 7 + static_cast<unsigned long>(channel) * 311) % 4096);
        volts = count / static_cast<double>(COUNTS_PER_VOLT);
        // The last channel's row goes on with the temperature, so its erase-to-end-of-line comes
        // after that.
        if (channel < ANALOG_CHANNELS - 1) {
            frame.format("\n%2d    %4d  %5.3f%c[K", channel, count, volts, ESC);
        } else {
            frame.format("\n%2d    %4d  %5.3f", channel, count, volts);
        }
    }
    frame.format("  %6.2f degC%c[K\n", 10.0 + volts * 10.0, ESC);
    frame.format("%c[80D", ESC);
    frame.format("%c[14A", ESC);
}

BaselineRun run_passes(int fd, int terminal_fd, long passes)
{
    Frame frame;
    frame.relays_apart = terminal_fd >= 0;
    const auto start = std::chrono::steady_clock::now();
    for (long pass = 0; pass < passes; ++pass) {
        format_pass(frame, static_cast<unsigned long>(pass));
        if (frame.relays_apart) {
            (void)!write(terminal_fd, frame.relays, sizeof frame.relays);
        }
        (void)!write(fd, frame.data, frame.used);
    }
    BaselineRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.bytes_last = frame.used + (frame.relays_apart ? sizeof frame.relays : 0);
    return run;
}

} // namespace

BaselineRun run_baseline(int fd, long passes)
{
    return run_passes(fd, -1, passes);
}

BaselineRun run_baseline_relays_apart(int fd, int terminal_fd, long passes)
{
    return run_passes(fd, terminal_fd, passes);
}
