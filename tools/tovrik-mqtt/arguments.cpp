/*
 * Turns the command line into one checked Settings, or into a status to exit with. The options are
 * first parsed into Overrides, so that the settings file one of them names can be read before the
 * others are laid over it. A bench name or client id still empty is then filled in, and fault_of()
 * judges the result as a whole, whichever source a value came from.
 */
#include "arguments.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "broker_url.h"
#include "settings_file.h"
#include "tools/common/command_line.h"
#include "tools/common/exit_status.h"
#include "tools/common/report.h"
#include "tools/common/tool_text.h"
#include "topics.h"

namespace tovrik_mqtt
{
namespace
{

constexpr const char *FOOTER =
    "Publishes the board under <root>/<bench>/ with Home Assistant's MQTT discovery\n"
    "(tovrik-mqtt(1) names every topic), takes relay commands on .../set under relay\n"
    "control, and writes Prometheus metrics with --metrics-textfile.  Options\n"
    "override the settings file.  Ends cleanly on SIGTERM (offline published).\n"
    "Exit status: 0 stopped by a signal; 1 the board cannot be opened; 2 a bad\n"
    "argument or settings file (nothing was touched).";

// Options given on the line: each replaces the settings file's value.
struct Overrides {
    // Empty when the option was not given, so that take() can leave the file's value alone.
    std::optional<std::string> name, bench_file, url, user, password_file, client_id, ca_file,
        cert_file, key_file, metrics_dir, topic_root, discovery_prefix;
    std::optional<long> sample_ms, channel_ms, min_interval_ms, heartbeat_s;
};

// Overwrites `field` only when the option was given; otherwise the value from the settings file or
// the default stays.
template <typename T> void take(std::optional<T> &given, T &field)
{
    if (given) {
        field = *given;
    }
}

// The host's name up to its first dot, "bench3" for "bench3.lab", or empty when it cannot be read,
// which leaves the name for fault_of() to judge.
std::string host_name()
{
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name) != 0) {
        return "";
    }
    // gethostname() may leave a name it had to cut without an ending zero.
    name[HOST_NAME_MAX] = '\0';
    std::string host = name;
    return host.substr(0, host.find('.'));
}

// Empty when the settings can be used, else what is wrong.
std::string fault_of(const Settings &settings)
{
    if (std::string fault = bench_name_fault(settings.name); !fault.empty()) {
        return fault + " (--name)";
    }
    if (std::string fault = topic_root_fault(settings.topic_root); !fault.empty()) {
        return fault;
    }
    // An empty prefix means none and is left unchecked; any other follows the same rules as the
    // topic root.
    if (!settings.discovery_prefix.empty()) {
        if (std::string fault = topic_root_fault(settings.discovery_prefix); !fault.empty()) {
            return "discovery prefix: " + fault;
        }
    }
    if (const auto url = parse_broker_url(settings.broker.url); !url) {
        return url.error;
    }
    // A user without a password file is accepted; only the reverse is a fault.
    if (!settings.broker.password_file.empty() && settings.broker.user.empty()) {
        return "a password file needs a user (--user)";
    }
    if (!settings.broker.key_file.empty() && settings.broker.cert_file.empty()) {
        return "a key file needs its certificate (--cert-file)";
    }
    // Equal times pass. The message uses these names because no option sets the two times.
    if (settings.broker.reconnect_min > settings.broker.reconnect_max) {
        return "reconnect_min_ms is longer than reconnect_max_ms";
    }
    // Empty means no metrics folder is set. stat() follows symbolic links, so a link to a folder
    // passes; whether it can be written is not tested.
    if (!settings.metrics_dir.empty()) {
        struct stat folder {
        };
        if (::stat(settings.metrics_dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            return "metrics folder " + tools_common::escaped_path(settings.metrics_dir) +
                   " is not a folder";
        }
    }
    return "";
}

// Binds the options to `config` and `given` by reference: nothing is stored until the line is
// parsed, so both must live until then.
void add_options(CLI::App &app, std::string &config, Overrides &given)
{
    app.add_option("--config", config, "the settings file (TOML; see tovrik-mqtt(1))")
        ->type_name("FILE");
    app.add_option("--name", given.name, "the bench's name in the topics (else the host's)")
        ->type_name("BENCH");
    app.add_option("--bench", given.bench_file,
                   "the bench file naming the lines and giving the channels'\n"
                   "limits (else TOVRIK_BENCH, else ./bench.toml when there)")
        ->type_name("FILE");
    app.add_option("--broker", given.url, "mqtt://HOST[:PORT] or mqtts://HOST[:PORT]")
        ->type_name("URL");
    app.add_option("--user", given.user, "the user name at the broker")->type_name("USER");
    app.add_option("--password-file", given.password_file,
                   "a file whose first line is the password")
        ->type_name("FILE");
    app.add_option("--client-id", given.client_id, "the MQTT client id (else tovrik-BENCH)")
        ->type_name("ID");
    app.add_option("--ca-file", given.ca_file, "TLS: the broker's CA certificate")
        ->type_name("FILE");
    app.add_option("--cert-file", given.cert_file, "TLS: this client's certificate")
        ->type_name("FILE");
    app.add_option("--key-file", given.key_file, "TLS: this client's key")->type_name("FILE");
    app.add_option("--metrics-textfile", given.metrics_dir,
                   "write Prometheus metrics into this folder (node-exporter's\n"
                   "textfile collector)")
        ->type_name("DIR");
    app.add_option("--topic-root", given.topic_root, "the topics' first word (tovrik)")
        ->type_name("ROOT");
    app.add_option("--discovery-prefix", given.discovery_prefix,
                   "Home Assistant's discovery prefix (homeassistant;\n'' for none)")
        ->type_name("PREFIX");
    // The range is checked while the line is parsed, and its empty description keeps the bounds
    // out of the help text; the three options below do the same.
    app.add_option("--sample-ms", given.sample_ms, "read the inputs and relays this often (4)")
        ->type_name("MS")
        ->check(CLI::Range(SHORTEST_SAMPLE_MS, LONGEST_SAMPLE_MS).description(""));
    app.add_option("--channel-ms", given.channel_ms, "convert the channels this often (100)")
        ->type_name("MS")
        ->check(CLI::Range(SHORTEST_SAMPLE_MS, LONGEST_SAMPLE_MS).description(""));
    app.add_option("--min-interval-ms", given.min_interval_ms,
                   "at most one message per topic this often (100)")
        ->type_name("MS")
        ->check(CLI::Range(0L, LONGEST_MIN_INTERVAL_MS).description(""));
    app.add_option("--heartbeat-s", given.heartbeat_s, "the heartbeat's period (60)")
        ->type_name("S")
        ->check(CLI::Range(SHORTEST_HEARTBEAT_S, LONGEST_HEARTBEAT_S).description(""));
}

} // namespace

