// tovrik-mqtt-sim end to end with a real broker: each test starts its own
// mosquitto (test_broker.h) with the example ACL, a simulated board of its
// own, and the daemon on both; subscribers and technicians are clients of
// the test (test_client.h); the panel (tovrik-sim) changes the world.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <tovrik.h>

#include "support/run_tool.h"
#include "test_broker.h"
#include "test_client.h"

namespace
{

using mqtt_test::Got;
using mqtt_test::TestBroker;
using mqtt_test::TestClient;
using namespace std::chrono_literals;

// PREFIX is built from BENCH when the program starts, so BENCH has to stay above it.
const std::string BENCH = "bench1";
const std::string PREFIX = "tovrik/" + BENCH;

// The example ACL with one more user at its end. In a mosquitto ACL a topic line belongs to the
// user line before it, so the addition must come last or it would take over the example's own
// topics.
std::string example_acl()
{
    std::ifstream file(TOVRIK_EXAMPLE_ACL);
    std::ostringstream text;
    text << file.rdbuf();
    // A tester beside the example's users, allowed every command topic of
    // the bench, so that the daemon itself is what refuses the bad ones.
    return text.str() + "\nuser tester\ntopic write tovrik/bench1/#\n";
}

// One simulated board, one broker and one daemon per test, all in a temporary folder. The order of
// the members matters: the state path and the broker need the folder first, and the daemon,
// declared last, is destroyed before the broker and the folder it works with.
class MqttDaemon : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");
    // The users the tests log in as. watcher() builds a password from the user's name, so an
    // account meant for it must keep that pattern; the bench's own account does not.
    TestBroker broker{dir.path(),
                      {{BENCH, "bench-secret"},
                       {"alice", "alice-secret"},
                       {"bob", "bob-secret"},
                       {"viewer", "viewer-secret"},
                       {"tester", "tester-secret"}},
                      example_acl()};
    // Empty until a test starts the daemon, as SetUp leaves it out: tests need it with different
    // arguments, or not at all.
    std::unique_ptr<test_support::Program> daemon;

    void SetUp() override
    {
        ASSERT_EQ(panel({"reset"}).status, 0);
        ASSERT_TRUE(broker.start()) << "mosquitto did not start";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a daemon can read it.
        std::ofstream(dir.file("bench-password")) << "bench-secret\n";
        // Relay 5, input 3 and channel 4 get names here, and the tests rely on both the numbers
        // and the names. At count 0 vsupply is below its limits; at 2048, which is 2.5006 V, it is
        // within them.
        std::ofstream(dir.file("bench.toml")) << "[relays]\nuut_power = 5\n"
                                                 "[inputs]\nuut_ready = 3\n"
                                                 "[channels]\nvsupply = { channel = 4, min = "
                                                 "\"2.40 V\", max = \"2.60 V\" }\n";
    }

    // The settings file, with a quick back-off so that a broker restart is
    // noticed within the test.
    std::string settings(const std::string &extra = "")
    {
        const std::string path = dir.file("mqtt.toml");
        std::ofstream(path) << "name = \"" << BENCH << "\"\n"
                            << "bench_file = \"" << dir.file("bench.toml") << "\"\n"
                            << "[broker]\nurl = \"" << broker.url() << "\"\n"
                            << "user = \"" << BENCH << "\"\n"
                            << "password_file = \"" << dir.file("bench-password") << "\"\n"
                            << "reconnect_min_ms = 50\nreconnect_max_ms = 200\n"
                            << extra;
        return path;
    }

    // Starts the daemon and returns at once; watcher() is what waits until it is online. `more`
    // goes after the settings file on the command line. A Program left from an earlier start is
    // replaced, so a test that starts twice ends the first one itself.
    void start_daemon(const std::vector<std::string> &more = {})
    {
        test_support::ProgramOptions options;
        options.argv = {TOVRIK_MQTT_SIM, "--config", settings()};
        options.argv.insert(options.argv.end(), more.begin(), more.end());
        // The daemon, the panel and tovrik-io-sim meet on one board only because all of them are
        // given this same state file.
        options.env = {{"TOVRIK_SIM_STATE", state}};
        daemon = std::make_unique<test_support::Program>(options);
    }

