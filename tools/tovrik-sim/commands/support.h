// What the panel's commands share: the board opened or the reason why not,
// the look at its file a long run takes, a parser's refusal reported,
// results printed, and the ranges their help names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/sim_control.h"
#include "tools/common/parsed.h"
#include "tools/common/report.h"

namespace tovrik_sim
{

using tools_common::Parsed;

using tools_common::report;

// Opens the board named by TOVRIK_SIM_STATE (or the default), or says why not.
bool open_board(sim::SimBoard &board, sim::OpenMode mode);

// The long run's look at the board (tools/common/long_run.h): "" while its
// state file is whole and still the one at its path, else why not.
std::function<std::string()> state_file_check(const sim::SimBoard &board);

// True for a value; reports the refusal otherwise.
template <typename T> bool parsed(const Parsed<T> &value)
{
    if (!value) {
        report(value.error);
    }
    return static_cast<bool>(value);
}

// "2.501 V": a converter word as the console shows it in volts.
std::string volts_text(std::uint16_t word);

// Writes `text` to stdout as it is.
void print(const std::string &text);

// "0..N" for the numbers below `count`, in the help texts.
std::string first_to_last(int count);

} // namespace tovrik_sim
