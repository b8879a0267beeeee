// The board's state and the daemon's health in Prometheus's text format, for
// node-exporter's textfile collector: every series labelled with the bench,
// each line also with its number and its name in the bench file.
//
//   tovrik_board_up, tovrik_board_users, tovrik_input, tovrik_relay,
//   tovrik_channel_count, tovrik_channel_volts, tovrik_channel_celsius,
//   tovrik_channel_limit_breached (channels with limits), tovrik_mqtt_connected,
//   tovrik_mqtt_messages_published_total, tovrik_mqtt_commands_total{result},
//   tovrik_mqtt_reconnects_total, tovrik_mqtt_start_time_seconds
#pragma once

#include <cstdint>
#include <string>

#include "board_state.h"
#include "tools/common/bench/bench_file.h"

namespace tovrik_mqtt
{

struct DaemonHealth {
    bool board_up = false;
    bool connected = false;
    std::uint64_t published = 0;
    std::uint64_t commands_done = 0;
    std::uint64_t commands_refused = 0;
    std::uint64_t reconnects = 0;
    double start_time_s = 0.0; // since the epoch
};

std::string metrics_text(const std::string &bench, const bench::BenchFile &lines,
                         const BoardState &state, const DaemonHealth &health);

// A label value as the format writes it: \\, \" and \n escaped.
std::string label_value(const std::string &text);

} // namespace tovrik_mqtt
