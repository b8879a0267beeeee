// The daemon's settings file: a small TOML file, every key checked, a
// mistake refused with one line "FILE:LINE: what is wrong".
//
//   name = "bench1"
//   bench_file = "/etc/tovrik/bench1.toml"
//   [broker]   url = "mqtts://broker.lab:8883"  user = "bench1"
//              password_file = "/etc/tovrik/mqtt/bench1.password"
//              client_id, ca_file, cert_file, key_file, keepalive_s,
//              reconnect_min_ms, reconnect_max_ms
//   [publish]  sample_ms = 4  channel_ms = 100  min_interval_ms = 100
//              heartbeat_s = 60
//              topic_root = "tovrik"  discovery_prefix = "homeassistant"
//   [metrics]  textfile_dir = "/var/lib/prometheus/node-exporter"
#pragma once

#include <string>
#include <string_view>

#include "settings.h"
#include "tools/common/parsed.h"

namespace tovrik_mqtt
{

// Reads `text` as the settings file `path` onto `settings` (the defaults
// for what it leaves out).
tools_common::Parsed<Settings> parse_settings(std::string_view text, const std::string &path,
                                              Settings settings);

// Reads the file at `path` the same way.
tools_common::Parsed<Settings> read_settings(const std::string &path, Settings settings);

} // namespace tovrik_mqtt
