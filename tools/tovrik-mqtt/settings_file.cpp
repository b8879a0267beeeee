/*
 * Reads the TOML settings over a Settings value that already holds the defaults, so a key absent
 * from the file keeps what it had. sections() is the one table of known sections and keys, each
 * key with a Setter that checks the node's type and range and stores the value. read_keys runs a
 * TOML table against it, and the error texts list their keys from the same table, so a key added
 * there is both read and named. Reading ends at the first mistake, which is given with path and
 * line.
 */
#include "settings_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <toml++/toml.h>

#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{
namespace
{

using tools_common::escaped;
using tools_common::Parsed;

long line_of(const toml::node &node)
{
    return static_cast<long>(node.source().begin.line);
}

// One key of the file: what it sets, given its node; empty when taken, else
// what is wrong.
using Setter = std::function<std::string(Settings &, const toml::node &)>;

// The member pointer picks the field, so one function serves each string key of Settings. It is
// captured by value, because the Setter outlives this call.
Setter text(std::string Settings::*field)
{
    return [field](Settings &s, const toml::node &node) -> std::string {
        if (!node.is_string()) {
            return "must be a string";
        }
        s.*field = node.as_string()->get();
        return "";
    };
}

// As text(), for the fields one level down in s.broker.
Setter broker_text(std::string BrokerSettings::*field)
{
    return [field](Settings &s, const toml::node &node) -> std::string {
        if (!node.is_string()) {
            return "must be a string";
        }
        s.broker.*field = node.as_string()->get();
        return "";
    };
}

// Both bounds are allowed values. A float such as 30.0 is refused as well, since TOML keeps
// integers and floats apart.
Setter whole(long lowest, long highest, const std::function<void(Settings &, long)> &set)
{
    // Captures copies: the bounds and set are parameters, gone by the time the Setter runs.
    return [=](Settings &s, const toml::node &node) -> std::string {
        if (!node.is_integer()) {
            return "must be a whole number";
        }
        const auto value = node.as_integer()->get();
        // Compared at the parser's own width, before the cast to long, so a huge number is refused
        // rather than cut.
        if (value < lowest || value > highest) {
            return "must be " + std::to_string(lowest) + ".." + std::to_string(highest);
        }
        set(s, static_cast<long>(value));
        return "";
    };
}

using Keys = std::map<std::string, Setter, std::less<>>;

// Section name to its keys; the empty name stands for the keys above the first section header.
// std::less<> lets find() take a string_view without building a string.
const std::map<std::string, Keys, std::less<>> &sections()
{
    // Built at the first call and kept until the program ends, so references and iterators into it
    // stay valid.
    static const std::map<std::string, Keys, std::less<>> known = {
        {"", {{"name", text(&Settings::name)}, {"bench_file", text(&Settings::bench_file)}}},
        {"broker",
         {{"url", broker_text(&BrokerSettings::url)},
          {"user", broker_text(&BrokerSettings::user)},
          {"password_file", broker_text(&BrokerSettings::password_file)},
          {"client_id", broker_text(&BrokerSettings::client_id)},
          {"ca_file", broker_text(&BrokerSettings::ca_file)},
          {"cert_file", broker_text(&BrokerSettings::cert_file)},
          {"key_file", broker_text(&BrokerSettings::key_file)},
          {"keepalive_s",
           whole(5, 3600, [](Settings &s, long v) { s.broker.keepalive_s = int(v); })},
          {"reconnect_min_ms",
           whole(10, 600'000,
                 [](Settings &s, long v) { s.broker.reconnect_min = Milliseconds(v); })},
          {"reconnect_max_ms",
           whole(10, 600'000,
                 [](Settings &s, long v) { s.broker.reconnect_max = Milliseconds(v); })}}},
        {"publish",
         {{"sample_ms", whole(SHORTEST_SAMPLE_MS, LONGEST_SAMPLE_MS,
                              [](Settings &s, long v) { s.sample_interval = Milliseconds(v); })},
          {"channel_ms", whole(SHORTEST_SAMPLE_MS, LONGEST_SAMPLE_MS,
                               [](Settings &s, long v) { s.channel_interval = Milliseconds(v); })},
          {"min_interval_ms", whole(0, LONGEST_MIN_INTERVAL_MS,
                                    [](Settings &s, long v) { s.min_interval = Milliseconds(v); })},
          {"heartbeat_s",
           whole(SHORTEST_HEARTBEAT_S, LONGEST_HEARTBEAT_S,
                 [](Settings &s, long v) { s.heartbeat = std::chrono::seconds(v); })},
          {"topic_root", text(&Settings::topic_root)},
          {"discovery_prefix", text(&Settings::discovery_prefix)}}},
        {"metrics", {{"textfile_dir", text(&Settings::metrics_dir)}}},
    };
    return known;
}

std::string section_list()
{
    std::string list;
    for (const auto &[name, keys] : sections()) {
        // The top level has no header to write, so it is left out of the list.
        if (!name.empty()) {
            list += (list.empty() ? "" : ", ") + name;
        }
    }
    return list;
}

std::string key_list(const Keys &keys)
{
    std::string list;
    for (const auto &[name, setter] : keys) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

// A mistake without the path, which parse_settings puts in front.
struct Mistake {
    long line = 0;
    std::string what;
};

// Stores values as it goes, so after a mistake settings may be half changed; the caller must then
// drop it, as parse_settings does.
std::optional<Mistake> read_keys(const toml::table &table, const std::string &section,
                                 const Keys &keys, Settings &settings)
{
    for (const auto &[key, node] : table) {
        const std::string_view name = key.str();
        // Only the top level skips tables. Inside a section a table reaches the Setter, which
        // refuses it as the wrong type, and an array such as [[broker]] is no table and ends as an
        // unknown key.
        if (section.empty() && node.is_table()) {
            continue; // a section, read on its own
        }
        const auto known = keys.find(name);
        if (known == keys.end()) {
            const std::string where = section.empty() ? "" : " in [" + section + "]";
            return Mistake{static_cast<long>(key.source().begin.line),
                           "unknown key '" + escaped(name) + "'" + where + "; the keys" + where +
                               ": " + key_list(keys) +
                               (section.empty() ? "; the sections: " + section_list() : "")};
        }
        if (const std::string wrong = known->second(settings, node); !wrong.empty()) {
            // sample_ms = 0 in [publish] gives "publish.sample_ms must be 1..60000"; a top-level
            // key stands without a dot.
            const std::string full =
                section.empty() ? std::string(name) : section + "." + std::string(name);
            return Mistake{line_of(node), full + " " + wrong};
        }
    }
    return std::nullopt;
}

} // namespace

// settings is a copy of its own, so the caller's values stay untouched when the text is refused.
Parsed<Settings> parse_settings(std::string_view text, const std::string &path, Settings settings)
{
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error &error) {
        return {std::nullopt, escaped(path) + ":" + std::to_string(error.source().begin.line) +
                                  ": " + escaped(error.description())};
    }
    // The top-level keys are read before any section. toml++ keeps a table sorted by key, so the
    // mistake reported need not be the topmost one in the file.
    std::optional<Mistake> mistake = read_keys(root, "", sections().at(""), settings);
    for (const auto &[key, node] : root) {
        // Once a mistake is found the remaining sections are passed over, so a later one cannot
        // replace it.
        if (mistake || !node.is_table()) {
            continue;
        }
        const auto section = sections().find(key.str());
        // TOML allows a header with an empty quoted name, [""], which would match the top level's
        // entry; the second test refuses it.
        if (section == sections().end() || section->first.empty()) {
            mistake = Mistake{static_cast<long>(key.source().begin.line),
                              "unknown section [" + escaped(key.str()) +
                                  "]; the sections: " + section_list()};
            continue;
        }
        mistake = read_keys(*node.as_table(), section->first, section->second, settings);
    }
    if (mistake) {
        return {std::nullopt,
                escaped(path) + ":" + std::to_string(mistake->line) + ": " + mistake->what};
    }
    return {settings, ""};
}

// An empty file is valid TOML and gives back the settings it was handed. A file that cannot be
// opened is an error, not a reason to fall back on the defaults.
Parsed<Settings> read_settings(const std::string &path, Settings settings)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {std::nullopt, "settings file '" + escaped(path) + "': " + std::strerror(errno)};
    }
    // Read whole, because the parser takes the text in one piece; path goes along only to name the
    // file in messages.
    std::ostringstream content;
    content << file.rdbuf();
    return parse_settings(content.str(), path, std::move(settings));
}

} // namespace tovrik_mqtt
