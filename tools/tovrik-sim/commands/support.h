// What the panel's commands share: the board opened or the reason why not,
// a parser's refusal reported, and results printed.
#pragma once

#include <cstdint>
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

} // namespace tovrik_sim
