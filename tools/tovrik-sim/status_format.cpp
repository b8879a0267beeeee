/*
 * Lays out one snapshot of the simulated board twice: as aligned lines to read and as a JSON
 * object for scripts. Both take everything from the StatusView given and read nothing from the
 * board themselves, so the values in one output belong to the same snapshot. Volts and degrees are
 * worked out here from the signed counts, and users_shown() feeds the user list of both. A value
 * added to one form needs its own line in the other.
 */
#include "status_format.h"

#include <cstdio>

#include "board_units.h"
#include "sim/temperature_inverse.h"
#include "thermo/thermo.h"
#include "tools/common/json_value.h"
#include "tools/common/tool_text.h"
#include "trace_decode.h"

namespace tovrik_sim
{

using sim::shown_celsius;
namespace
{

// Cuts the result at 255 characters without notice, so only short numeric pieces go through it;
// paths and names are appended as strings. The pattern is not a literal at the snprintf call, so
// its arguments must be matched to it by hand.
std::string format(const char *pattern, auto... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

} // namespace

std::vector<tools_common::UserShown> users_shown(const sim::Snapshot &board)
{
    std::vector<tools_common::UserShown> users;
    for (const BoardUser &user : board.users) {
        users.push_back({user.pid, user.name, user.elsewhere});
    }
    return users;
}

std::string lock_text(const BoardHolder &holder)
{
    if (holder.state == BoardHolderState::free) {
        return "free";
    }
    std::string who = "process " + std::to_string(holder.pid);
    // A holder with no name recorded is shown by its process number alone, without empty brackets.
    if (holder.name[0] != '\0') {
        who += " (" + tools_common::escaped(holder.name) + ")";
    }
    return who + ", " + board_holder_state_name(holder.state);
}

std::string channel_table(const sim::Snapshot &board)
{
    std::string out = "Ch  Counts  Volts\n";
    for (unsigned ch = 0; ch < ANALOG_CHANNELS; ++ch) {
        // The channel's word is made signed first, since volts and degrees both depend on its
        // sign.
        const std::int16_t count = signed_count(board.counts[ch]);
        out += format("%2u    %4d  %5.3f", ch, count, count_volts(count));
        if (ch == THERMISTOR_CHANNEL) {
            out += format("  %6.2f degC", shown_celsius(count));
        }
        out += "\n";
    }
    return out;
}

std::string status_text(const StatusView &view)
{
    const sim::Snapshot &b = view.board;
    std::string out;
    out += "state file  " + tools_common::escaped_path(view.state_path) + "\n";
    out += "used by     " + tools_common::users_text(users_shown(b)) + "\n";
    // The free case is handled here as well as in lock_text(), or the line would read "held by
    // free".
    out += "lock        " +
           (b.lock.state == BoardHolderState::free ? std::string("free")
                                                   : "held by " + lock_text(b.lock)) +
           "\n";
    out += std::string("fault       ") + sim::fault_name(b.fault) + "\n";
    if (view.bench) {
        out += "bench       running: process " + std::to_string(view.bench->pid) + ", " +
               tools_common::escaped(view.bench->file) + "\n";
    }
    out += "\n";
    out +=
        "inputs      31..0  " + bit_row(b.inputs, DIGITAL_INPUTS) + format("  0x%08X\n", b.inputs);
    out += "\n";
    out += channel_table(b);
    out += "\n";
    // These are the relays as latched on the board; the shadow printed further down is a separate
    // value, and the two can differ.
    out += "relays      19..0  " + bit_row(b.relay_outputs, RELAY_COUNT) +
           "  latched on: " + relay_list(b.relay_outputs) + "\n";
    out += format("control     0x%02X\n", b.control);
    // The low word gives relays 0 to 15 and the high byte those from 16 up: 0x8001 and 0x03 make
    // 0x38001, which is relays 0, 15, 16 and 17.
    const std::uint32_t shadow = b.relay_shadow_lo | (std::uint32_t{b.relay_shadow_hi} << 16);
    // The low word is shown as its two bytes, low byte first: 0x8001 appears as 0x01 at 0xB0 and
    // 0x80 at 0xB1.
    out += format("BIOS data   0xB0 0x%02X  0xB1 0x%02X  0xB2 0x%02X  0xB3 0x%02X",
                  b.relay_shadow_lo & 0xFFu, b.relay_shadow_lo >> 8, b.relay_shadow_hi,
                  b.relay_shift_busy);
    out += "  shadow on: " + relay_list(shadow & SIM_RELAY_MASK) + "\n";
    return out;
}

// The top-level keys are present in every state, but "lock" has "pid" and "name" only while it is
// held, and "bench" is null when none runs, so a script has to test those first.
std::string status_json(const StatusView &view)
{
    using tools_common::Json;
    using tools_common::json_bit_list;
    using tools_common::json_rounded;
    const sim::Snapshot &b = view.board;
    Json counts = Json::array();
    Json volts = Json::array();
    for (unsigned ch = 0; ch < ANALOG_CHANNELS; ++ch) {
        const std::int16_t count = signed_count(b.counts[ch]);
        counts.push_back(count);
        volts.push_back(json_rounded(count_volts(count), 3));
    }
    // Left unrounded so that it can be compared exactly with TEMP_INVALID, which becomes null;
    // other values are rounded to two decimals after that test.
    const double degc = shown_celsius(signed_count(b.counts[THERMISTOR_CHANNEL]));
    const Json status = {
        {"state_file", view.state_path},
        {"users", tools_common::users_json(users_shown(b))},
        {"lock", b.lock.state == BoardHolderState::free
                     ? Json{{"state", "free"}}
                     : Json{{"state", board_holder_state_name(b.lock.state)},
                            {"pid", b.lock.pid},
                            {"name", b.lock.name}}},
        {"fault", sim::fault_name(b.fault)},
        {"bench", view.bench
                      ? Json{{"pid", static_cast<int>(view.bench->pid)}, {"file", view.bench->file}}
                      : Json(nullptr)},
        {"inputs", b.inputs},
        {"input_bits", json_bit_list(b.inputs, DIGITAL_INPUTS)},
        {"relays", b.relay_outputs},
        {"relay_bits", json_bit_list(b.relay_outputs, RELAY_COUNT)},
        {"counts", counts},
        {"volts", volts},
        {"degC", degc == static_cast<double>(TEMP_INVALID) ? Json(nullptr) : json_rounded(degc, 2)},
        {"control", b.control},
        {"bda",
         {{"relay_shadow_lo", b.relay_shadow_lo},
          {"relay_shadow_hi", b.relay_shadow_hi},
          {"relay_shift_busy", b.relay_shift_busy}}},
    };
    return tools_common::json_line(status);
}

} // namespace tovrik_sim
