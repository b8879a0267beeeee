/*
 * Turns a parsed bench, and the board's fixed figures, into JSON for use outside the C++ code. The
 * file's sections are built by separate helpers and joined in one object, so a section with
 * nothing in it still appears as an empty object or list. Nothing is checked or changed here:
 * values go out in the units BenchFile holds, with delays and ramps as whole microseconds. No
 * state is kept between calls.
 */
#include "bench_json.h"

#include <cstddef>
#include <utility>

#include <tovrik.h> // TOVRIK_TEMP_INVALID

#include "board/board_facts.h"

namespace bench
{
namespace
{

using tools_common::Json;

// The named lines of one kind, lowest number first.
template <std::size_t N> Json names_of(const std::array<std::string, N> &names)
{
    // Starting from an explicit object makes a bench without names give {} rather than null. The
    // name is the key and the number the value, the reverse of names_json(); if two lines shared a
    // name, the higher number would stay.
    Json object = Json::object();
    for (std::size_t line = 0; line < N; ++line) {
        if (!names[line].empty()) {
            object[names[line]] = line;
        }
    }
    return object;
}

Json limits_of(const BenchFile &bench)
{
    Json list = Json::array();
    for (std::size_t channel = 0; channel < bench.limits.size(); ++channel) {
        const Limits &limits = bench.limits[channel];
        if (!limits.any()) {
            // A skipped channel leaves no gap in the list, so an entry's position is not its
            // channel number. With limits on channel 4 alone, the list has one entry, and its
            // "channel" is 4.
            continue;
        }
        Json entry = {{"channel", channel}, {"unit", limits.celsius ? "degC" : "V"}};
        // This tests whether a limit was given, not its value, so a minimum of 0.0 is still
        // written; a missing limit leaves its key out.
        if (limits.low) {
            entry["min"] = *limits.low;
        }
        if (limits.high) {
            entry["max"] = *limits.high;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

Json simulation_of(const BenchFile &bench)
{
    Json inputs = Json::array();
    for (const InputAnswer &answer : bench.input_answers) {
        inputs.push_back(Json({{"input", answer.input},
                               {"follows", answer.follows.text},
                               {"delay_us", answer.delay.count()}}));
    }
    Json channels = Json::array();
    for (const ChannelAnswer &answer : bench.channel_answers) {
        channels.push_back(Json({{"channel", answer.channel},
                                 {"when", answer.when.text},
                                 {"on_volts", answer.on_volts},
                                 {"off_volts", answer.off_volts},
                                 {"delay_us", answer.delay.count()},
                                 {"ramp_us", answer.ramp.count()},
                                 {"noise_volts", answer.noise_volts}}));
    }
    // Stays null when the bench has no heat answer, so the "heat" key is there either way.
    Json heat = nullptr;
    if (bench.heat) {
        heat = {{"channel", THERMISTOR_CHANNEL},
                {"heats", bench.heat->heats.text},
                {"from_degc", bench.heat->ambient_celsius},
                {"rise_degc_per_s", bench.heat->rise_per_second},
                {"fall_degc_per_s", bench.heat->fall_per_second},
                {"up_to_degc", bench.heat->highest_celsius}};
    }
    return {{"inputs", inputs}, {"channels", channels}, {"heat", heat}};
}

} // namespace

Json bench_json(const BenchFile &bench)
{
    return {{"path", bench.path},
            {"relays", names_of(bench.relay_names)},
            {"inputs", names_of(bench.input_names)},
            {"channels", names_of(bench.channel_names)},
            {"limits", limits_of(bench)},
            {"simulate", simulation_of(bench)}};
}

Json board_facts_json()
{
    return {{"relays", RELAY_COUNT},
            {"inputs", DIGITAL_INPUTS},
            {"channels", ANALOG_CHANNELS},
            {"thermistor_channel", THERMISTOR_CHANNEL},
            {"counts_per_volt", COUNTS_PER_VOLT},
            {"temp_invalid", static_cast<double>(TOVRIK_TEMP_INVALID)}};
}

} // namespace bench