    // A client that has seen the daemon online.
    std::unique_ptr<TestClient> watcher(const std::string &user = "viewer")
    {
        // The status is retained, so this works whether the daemon came online before or after the
        // subscription. The checks are EXPECTs because an ASSERT cannot be used in a function that
        // returns a value; a failed wait still hands back the client.
        auto client = std::make_unique<TestClient>(broker.port(), user, user + "-secret");
        EXPECT_TRUE(client->subscribe(PREFIX + "/#"));
        EXPECT_TRUE(client->wait_for(PREFIX + "/status", "online"))
            << "the daemon never came online";
        return client;
    }

    // Plays the world outside the board: sets inputs and analog counts, or resets the board.
    test_support::Ended panel(const std::vector<std::string> &args)
    {
        return test_support::run_tool(state, args);
    }
    // Asks the board itself through the command line tool, apart from what the daemon publishes.
    // The answer is the numbers with a line end, as "5 12\n", or "none\n".
    std::string relays_on()
    {
        const auto run = test_support::run_program(TOVRIK_IO_SIM, state, {"relays"});
        return run.out;
    }
};

// Throws when the payload is not JSON, which fails the test that asked.
nlohmann::json reply_of(const Got &got)
{
    return nlohmann::json::parse(got.payload);
}

// The metrics file's samples as check_metrics.py reads them, or what is
// wrong with it (status not 0).
test_support::Ended metrics_of(const std::string &path)
{
    test_support::ProgramOptions options;
    options.argv = {"/usr/bin/python3", TOVRIK_CHECK_METRICS, path};
    return test_support::run_program_to_end(options);
}

