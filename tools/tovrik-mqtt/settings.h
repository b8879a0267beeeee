// What a daemon is told: the bench it speaks for, the broker it speaks to,
// how often it reads the board and sends, and where its metrics go.  Read
// from a small TOML file (settings_file.h); options of the command line
// override each value (arguments.h).
#pragma once

#include <chrono>
#include <string>

namespace tovrik_mqtt
{

using Milliseconds = std::chrono::milliseconds;

struct BrokerSettings {
    std::string url = "mqtt://127.0.0.1:1883"; // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
    std::string user;                          // empty: no user name
    std::string password_file;                 // its first line is the password
    std::string client_id;                     // empty: "tovrik-<bench>"
    std::string ca_file;                       // TLS: the broker's CA
    std::string cert_file;                     // TLS: this client's certificate
    std::string key_file;                      // and its key
    int keepalive_s = 30;
    Milliseconds reconnect_min{1000}; // back-off after a lost broker: doubles from here
    Milliseconds reconnect_max{30000};
};

struct Settings {
    std::string name;       // the bench: tovrik/<name>/...; empty: the host's name
    std::string bench_file; // names and limits of the lines (tovrik-bench(5))
    std::string topic_root = "tovrik";
    std::string discovery_prefix = "homeassistant"; // empty: no discovery messages
    BrokerSettings broker;
    Milliseconds sample_interval{4};    // the inputs and relays are read this often
    Milliseconds channel_interval{100}; // the channels (22 conversions) this often
    Milliseconds min_interval{100};     // at most one message per topic this often
    std::chrono::seconds heartbeat{60};
    std::string metrics_dir; // node-exporter's textfile folder; empty: no metrics
};

// The limits every value is checked against, as the messages say them.
inline constexpr long SHORTEST_SAMPLE_MS = 1;
inline constexpr long LONGEST_SAMPLE_MS = 60'000;
inline constexpr long LONGEST_MIN_INTERVAL_MS = 60'000;
inline constexpr long SHORTEST_HEARTBEAT_S = 1;
inline constexpr long LONGEST_HEARTBEAT_S = 86'400;

} // namespace tovrik_mqtt
