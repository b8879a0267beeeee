// A bench file: the names a bench gives the board's lines, the limits of its
// channels, and (the simulate part) how the simulated unit under test
// answers the relays.  Everything is checked when the file is read; a file
// with a mistake is refused with one line, "FILE:LINE: what is wrong", and
// nothing of it is used.
//
//   [relays]            uut_power = 5
//   [inputs]            uut_ready = 3
//   [channels]          vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
//   [simulate.inputs]   uut_ready = { follows = "uut_power", delay = "50 ms" }
//   [simulate.channels] vsupply = { when = "uut_power", on = "2.5 V", off = "0 V" }
//
// (docs/man/tovrik-bench.5 has the whole format.)
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_facts.h"
#include "tools/common/bench/relay_expression.h"
#include "tools/common/parsed.h"

namespace bench
{

using tools_common::Parsed;

enum class LineKind { relay, input, channel };

// "relay", "input", "channel".
const char *line_word(LineKind kind);

// A channel's limits, in volts (degC on the thermistor channel when the file
// gives them in degC); either may be missing.
struct Limits {
    std::optional<double> low;
    std::optional<double> high;
    bool celsius = false;
    bool any() const { return low || high; }
};

// An input that follows relays: the expression's value, `delay` later.
struct InputAnswer {
    unsigned input = 0;
    RelayExpression follows;
    std::chrono::microseconds delay{0};
};

// A channel whose value depends on relays: `on` while the expression holds
// (from `delay` after it turns), else `off`; each change runs linearly over
// `ramp`; `noise` is the most the value strays either side at random.
struct ChannelAnswer {
    unsigned channel = 0;
    RelayExpression when;
    double on_volts = 0.0;
    double off_volts = 0.0;
    std::chrono::microseconds delay{0};
    std::chrono::microseconds ramp{0};
    double noise_volts = 0.0;
};

// The thermistor channel's temperature: from `ambient` it rises at `rise`
// while the expression holds, up to `highest`, and falls back at `fall`.
struct HeatAnswer {
    RelayExpression heats;
    double ambient_celsius = 25.0;
    double rise_per_second = 0.0;
    double fall_per_second = 0.0;
    double highest_celsius = 0.0;
};

struct BenchFile {
    std::string path; // as named
    std::array<std::string, RELAY_COUNT> relay_names{};
    std::array<std::string, DIGITAL_INPUTS> input_names{};
    std::array<std::string, ANALOG_CHANNELS> channel_names{};
    std::array<Limits, ANALOG_CHANNELS> limits{};

    std::vector<InputAnswer> input_answers;
    std::vector<ChannelAnswer> channel_answers;
    std::optional<HeatAnswer> heat;

    // The line a name stands for, or empty.
    std::optional<unsigned> find(LineKind kind, std::string_view name) const;
    // The name of line `number`, "" when it has none.
    const std::string &name_of(LineKind kind, unsigned number) const;
    bool simulates() const { return !input_answers.empty() || !channel_answers.empty() || heat; }
};

// What any bench file is held to before its contents are read, so that no
// file can take a reader's memory, time or stack: its size, and how deep it
// nests tables and arrays.
inline constexpr std::size_t LARGEST_BENCH_FILE = 256 * 1024;
inline constexpr int DEEPEST_BENCH_NESTING = 16;

// Reads and checks `text` as the bench file `path` (the name messages give).
// `error` tells the kind of refusal: EFBIG for text larger than
// LARGEST_BENCH_FILE, EINVAL for a mistake, 0 when it was read.
Parsed<BenchFile> parse_bench(std::string_view text, const std::string &path, int &error);
Parsed<BenchFile> parse_bench(std::string_view text, const std::string &path);

// Reads the file at `path` and checks it: "bench file 'x': No such file or
// directory" when it cannot be read; only a regular file is read (a
// directory, a FIFO or a device is refused without reading from it).
// `error` tells the kind of refusal: the errno value of the open or read
// that failed, EISDIR for a directory, EINVAL for anything else that is not
// a regular file and for a mistake in the file, EFBIG for a file larger
// than LARGEST_BENCH_FILE, 0 when it was read.
Parsed<BenchFile> read_bench(const std::string &path, int &error);
Parsed<BenchFile> read_bench(const std::string &path);

} // namespace bench