// Waits until the metrics file holds `sample` (a line of metrics_of).
bool metrics_show(const std::string &path, const std::string &sample)
{
    // Looks every 50 ms for up to 10 s. A file that does not exist yet is only waited for, but
    // once it is there every read has to pass the checker, so a half-written file seen in between
    // fails the test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::access(path.c_str(), F_OK) == 0) {
            const auto read = metrics_of(path);
            EXPECT_EQ(read.status, 0) << read.out << read.err;
            // The line end is part of the search, so that a sample ending in 1 is not found in one
            // ending in 10.
            if (read.out.find(sample + "\n") != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Matches the daemon's answer to one command, which repeats the command's topic and payload. The
// lambda keeps copies of both, since the caller's strings may be gone by the time it runs. The
// topic is checked first because other messages need not be JSON.
std::function<bool(const Got &)> reply_to(const std::string &topic, const std::string &payload)
{
    return [=](const Got &got) {
        if (got.topic != PREFIX + "/reply") {
            return false;
        }
        const auto reply = reply_of(got);
        return reply["topic"] == topic && reply["payload"] == payload;
    };
}

TEST_F(MqttDaemon, a_new_subscriber_finds_every_line_retained_and_the_discovery)
{
    start_daemon();
    // Used only for its wait: once it returns the daemon is online, and the client itself is
    // dropped.
    watcher();
    TestClient late(broker.port(), "viewer", "viewer-secret");
    ASSERT_TRUE(late.subscribe(PREFIX + "/#"));
    ASSERT_TRUE(late.subscribe("homeassistant/+/tovrik_" + BENCH + "/+/config"));
    ASSERT_TRUE(late.wait_for(PREFIX + "/status", "online"));
    ASSERT_TRUE(late.wait_for(PREFIX + "/relay/uut_power/state", "OFF"));
    ASSERT_TRUE(late.wait_for(PREFIX + "/input/uut_ready/state", "OFF"));
    ASSERT_TRUE(late.wait_for([](const Got &got) {
        return got.topic == "homeassistant/button/tovrik_bench1/safe/config";
    }));
    int relays = 0, inputs = 0, channels = 0, configs = 0;
    // Every message must carry the retained flag, since a live one would not be there for somebody
    // who subscribes later.
    for (const Got &got : late.messages()) {
        EXPECT_TRUE(got.retained) << got.topic;
        // rfind from position 0 is a test for "starts with", and adds 0 or 1.
        relays += got.topic.rfind(PREFIX + "/relay/", 0) == 0;
        inputs += got.topic.rfind(PREFIX + "/input/", 0) == 0;
        channels += got.topic.rfind(PREFIX + "/channel/", 0) == 0;
        configs += got.topic.rfind("homeassistant/", 0) == 0;
    }
    // The named relay is part of this total, so it is published under its name and not under its
    // number as well.
    EXPECT_EQ(relays, RELAY_COUNT);
    EXPECT_EQ(inputs, DIGITAL_INPUTS);
    EXPECT_EQ(channels, ANALOG_CHANNELS);
    // A switch per relay, a binary sensor per input, a sensor per channel,
    // the thermistor in degC, vsupply's limits and the safe button.
    EXPECT_EQ(configs, RELAY_COUNT + DIGITAL_INPUTS + ANALOG_CHANNELS + 1 + 1 + 1);
    const auto vsupply = late.wait_for(
        [](const Got &got) { return got.topic == PREFIX + "/channel/vsupply/state"; });
    ASSERT_TRUE(vsupply);
    const auto value = nlohmann::json::parse(vsupply->payload);
    // The board was reset in SetUp, so the channel reads 0, under the minimum of 2.40 V.
    EXPECT_EQ(value["count"], 0);
    EXPECT_EQ(value["limit"], "below");
}

TEST_F(MqttDaemon, a_change_on_the_board_reaches_a_subscriber_and_nothing_else_is_sent_at_rest)
{
    start_daemon();
    auto client = watcher();
    // Drops what was collected while waiting for the daemon, so that what follows is about the
    // changes made here.
    client->clear();
    ASSERT_EQ(panel({"input", "3", "1"}).status, 0);
    const auto input = client->wait_for(PREFIX + "/input/uut_ready/state", "ON");
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->retained); // a live message; the broker keeps the retained copy
    // 2048 counts are 2.5006 V, between the limits of 2.40 V and 2.60 V.
    ASSERT_EQ(panel({"analog", "4", "2048"}).status, 0);
    ASSERT_TRUE(client->wait_for([](const Got &got) {
        return got.topic == PREFIX + "/channel/vsupply/state" &&
               nlohmann::json::parse(got.payload)["limit"] == "within";
    }));
    // A relay switched by another program shows too (the shared shadow).
    ASSERT_EQ(test_support::run_program(TOVRIK_IO_SIM, state, {"set", "7"}).status, 0);
    // Relay 7 has no name in the bench file and goes by its number.
    ASSERT_TRUE(client->wait_for(PREFIX + "/relay/7/state", "ON"));
    client->clear();
    std::this_thread::sleep_for(500ms);
    // The text after << is evaluated only when the check fails, and then there is a first message
    // to name.
    EXPECT_TRUE(client->messages().empty()) << client->messages().front().topic;
}

TEST_F(MqttDaemon, sigterm_publishes_offline_with_the_reason_and_a_sigkill_turns_into_the_will)
{
    start_daemon();
    auto client = watcher();
    // A daemon that is asked to stop can still speak: it gives the reason, goes offline and ends
    // with status 0.
    daemon->signal(SIGTERM);
    const auto ended = daemon->wait_exit();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 0) << ended->err;
    EXPECT_TRUE(client->wait_for(PREFIX + "/status/reason", "tovrik-mqtt stopped by SIGTERM"));
    EXPECT_TRUE(client->wait_for(PREFIX + "/status", "offline"));
    EXPECT_NE(ended->err.find("bench1: connected to " + broker.url()), std::string::npos)
        << ended->err;

    // Forgets the first daemon's messages, so that the online waited for next is the second one's.
    client->clear();
    start_daemon();
    ASSERT_TRUE(client->wait_for(PREFIX + "/status", "online"));
    // Cleared again so that the offline below can only come after the kill. A killed process sends
    // nothing more, so it is the broker that publishes it, from the will left with it at connect.
    client->clear();
    daemon->signal(SIGKILL);
    EXPECT_TRUE(client->wait_for(PREFIX + "/status", "offline"));
}

