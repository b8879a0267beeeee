// A command that came on a .../set topic: read and checked whole before the
// board is touched, then switched in one transfer under relay control taken
// for the command alone.  Anything wrong (a retained command, an unknown
// line, a line that is no relay, a payload that is not ON or OFF, another
// program holding relay control) switches nothing and is answered with the
// reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"
#include "topics.h"

namespace tovrik_mqtt
{

struct RelayCommand {
    std::uint32_t mask = 0;   // the relays it switches
    std::uint32_t relays = 0; // their new states
    std::string what;         // "relay 5 uut_power ON", "safe: every relay off"
};

// The command a message on `topic` gives, or why none.
tools_common::Parsed<RelayCommand> parse_command(const Topics &topics,
                                                 const bench::BenchFile &lines,
                                                 std::string_view topic, std::string_view payload,
                                                 bool retained);

// Takes relay control, switches, gives it back: empty when done, else the
// reason nothing was switched (the holder of relay control, say).
std::string switch_relays(const RelayCommand &command);

} // namespace tovrik_mqtt