ParsedLine parse_arguments(int argc, char **argv, const std::string &version)
{
    CLI::App app{"Publishes one Tovrik board on an MQTT broker and takes its relay commands.",
                 tools_common::program_name()};
    app.set_version_flag("--version", version);
    std::string config;
    Overrides given;
    add_options(app, config, given);
    tools_common::lay_out_help(app, FOOTER, FOOTER); // no commands: one footer
    // A status here means the run is over, after --help and --version as well as after a bad
    // argument; `config` and `given` are used only past this point.
    if (const auto status = tools_common::parse_command_line(app, argc, argv)) {
        return {std::nullopt, *status};
    }
    Settings settings;
    if (!config.empty()) {
        // The settings hold their defaults at this point; they are replaced only when the read
        // succeeds, and a failed one ends the run with its own message.
        auto read = read_settings(config, settings);
        if (!read) {
            tools_common::report(read.error);
            return {std::nullopt, tools_common::EXIT_BAD_INPUT};
        }
        settings = *read;
    }
    // After the file, so that an option wins over it.
    take(given.name, settings.name);
    take(given.bench_file, settings.bench_file);
    take(given.url, settings.broker.url);
    take(given.user, settings.broker.user);
    take(given.password_file, settings.broker.password_file);
    take(given.client_id, settings.broker.client_id);
    take(given.ca_file, settings.broker.ca_file);
    take(given.cert_file, settings.broker.cert_file);
    take(given.key_file, settings.broker.key_file);
    take(given.metrics_dir, settings.metrics_dir);
    take(given.topic_root, settings.topic_root);
    take(given.discovery_prefix, settings.discovery_prefix);
    // take() cannot be used for these four, as the number has to become a duration first.
    if (given.sample_ms) {
        settings.sample_interval = Milliseconds(*given.sample_ms);
    }
    if (given.channel_ms) {
        settings.channel_interval = Milliseconds(*given.channel_ms);
    }
    if (given.min_interval_ms) {
        settings.min_interval = Milliseconds(*given.min_interval_ms);
    }
    if (given.heartbeat_s) {
        settings.heartbeat = std::chrono::seconds(*given.heartbeat_s);
    }
    if (settings.name.empty()) {
        settings.name = host_name();
    }
    // After the name, since the id is built from it: on host "bench3.lab" with neither set, the
    // name is bench3 and the id tovrik-bench3.
    if (settings.broker.client_id.empty()) {
        settings.broker.client_id = "tovrik-" + settings.name;
    }
    if (const std::string fault = fault_of(settings); !fault.empty()) {
        tools_common::report(fault);
        return {std::nullopt, tools_common::EXIT_BAD_INPUT};
    }
    return {settings, tools_common::EXIT_OK};
}

} // namespace tovrik_mqtt
