// tovrik-mqtt's parts that decide alone: the bounded rate of the state
// topics, the settings file and the broker's URL.
#include <gtest/gtest.h>

#include "broker_url.h"
#include "publish_gate.h"
#include "settings_file.h"

namespace
{

using namespace std::chrono_literals;
using tovrik_mqtt::Message;
using tovrik_mqtt::PublishGate;

// Joins the batch as "topic=payload" pairs with a space between them, in the order given. An empty
// batch gives "", so one string comparison checks the topics, the payloads, their number and their
// order at once.
std::string payloads(const std::vector<Message> &messages)
{
    std::string text;
    for (const Message &message : messages) {
        text += (text.empty() ? "" : " ") + message.topic + "=" + message.payload;
    }
    return text;
}

// The test hands the gate each moment as a value, so no step has to sleep and the 100 ms bound is
// checked exactly. The steps build on each other: what one sends is what the next offer is
// compared with.
TEST(PublishGate, sends_a_change_at_once_then_at_most_once_an_interval_with_the_newest_last)
{
    PublishGate gate(100ms);
    const tovrik_mqtt::SteadyTime t0{};
    gate.offer("a", "1");
    EXPECT_EQ(payloads(gate.due(t0 + 1s)), "a=1");
    gate.offer("a", "1"); // no change: nothing
    EXPECT_EQ(payloads(gate.due(t0 + 2s)), "");
    gate.offer("a", "2");
    EXPECT_EQ(payloads(gate.due(t0 + 2s)), "a=2");
    gate.offer("a", "3"); // within the interval: waits
    gate.offer("a", "4");
    EXPECT_EQ(payloads(gate.due(t0 + 2s + 50ms)), "");
    // "a" last went out at t0 + 2s, so the next one may go at t0 + 2s + 100ms. Of the two waiting
    // values only the newer is left: "4" has replaced "3".
    EXPECT_EQ(gate.next_due(), t0 + 2s + 100ms);
    EXPECT_EQ(payloads(gate.due(t0 + 2s + 100ms)), "a=4");
    EXPECT_FALSE(gate.next_due());
    // Changed and changed back within the interval: the broker holds it.
    gate.offer("a", "5");
    gate.offer("a", "4");
    EXPECT_EQ(payloads(gate.due(t0 + 3s)), "");
    // Topics are bounded each on its own.
    gate.offer("b", "x");
    EXPECT_EQ(payloads(gate.due(t0 + 3s)), "b=x");
    gate.offer("a", "6");
    // everything() also repeats "b", which went out just above and has not changed since, and
    // sends the new "6" without a due() call. After it nothing is left waiting.
    EXPECT_EQ(payloads(gate.everything(t0 + 3s)), "a=6 b=x");
    EXPECT_FALSE(gate.next_due());
}

TEST(SettingsFile, every_key_is_read_and_the_rest_keep_their_defaults)
{
    const auto read = tovrik_mqtt::parse_settings("name = \"bench7\"\n"
                                                  "[broker]\nurl = \"mqtts://broker.lab\"\n"
                                                  "user = \"bench7\"\nkeepalive_s = 10\n"
                                                  "[publish]\nsample_ms = 20\nheartbeat_s = 5\n"
                                                  "discovery_prefix = \"\"\n"
                                                  "[metrics]\ntextfile_dir = \"/m\"\n",
                                                  "s.toml", {});
    // ASSERT, not EXPECT: the lines below dereference the result, which must not happen when
    // parsing failed.
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ((*read).name, "bench7");
    EXPECT_EQ((*read).broker.url, "mqtts://broker.lab");
    EXPECT_EQ((*read).broker.keepalive_s, 10);
    EXPECT_EQ((*read).sample_interval, 20ms);
    EXPECT_EQ((*read).heartbeat, 5s);
    EXPECT_EQ((*read).discovery_prefix, "");
    EXPECT_EQ((*read).metrics_dir, "/m");
    // The text sets neither this value nor topic_root, so both come from the settings handed in as
    // the third argument.
    EXPECT_EQ((*read).min_interval, 100ms);
    EXPECT_EQ((*read).topic_root, "tovrik");
}

TEST(SettingsFile, a_mistake_is_refused_with_its_line)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"nam = \"x\"\n", "s.toml:1: unknown key 'nam'; the keys: bench_file, name; the sections: "
                          "broker, metrics, publish"},
        {"name = 3\n", "s.toml:1: name must be a string"},
        {"[publish]\n\nsample_ms = 0\n", "s.toml:3: publish.sample_ms must be 1..60000"},
        {"[publish]\nsample_ms = \"50 ms\"\n",
         "s.toml:2: publish.sample_ms must be a whole number"},
        {"[brokers]\nurl = \"x\"\n", "s.toml:1: unknown section [brokers]"},
        {"[broker]\npassword = \"x\"\n", "s.toml:2: unknown key 'password' in [broker]"},
        {"name = \"x\n", "s.toml:1: "},
    };
    for (const auto &bad : cases) {
        const auto read = tovrik_mqtt::parse_settings(bad.text, "s.toml", {});
        EXPECT_FALSE(read) << bad.text;
        // rfind from position 0 is a "starts with" check. The unclosed string in the last case
        // needs that: only the file and line are fixed, and the parser's own wording may follow.
        EXPECT_EQ(read.error.rfind(bad.error, 0), 0u) << read.error;
    }
}

TEST(BrokerUrl, host_port_and_tls_or_the_reason)
{
    const struct {
        const char *url;
        const char *host;
        int port;
        bool tls;
    } good[] = {{"mqtt://broker.lab", "broker.lab", 1883, false},
                {"mqtt://127.0.0.1:18830", "127.0.0.1", 18830, false},
                {"mqtts://broker.lab", "broker.lab", 8883, true},
                {"mqtts://[::1]:9000/", "::1", 9000, true}};
    for (const auto &url : good) {
        const auto parsed = tovrik_mqtt::parse_broker_url(url.url);
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ((*parsed).host, url.host);
        EXPECT_EQ((*parsed).port, url.port);
        EXPECT_EQ((*parsed).tls, url.tls);
    }
    // In order: no scheme, a foreign scheme, no host, an empty port, port 0, a port above 65535, a
    // letter after the digits, an unclosed bracket, and a user in the URL.
    for (const char *bad : {"broker.lab", "tcp://h", "mqtt://", "mqtt://h:", "mqtt://h:0",
                            "mqtt://h:70000", "mqtt://h:1x", "mqtt://[::1", "mqtt://u@h"}) {
        EXPECT_FALSE(tovrik_mqtt::parse_broker_url(bad)) << bad;
    }
}

} // namespace
