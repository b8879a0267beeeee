// Which bench file a run uses, and the one it loaded.
//
// The file named with --bench, else $TOVRIK_BENCH when set and not empty,
// else ./bench.toml when the working directory holds one; with none of them
// (or --no-bench) the run has no names and no limits.  A file named by the
// option or the variable must be there and be right; each is read and
// checked before the board is touched.  A ./bench.toml found by default that
// cannot be used costs one warning line, not the run: lines by number and
// "all" still work, so that "clear all" always reaches the relays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/bench/bench_file.h"
#include "tools/common/json_value.h"
#include "tools/common/parsed.h"

namespace bench
{

inline constexpr const char *DEFAULT_BENCH_FILE = "bench.toml";

// Where the run's bench file came from.
enum class BenchSource { none, option, variable, found };

struct BenchChoice {
    std::string path; // empty: none
    BenchSource source = BenchSource::none;
};

// The file to read, from the option's value (empty when not given), the
// environment and the working directory; none at all with `no_bench`.
BenchChoice bench_choice(const std::string &option, bool no_bench = false);

// "--bench", "TOVRIK_BENCH", "working directory" ("" for none): where a
// bench file came from, as info shows it.
const char *source_text(BenchSource source);

// Reads the file bench_choice() names and makes it the run's bench; the
// refusal as one line otherwise (and the run keeps no bench).  A default
// ./bench.toml that cannot be used is no refusal: the run goes on without a
// bench, and `warning` holds the one line to tell.
tools_common::Parsed<bool> load_bench(const std::string &option, bool no_bench,
                                      std::string &warning);

// Where the run's bench came from (BenchSource::none without one).
BenchSource current_source();

// The run's bench: an empty one (no names, no limits) until load_bench.
const BenchFile &current();
void set_current(BenchFile bench);

// A line as the user typed it: its number, or its name in the run's bench.
//   "relay 'uut_pwr' is not a number 0..19 or a relay's name in bench.toml"
// (without a bench: "relay 'uut_pwr' is not a number 0..19").
tools_common::Parsed<unsigned> line_number(std::string_view word, LineKind kind);

// "5 uut_power", or "5" for a line without a name: how a line is shown
// on a line of its own.
std::string labelled(LineKind kind, unsigned number);

// "5=uut_power 12": the lines whose bits are 1, ascending, each named one
// with its name; how a list of lines is shown.
std::string labelled_bits(LineKind kind, std::uint32_t bits, int count);

// A line's name as JSON: the name, or null when it has none.
tools_common::Json name_json(LineKind kind, unsigned number);

// The run's names as one JSON object, keyed by number:
// {"relays":{"5":"uut_power"},"inputs":{"3":"uut_ready"},"channels":{}};
// null when the run has no bench.
tools_common::Json names_json();

} // namespace bench