TEST_F(MqttDaemon, a_broker_restart_is_survived_and_the_state_published_again)
{
    start_daemon();
    watcher();
    ASSERT_EQ(test_support::run_program(TOVRIK_IO_SIM, state, {"set", "2"}).status, 0);
    {
        // In a scope of its own, so this client is gone before its broker is stopped.
        auto client = watcher();
        ASSERT_TRUE(client->wait_for(PREFIX + "/relay/2/state", "ON"));
    }
    broker.stop();
    ASSERT_EQ(panel({"input", "3", "1"}).status, 0); // changes while the broker is away
    ASSERT_TRUE(broker.start());
    // The new broker keeps nothing: all that a subscriber finds, the daemon
    // sent again.
    auto client = watcher();
    // Three cases in turn: a relay switched before the restart, an input changed while there was
    // no broker, and a relay that never changed. All must be sent again, with the values of now.
    EXPECT_TRUE(client->wait_for(PREFIX + "/relay/2/state", "ON"));
    EXPECT_TRUE(client->wait_for(PREFIX + "/input/uut_ready/state", "ON"));
    EXPECT_TRUE(client->wait_for(PREFIX + "/relay/uut_power/state", "OFF"));
    // With 0 ms this only asks whether the daemon has ended; no result means it is still the same
    // process running.
    EXPECT_FALSE(daemon->wait_exit(0ms));
}

