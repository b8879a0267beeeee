// The bench's topics, all under <root>/<bench>/ (tovrik/bench1/...):
//
//   status                online | offline, retained; the broker's last will
//                         publishes offline when the daemon vanishes
//   status/reason         why offline, retained; cleared while online
//   heartbeat             {"uptime_s":..,...} every heartbeat, not retained
//   reply                 the answer to every command, not retained
//   relay/<id>/state      ON | OFF, retained (the shared relay shadow)
//   relay/<id>/set        ON | OFF: the command (QoS 1, never retained)
//   input/<id>/state      ON | OFF, retained
//   channel/<id>/state    {"count":..,"volts":..[,"degc":..][,"limit":..]}
//   safe/set              safe: every relay off
//
// <id> is the line's name in the bench file, else its number; a command
// takes either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/common/bench/bench_file.h"

namespace tovrik_mqtt
{

class Topics
{
  public:
    Topics(const std::string &root, const std::string &bench, const bench::BenchFile &lines);

    const std::string &prefix() const { return prefix_; } // "tovrik/bench1"
    std::string status() const { return prefix_ + "/status"; }
    std::string reason() const { return prefix_ + "/status/reason"; }
    std::string heartbeat() const { return prefix_ + "/heartbeat"; }
    std::string reply() const { return prefix_ + "/reply"; }
    std::string safe_set() const { return prefix_ + "/safe/set"; }
    // The patterns the daemon subscribes to: every .../set under the bench.
    std::string line_sets() const { return prefix_ + "/+/+/set"; }
    std::string bench_sets() const { return prefix_ + "/+/set"; }

    // "uut_power" or "5".
    std::string id(bench::LineKind kind, unsigned number) const;
    std::string state(bench::LineKind kind, unsigned number) const;
    std::string set(unsigned relay) const;

  private:
    std::string prefix_;
    const bench::BenchFile &lines_;
};

// "relay", "input", "channel": the topic's word for a kind of line.
const char *kind_word(bench::LineKind kind);

// A bench's name as topics, client ids and unit instances take it: 1..64
// letters, digits, '_' and '-'.  Empty when good, else what is wrong.
std::string bench_name_fault(std::string_view name);

// A topic root: words of the same letters joined by '/'.
std::string topic_root_fault(std::string_view root);

} // namespace tovrik_mqtt
