/*
 * Turns one BoardState and one DaemonHealth into the text of a scrape. metrics_text opens a
 * family, which writes its HELP and TYPE lines, and then adds that family's samples; the order
 * matters, because the format wants the samples of a metric in one group below its TYPE line.
 * Writer gathers the text and puts the bench label before each sample's own labels. It lives for
 * one call, so nothing carries over from one text to the next.
 */
#include "metrics_text.h"

#include <cstdio>

#include "board/board_facts.h"
#include "state_payloads.h"

namespace tovrik_mqtt
{
namespace
{

// The format matters for large values: "%.6g" would turn a time of 1700000000.25 into 1.7e+09,
// where "%.3f" keeps 1700000000.250. snprintf cuts off what does not fit in the buffer.
std::string number(double value, const char *format = "%.6g")
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class Writer
{
  public:
    // The bench name is escaped once here; labels handed to sample() are written as they are, so
    // their values must be escaped already.
    explicit Writer(const std::string &bench) : bench_("bench=\"" + label_value(bench) + "\"") {}

    void family(const char *name, const char *type, const char *help)
    {
        text_ +=
            std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // For bench b1, relay 5 named uut_power and on gives
    // tovrik_relay{bench="b1",relay="5",name="uut_power"} 1. With no labels the comma is left out
    // too.
    void sample(const char *name, const std::string &labels, const std::string &value)
    {
        text_ += std::string(name) + "{" + bench_ + (labels.empty() ? "" : "," + labels) + "} " +
                 value + "\n";
    }
    std::string text() const { return text_; }

  private:
    std::string bench_;
    std::string text_;
};

// A line without a name gets name="", which Prometheus treats the same as a label that is absent.
std::string line_labels(const char *kind, unsigned number, const std::string &name)
{
    return std::string(kind) + "=\"" + std::to_string(number) + "\",name=\"" + label_value(name) +
           "\"";
}

} // namespace

std::string label_value(const std::string &text)
{
    std::string out;
    // One pass over the input, so a backslash added as an escape is not escaped again: a"b becomes
    // a\"b, and a single backslash becomes two.
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string metrics_text(const std::string &bench, const bench::BenchFile &lines,
                         const BoardState &state, const DaemonHealth &health)
{
    using bench::LineKind;
    Writer out(bench);
    out.family("tovrik_board_up", "gauge", "1 while the board is claimed and there, else 0.");
    out.sample("tovrik_board_up", "", health.board_up ? "1" : "0");
    out.family("tovrik_board_users", "gauge", "Programs using the board, this daemon among them.");
    out.sample("tovrik_board_users", "", std::to_string(state.users));
    out.family("tovrik_input", "gauge", "Digital input level as the board shows it (0 or 1).");
    // Input n is bit n of state.inputs: with 0x5, inputs 0 and 2 give 1 and the others 0. The
    // relays below are unpacked the same way.
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        out.sample("tovrik_input",
                   line_labels("input", input, lines.name_of(LineKind::input, input)),
                   std::to_string((state.inputs >> input) & 1u));
    }
    out.family("tovrik_relay", "gauge", "Relay state in the shared relay shadow (1 on).");
    for (unsigned relay = 0; relay < RELAY_COUNT; ++relay) {
        out.sample("tovrik_relay",
                   line_labels("relay", relay, lines.name_of(LineKind::relay, relay)),
                   std::to_string((state.relays >> relay) & 1u));
    }
    out.family("tovrik_channel_count", "gauge", "Analog channel converter count (signed).");
    // The cast reads the count as signed 16 bits, so 0xFFFF is written as -1 and not as 65535.
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        out.sample("tovrik_channel_count",
                   line_labels("channel", channel, lines.name_of(LineKind::channel, channel)),
                   std::to_string(static_cast<std::int16_t>(state.counts[channel])));
    }
    out.family("tovrik_channel_volts", "gauge", "Analog channel in volts (819 counts per volt).");
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        out.sample("tovrik_channel_volts",
                   line_labels("channel", channel, lines.name_of(LineKind::channel, channel)),
                   number(tovrik_volts(state.counts[channel]), "%.4f"));
    }
    // The invalid mark is an ordinary number, so it is compared before formatting; otherwise it
    // would be scraped as a temperature.
    const double celsius = tovrik_celsius(state.counts[THERMISTOR_CHANNEL]);
    out.family("tovrik_channel_celsius", "gauge",
               "The thermistor channel in degC (NaN outside the thermistor's table).");
    out.sample("tovrik_channel_celsius",
               line_labels("channel", THERMISTOR_CHANNEL,
                           lines.name_of(LineKind::channel, THERMISTOR_CHANNEL)),
               celsius == TOVRIK_TEMP_INVALID ? "NaN" : number(celsius, "%.2f"));
    // The header waits for the first channel that has a verdict, so a bench without limits gets no
    // empty family, and any_limits keeps the header from being written twice.
    bool any_limits = false;
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        const std::string verdict = limit_word(lines, channel, state.counts[channel]);
        if (verdict.empty()) {
            continue;
        }
        if (!any_limits) {
            out.family("tovrik_channel_limit_breached", "gauge",
                       "1 while a channel is outside the limits of the bench file.");
            any_limits = true;
        }
        // Any verdict other than "within" counts as a breach, so a new word from limit_word would
        // read as 1 here.
        out.sample("tovrik_channel_limit_breached",
                   line_labels("channel", channel, lines.name_of(LineKind::channel, channel)),
                   verdict == "within" ? "0" : "1");
    }
    out.family("tovrik_mqtt_connected", "gauge", "1 while the daemon is connected to its broker.");
    out.sample("tovrik_mqtt_connected", "", health.connected ? "1" : "0");
    out.family("tovrik_mqtt_messages_published_total", "counter",
               "Messages the daemon handed to its broker.");
    out.sample("tovrik_mqtt_messages_published_total", "", std::to_string(health.published));
    // One family with two series, told apart by result. Both are written even at 0, so each exists
    // from the first scrape.
    out.family("tovrik_mqtt_commands_total", "counter", "Commands taken, by their result.");
    out.sample("tovrik_mqtt_commands_total", "result=\"done\"",
               std::to_string(health.commands_done));
    out.sample("tovrik_mqtt_commands_total", "result=\"refused\"",
               std::to_string(health.commands_refused));
    out.family("tovrik_mqtt_reconnects_total", "counter",
               "Connections to the broker after the first.");
    out.sample("tovrik_mqtt_reconnects_total", "", std::to_string(health.reconnects));
    out.family("tovrik_mqtt_start_time_seconds", "gauge",
               "When the daemon started, since the epoch.");
    // Fixed notation with milliseconds, since the default format would round the time to six
    // digits.
    out.sample("tovrik_mqtt_start_time_seconds", "", number(health.start_time_s, "%.3f"));
    return out.text();
}

} // namespace tovrik_mqtt