TEST_F(MqttDaemon, a_lost_board_turns_the_bench_offline_with_the_reason_until_it_is_back)
{
    start_daemon();
    auto client = watcher();
    // Drops the first online, so that the one waited for at the end has to come after the loss.
    client->clear();
    // The state file is the simulated board, so deleting it takes the board away under a running
    // daemon.
    ASSERT_EQ(::unlink(state.c_str()), 0);
    const auto reason = client->wait_for([](const Got &got) {
        // A reason with an empty payload tells nothing and is passed over.
        return got.topic == PREFIX + "/status/reason" && !got.payload.empty();
    });
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->payload.rfind("board lost: ", 0), 0u) << reason->payload;
    EXPECT_TRUE(client->wait_for(PREFIX + "/status", "offline"));
    TestClient alice(broker.port(), "alice", "alice-secret");
    // A command that comes while the board is away must still be answered, with done false, so
    // that the technician is not left waiting.
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/uut_power/set", "ON"));
    const auto refused = client->wait_for(reply_to(PREFIX + "/relay/uut_power/set", "ON"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(reply_of(*refused)["done"], false);
    // The daemon claims the board again (a fresh one, made at power-on).
    EXPECT_TRUE(client->wait_for(PREFIX + "/status", "online"));
    EXPECT_FALSE(daemon->wait_exit(0ms));
}

TEST_F(MqttDaemon, a_technician_switches_a_relay_and_safe_puts_every_relay_off)
{
    start_daemon();
    auto client = watcher();
    TestClient alice(broker.port(), "alice", "alice-secret");
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/uut_power/set", "ON"));
    ASSERT_TRUE(client->wait_for(PREFIX + "/relay/uut_power/state", "ON"));
    const auto done = client->wait_for(reply_to(PREFIX + "/relay/uut_power/set", "ON"));
    ASSERT_TRUE(done);
    EXPECT_EQ(reply_of(*done)["done"], true);
    // An unnamed relay by its number, and "1" in place of "ON".
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/12/set", "1"));
    ASSERT_TRUE(client->wait_for(PREFIX + "/relay/12/state", "ON"));
    EXPECT_EQ(relays_on(), "5 12\n");
    client->clear();
    ASSERT_TRUE(alice.publish(PREFIX + "/safe/set", "safe"));
    ASSERT_TRUE(client->wait_for(PREFIX + "/relay/12/state", "OFF"));
    // relay 5 was on too; asking the board shows that both are off, not only the relay waited for.
    EXPECT_EQ(relays_on(), "none\n");
}

TEST_F(MqttDaemon, a_set_from_a_user_the_acl_forbids_switches_nothing)
{
    start_daemon();
    auto client = watcher();
    TestClient viewer(broker.port(), "viewer", "viewer-secret");
    // True here although the broker throws the message away: a publisher is not told that the ACL
    // refused it.
    ASSERT_TRUE(viewer.publish(PREFIX + "/relay/3/set", "ON"));
    // bob is a technician of bench2 only.
    TestClient bob(broker.port(), "bob", "bob-secret");
    ASSERT_TRUE(bob.publish(PREFIX + "/relay/6/set", "ON"));
    TestClient alice(broker.port(), "alice", "alice-secret");
    // A command that is let through afterwards: once its answer is there,
    // the forbidden one would have been answered too.
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/4/set", "ON"));
    ASSERT_TRUE(client->wait_for(reply_to(PREFIX + "/relay/4/set", "ON")));
    // No further wait is needed: the allowed command was sent last and its answer has already
    // come.
    EXPECT_FALSE(client->wait_for(reply_to(PREFIX + "/relay/3/set", "ON"), 0ms));
    EXPECT_FALSE(client->wait_for(reply_to(PREFIX + "/relay/6/set", "ON"), 0ms));
    EXPECT_EQ(relays_on(), "4\n");
}

TEST_F(MqttDaemon, a_set_under_another_programs_relay_control_is_refused_with_its_reason)
{
    start_daemon();
    auto client = watcher();
    // This test holds relay control on the board, as tovrik-io control would.
    ASSERT_EQ(setenv("TOVRIK_SIM_STATE", state.c_str(), 1), 0);
    // From here on the test process is itself a program using the board; the library writes the
    // reason for a failure into this buffer.
    char why[512] = "";
    ASSERT_EQ(tovrik_open(why, sizeof why), 0) << why;
    ASSERT_EQ(tovrik_control(why, sizeof why), 0) << why;
    TestClient alice(broker.port(), "alice", "alice-secret");
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/uut_power/set", "ON"));
    const auto refused = client->wait_for(reply_to(PREFIX + "/relay/uut_power/set", "ON"));
    // Lets go of the board before the checks, because a failing ASSERT leaves the test at once and
    // would keep the relay control held.
    tovrik_close();
    ASSERT_TRUE(refused);
    EXPECT_EQ(reply_of(*refused)["done"], false);
    // The number of this very process has to be in the reason, which shows that the refusal comes
    // from the control taken above.
    EXPECT_NE(reply_of(*refused)["reason"].get<std::string>().find(
                  "relay control is held by process " + std::to_string(getpid())),
              std::string::npos)
        << refused->payload;
    EXPECT_EQ(relays_on(), "none\n");
}

TEST_F(MqttDaemon, bad_payloads_and_unknown_lines_switch_nothing_and_the_daemon_goes_on)
{
    start_daemon();
    auto client = watcher();
    // The ACL lets this user write any topic of the bench, so the refusals below are the daemon's
    // own and not the broker's.
    TestClient tester(broker.port(), "tester", "tester-secret");
    // `reason` is a piece to be found in the answer, not the whole text. Each pair of topic and
    // payload must occur only once, because the answer is looked up by that pair and a repeated
    // one could be met by an earlier answer.
    const struct {
        std::string topic, payload, reason;
    } cases[] = {
        {"relay/uut_power/set", "maybe", "payload 'maybe' is not ON or OFF"},
        {"relay/uut_power/set", "", "payload '' is not ON or OFF"},
        {"relay/uut_power/set", "ON\n", "payload 'ON\\n' is not ON or OFF"},
        {"relay/20/set", "ON", "relay '20' is not a number 0..19 or a relay's name in"},
        {"relay/nosuch/set", "ON", "relay 'nosuch' is not a number"},
        {"relay/05/set", "ON", "relay '05' is not a number"},
        {"input/uut_ready/set", "ON", "input 'uut_ready' cannot be set"},
        {"valve/1/set", "ON", "is no command: relay/<relay>/set or safe/set"},
        {"safe/set", "now", "payload 'now' of safe/set is not 'safe'"},
        {"set/set", "ON", "is no command"},
    };
    for (const auto &bad : cases) {
        ASSERT_TRUE(tester.publish(PREFIX + "/" + bad.topic, bad.payload));
        const auto reply = client->wait_for(reply_to(PREFIX + "/" + bad.topic, bad.payload));
        ASSERT_TRUE(reply) << bad.topic << " " << bad.payload;
        EXPECT_EQ(reply_of(*reply)["done"], false) << reply->payload;
        EXPECT_NE(reply_of(*reply)["reason"].get<std::string>().find(bad.reason), std::string::npos)
            << reply->payload;
    }
    EXPECT_EQ(relays_on(), "none\n");
    EXPECT_FALSE(daemon->wait_exit(0ms));
    // After ten refusals a good command still works, so the daemon is not only running but
    // listening.
    ASSERT_TRUE(tester.publish(PREFIX + "/relay/1/set", "ON"));
    EXPECT_TRUE(client->wait_for(PREFIX + "/relay/1/state", "ON"));
}

TEST_F(MqttDaemon, the_metrics_file_is_valid_prometheus_text_and_follows_the_board)
{
    const std::string folder = dir.file("metrics");
    // The folder has to be there before the start, as the daemon refuses one that does not exist.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    start_daemon({"--metrics-textfile", folder});
    auto client = watcher();
    const std::string file = folder + "/tovrik_mqtt_bench1.prom";
    EXPECT_TRUE(metrics_show(file, "tovrik_board_up{bench=\"bench1\"} 1"));
    EXPECT_TRUE(metrics_show(file, "tovrik_mqtt_connected{bench=\"bench1\"} 1"));
    EXPECT_TRUE(metrics_show(
        file, "tovrik_channel_limit_breached{bench=\"bench1\",channel=\"4\",name=\"vsupply\"} 1"));
    // Both changes are made before the next looks at the file, which must follow the input, the
    // volts and the limit, now no longer broken.
    ASSERT_EQ(panel({"input", "3", "1"}).status, 0);
    ASSERT_EQ(panel({"analog", "4", "2048"}).status, 0);
    EXPECT_TRUE(
        metrics_show(file, "tovrik_input{bench=\"bench1\",input=\"3\",name=\"uut_ready\"} 1"));
    EXPECT_TRUE(metrics_show(
        file, "tovrik_channel_volts{bench=\"bench1\",channel=\"4\",name=\"vsupply\"} 2.5006"));
    EXPECT_TRUE(metrics_show(
        file, "tovrik_channel_limit_breached{bench=\"bench1\",channel=\"4\",name=\"vsupply\"} 0"));
    TestClient alice(broker.port(), "alice", "alice-secret");
    // The only command sent in this test, so the refused counter must stand at exactly 1.
    ASSERT_TRUE(alice.publish(PREFIX + "/relay/uut_power/set", "maybe"));
    EXPECT_TRUE(
        metrics_show(file, "tovrik_mqtt_commands_total{bench=\"bench1\",result=\"refused\"} 1"));
    daemon->signal(SIGTERM);
    ASSERT_TRUE(daemon->wait_exit());
    // The file outlives the daemon, so it has to end with the board down; a 1 left behind would
    // look like a running bench.
    EXPECT_TRUE(metrics_show(file, "tovrik_board_up{bench=\"bench1\"} 0"));
    // Only the file itself: the temporary one was renamed over it.
    int files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(MqttDaemon, over_tls_with_a_client_certificate_and_a_heartbeat)
{
    // The broker is stopped while TLS is added and then started again, so that it comes up with
    // the new setup.
    broker.stop();
    ASSERT_TRUE(broker.add_tls());
    ASSERT_TRUE(broker.start());
    test_support::ProgramOptions options;
    // The settings file still gives the plain URL; the TLS one comes from the command line, with
    // the CA to check the broker by and the client's own certificate and key. The watcher below
    // stays on the plain port.
    options.argv = {TOVRIK_MQTT_SIM,
                    "--config",
                    settings(),
                    "--broker",
                    broker.tls_url(),
                    "--ca-file",
                    broker.tls_file("ca.crt"),
                    "--cert-file",
                    broker.tls_file("client.crt"),
                    "--key-file",
                    broker.tls_file("client.key"),
                    "--heartbeat-s",
                    "1"};
    options.env = {{"TOVRIK_SIM_STATE", state}};
    daemon = std::make_unique<test_support::Program>(options);
    auto client = watcher();
    ASSERT_TRUE(client->wait_for(PREFIX + "/relay/uut_power/state", "OFF"));
    const auto beat =
        client->wait_for([](const Got &got) { return got.topic == PREFIX + "/heartbeat"; });
    ASSERT_TRUE(beat);
    // A retained heartbeat would reach later subscribers as a sign of life from a daemon that may
    // be long gone.
    EXPECT_FALSE(beat->retained);
    const auto payload = nlohmann::json::parse(beat->payload);
    EXPECT_EQ(payload["board"], "up");
    EXPECT_TRUE(payload["uptime_s"].is_number());
    daemon->signal(SIGTERM);
    EXPECT_TRUE(client->wait_for(PREFIX + "/status", "offline"));
}

// Runs the daemon to its end for each bad setting, with no broker contact needed: status 2 and the
// wanted words on stderr.
TEST_F(MqttDaemon, bad_settings_are_refused_with_one_line_before_the_board_is_touched)
{
    const struct {
        std::vector<std::string> args;
        std::string piece;
    } cases[] = {
        {{"--broker", "http://x"}, "is not mqtt://HOST[:PORT]"},
        {{"--broker", "mqtt://host:99999"}, "has no port 1..65535"},
        {{"--name", "bench/1"}, "bench name 'bench/1' must be"},
        {{"--sample-ms", "0"}, "--sample-ms"},
        {{"--metrics-textfile", "/nonexistent"}, "is not a folder"},
        {{"--config", "/nonexistent.toml"}, "settings file '/nonexistent.toml'"},
    };
    for (const auto &bad : cases) {
        std::vector<std::string> args = bad.args;
        // The other cases get a good name, so that the setting under test is what is wrong; the
        // name case brings its own bad one.
        if (bad.args.front() != "--name") {
            args.insert(args.end(), {"--name", BENCH});
        }
        const auto run = test_support::run_program(TOVRIK_MQTT_SIM, state, args);
        EXPECT_EQ(run.status, 2) << bad.piece << run.err;
        EXPECT_NE(run.err.find(bad.piece), std::string::npos) << run.err;
    }
    // The misspelt key is on the third line, and the message must give the file and that line.
    std::ofstream(dir.file("typo.toml")) << "[broker]\nurl = \"mqtt://h\"\nusr = \"x\"\n";
    const auto run =
        test_support::run_program(TOVRIK_MQTT_SIM, state, {"--config", dir.file("typo.toml")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("typo.toml:3: unknown key 'usr' in [broker]"), std::string::npos)
        << run.err;
}

} // namespace
