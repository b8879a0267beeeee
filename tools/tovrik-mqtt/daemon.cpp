/*
 * Ties the board to the broker in one single-threaded loop. run() claims the board, takes a first
 * sample and starts the link; turn() then repeats until a stop signal, ending in link_.run(),
 * which waits for the next due time and delivers connections and commands. Samples pass through
 * offer_state() into gate_, and what the gate lets out goes through send(). health_.board_up
 * decides whether a turn samples the board or tries to claim it again, and lost_reason_ keeps what
 * to tell meanwhile.
 */
#include "daemon.h"

#include <cstring>
#include <ctime>
#include <optional>

#include <tovrik.h>

#include "board/board_facts.h"
#include "board_state.h"
#include "broker_link.h"
#include "discovery.h"
#include "metrics_file.h"
#include "metrics_text.h"
#include "os/message_text.h"
#include "relay_command.h"
#include "state_payloads.h"
#include "stop_flag.h"
#include "tools/common/exit_status.h"
#include "tools/common/json_value.h"
#include "tools/common/report.h"
#include "topics.h"

namespace tovrik_mqtt
{
namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using tools_common::Json;

// The least time between two claims of a lost board; turn() looks at it just when a sample is due,
// so the real gap can be a little longer.
constexpr milliseconds BOARD_RETRY{2000};
// Limits the writes made by turn(); the final one in run() does not wait for it.
constexpr milliseconds METRICS_EVERY{1000};
constexpr milliseconds LAST_WORDS{2000};

class Daemon
{
  public:
    // The lambdas from events() capture `this` and use members set up after link_, which works
    // because the link calls none of them before start().
    Daemon(const Settings &settings, const bench::BenchFile &lines, BrokerUrl url)
        : settings_(settings), lines_(lines), topics_(settings.topic_root, settings.name, lines),
          gate_(settings.min_interval),
          link_(settings.broker, url, settings.broker.client_id, topics_.status(), events())
    {
        health_.start_time_s = static_cast<double>(std::time(nullptr));
        if (!settings.metrics_dir.empty()) {
            metrics_path_ = metrics_path(settings.metrics_dir, settings.name);
        }
    }

    int run()
    {
        char why[MESSAGE_SIZE] = "";
        if (tovrik_open(why, sizeof why) != 0) {
            say(why);
            return tools_common::EXIT_FAILED;
        }
        health_.board_up = true;
        // Sampled before the link starts, so the gate already holds the states when the first
        // connection is announced.
        sample();
        std::string fault;
        say("publishing the board on " + settings_.broker.url + " under " + topics_.prefix() +
            "/ as client " + settings_.broker.client_id);
        if (!link_.start(fault)) {
            say(fault);
            tovrik_close();
            return tools_common::EXIT_BAD_INPUT;
        }
        next_heartbeat_ = Clock::now() + settings_.heartbeat;
        while (stop_signal() == 0) {
            turn();
        }
        // sigabbrev_np gives the name without its prefix, TERM for SIGTERM, and null for a number
        // it does not know.
        const char *signal_name = sigabbrev_np(stop_signal());
        const std::string reason = std::string("tovrik-mqtt stopped by SIG") +
                                   (signal_name != nullptr ? signal_name : "?");
        say(reason + "; publishing offline");
        // The status goes last because finish() waits for the acknowledgement of the last message;
        // a subscriber that sees offline can then find the reason as well.
        link_.finish({{topics_.reason(), reason}, {topics_.status(), "offline"}}, LAST_WORDS);
        // Marked down before the last metrics, so that the file left behind shows a bench that is
        // not running and tovrik_users is not asked again.
        health_.board_up = false;
        health_.connected = false;
        write_metrics_now();
        tovrik_close();
        return tools_common::EXIT_OK;
    }

  private:
    LinkEvents events()
    {
        return {[this] { on_connected(); }, [this](const std::string &why) { say(why); },
                [this](const std::string &why) { say(why); },
                [this](const std::string &topic, const std::string &payload, bool retained) {
                    on_command(topic, payload, retained);
                }};
    }

    void say(const std::string &event) const
    {
        tools_common::report(settings_.name + ": " + event);
    }

    // Without a connection the message is dropped and not counted; announce() brings the broker up
    // to date after the next connection.
    void send(const std::string &topic, const std::string &payload, bool retain, int qos = 0)
    {
        if (link_.publish(topic, payload, retain, qos)) {
            ++health_.published;
        }
    }

    // One pass of the loop: the board when its sample is due, the waiting
    // messages, the heartbeat, the metrics, then the network until the next
    // of them.
    void turn()
    {
        const auto now = Clock::now();
        if (now >= next_sample_) {
            // On a fixed schedule, so the waits' rounding up does not
            // stretch the period; one missed by far starts afresh.
            next_sample_ += settings_.sample_interval;
            // With a 10 ms interval and a sample due at 100, a turn at 103 books 110, while a turn
            // at 125 finds 110 already past and books 135 instead of catching up on the missed
            // ones.
            if (next_sample_ <= now) {
                next_sample_ = now + settings_.sample_interval;
            }
            if (health_.board_up) {
                sample();
            } else if (now >= next_board_try_) {
                reclaim();
            }
        }
        // Messages are taken from the gate just while connected, since send() would drop them
        // otherwise.
        if (link_.connected()) {
            for (const Message &message : gate_.due(now)) {
                send(message.topic, message.payload, true);
            }
        }
        if (now >= next_heartbeat_) {
            next_heartbeat_ = now + settings_.heartbeat;
            heartbeat();
            metrics_dirty_ = true;
        }
        health_.connected = link_.connected();
        if (health_.connected != metrics_connected_) {
            metrics_connected_ = health_.connected;
            metrics_dirty_ = true;
        }
        if (metrics_dirty_ && !metrics_path_.empty() && now >= next_metrics_) {
            write_metrics_now();
        }
        // next_metrics_ does not shorten the wait: a changed file that is not yet due is written
        // by a later turn.
        auto until = std::min(next_sample_, next_heartbeat_);
        if (const auto due = gate_.next_due()) {
            until = std::min(until, *due);
        }
        link_.run(until);
    }

    // Called by turn(), and also at the start, after a reclaim and after a command. Those extra
    // calls leave next_sample_ alone but may read the channels if they are due.
    void sample()
    {
        const auto now = Clock::now();
        const bool channels = now >= next_channels_;
        if (channels) {
            next_channels_ += settings_.channel_interval;
            if (next_channels_ <= now) {
                next_channels_ = now + settings_.channel_interval;
            }
        }
        std::string lost;
        if (!read_board(state_, channels, lost)) {
            board_lost(lost);
            return;
        }
        offer_state();
    }

    void offer_state()
    {
        using bench::LineKind;
        // A board at rest costs its reads alone: nothing is made of a
        // sample equal to the last one.
        if (offered_ && state_.inputs == offered_state_.inputs &&
            state_.relays == offered_state_.relays && state_.counts == offered_state_.counts) {
            return;
        }
        offered_ = true;
        offered_state_ = state_;
        for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
            gate_.offer(topics_.state(LineKind::input, input), bit_payload(state_.inputs, input));
        }
        for (unsigned relay = 0; relay < RELAY_COUNT; ++relay) {
            gate_.offer(topics_.state(LineKind::relay, relay), bit_payload(state_.relays, relay));
        }
        for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
            gate_.offer(topics_.state(LineKind::channel, channel),
                        channel_payload(lines_, channel, state_.counts[channel]));
        }
        metrics_dirty_ = true;
    }

    // Sends the reason before the status, so that whoever sees offline can look up why. The board
    // is closed here because reclaim() opens it afresh.
    void board_lost(const std::string &why)
    {
        say("board lost: " + why + "; offline until it is back");
        health_.board_up = false;
        lost_reason_ = "board lost: " + why;
        metrics_dirty_ = true;
        send(topics_.reason(), lost_reason_, true, 1);
        send(topics_.status(), "offline", true, 1);
        tovrik_close();
        next_board_try_ = Clock::now() + BOARD_RETRY;
    }

    void reclaim()
    {
        // Booked before the attempt, so that a failed one waits its turn too.
        next_board_try_ = Clock::now() + BOARD_RETRY;
        char why[MESSAGE_SIZE] = "";
        if (tovrik_open(why, sizeof why) != 0) {
            if (lost_reason_ != std::string("board lost: ") + why) {
                say(why);
            }
            return;
        }
        say("board back; online");
        health_.board_up = true;
        lost_reason_.clear();
        // Makes the sample below read the channels as well; the counts from before the loss may be
        // out of date.
        next_channels_ = {};
        sample();
        // The sample may have lost the board again, in which case board_lost() has already sent
        // offline. Without a connection, on_connected() announces later.
        if (health_.board_up && link_.connected()) {
            announce();
        }
    }

    // Runs after each connection, not just the first, because the session is clean and the broker
    // has kept no subscriptions.
    void on_connected()
    {
        say("connected to " + settings_.broker.url);
        link_.subscribe(topics_.line_sets(), 1);
        link_.subscribe(topics_.bench_sets(), 1);
        if (!settings_.discovery_prefix.empty()) {
            for (const Message &message :
                 discovery_messages(settings_.discovery_prefix, settings_.name, topics_, lines_)) {
                send(message.topic, message.payload, true, 1);
            }
        }
        announce();
    }

    // Everything the broker may have lost, then the status last, so that a
    // subscriber seeing online finds every state there.
    void announce()
    {
        for (const Message &message : gate_.everything(Clock::now())) {
            send(message.topic, message.payload, true);
        }
        if (health_.board_up) {
            send(topics_.reason(), "", true, 1); // an empty retained message clears it
            send(topics_.status(), "online", true, 1);
        } else {
            send(topics_.reason(), lost_reason_, true, 1);
            send(topics_.status(), "offline", true, 1);
        }
    }

    // Not retained, so a late subscriber does not take an old beat for a sign of life. The
    // reconnects come from the link, as health_.reconnects is refreshed just when the metrics are
    // written.
    void heartbeat()
    {
        const auto up = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_);
        const Json beat = {{"uptime_s", up.count()},
                           {"board", health_.board_up ? "up" : "lost"},
                           {"published", health_.published},
                           {"commands", health_.commands_done},
                           {"refused", health_.commands_refused},
                           {"reconnects", link_.reconnects()}};
        send(topics_.heartbeat(), beat.dump(), false);
    }

    // A command passes three hurdles: it must parse, the board must be up, and switch_relays()
    // must succeed. The first that fails gives the reason in the reply; an empty refusal means
    // done.
    void on_command(const std::string &topic, const std::string &payload, bool retained)
    {
        const auto command = parse_command(topics_, lines_, topic, payload, retained);
        std::string refusal = command ? "" : command.error;
        if (command && !health_.board_up) {
            refusal = lost_reason_;
        }
        if (command && refusal.empty()) {
            refusal = switch_relays(*command);
        }
        Json reply = {{"topic", topic}, {"payload", payload}, {"done", refusal.empty()}};
        if (refusal.empty()) {
            ++health_.commands_done;
            say("command " + (*command).what + " done");
            sample(); // the switch shows at once, within the bounded rate
            for (const Message &message : gate_.due(Clock::now())) {
                send(message.topic, message.payload, true);
            }
        } else {
            ++health_.commands_refused;
            reply["reason"] = refusal;
            say("command on " + topic + " refused: " + refusal);
        }
        metrics_dirty_ = true;
        // The payload is echoed as it came and may not be valid UTF-8; dump would throw on that by
        // default, so bad bytes are replaced.
        send(topics_.reply(), reply.dump(-1, ' ', false, Json::error_handler_t::replace), false, 1);
    }

    void write_metrics_now()
    {
        if (metrics_path_.empty()) {
            return;
        }
        next_metrics_ = Clock::now() + METRICS_EVERY;
        metrics_dirty_ = false;
        health_.reconnects = link_.reconnects();
        // While the board is lost, the last count of users stays.
        if (health_.board_up) {
            state_.users = tovrik_users(nullptr, 0);
        }
        const std::string fault =
            write_metrics(metrics_path_, metrics_text(settings_.name, lines_, state_, health_));
        // A lasting fault is told once, not at each write. Success stores the empty text, so the
        // same fault is told again if it returns.
        if (fault != metrics_fault_) {
            if (!fault.empty()) {
                say(fault);
            }
            metrics_fault_ = fault;
        }
    }

    const Settings &settings_;
    const bench::BenchFile &lines_;
    // topics_ must stay ahead of link_: members are built in this order, and the link takes its
    // will topic from topics_.
    Topics topics_;
    PublishGate gate_;
    BrokerLink link_;
    BoardState state_;
    BoardState offered_state_;
    bool offered_ = false;
    DaemonHealth health_;
    std::string lost_reason_;
    std::string metrics_path_;
    std::string metrics_fault_;
    bool metrics_dirty_ = true;
    bool metrics_connected_ = false;
    Clock::time_point started_ = Clock::now();
    Clock::time_point next_sample_{};
    Clock::time_point next_channels_{};
    Clock::time_point next_board_try_{};
    Clock::time_point next_heartbeat_{};
    Clock::time_point next_metrics_{};
};

} // namespace

// settings.broker.url must be one that parse_broker_url accepts, as the result is used directly.
// Both arguments are kept by reference for the whole run.
int run_daemon(const Settings &settings, const bench::BenchFile &lines)
{
    const auto url = parse_broker_url(settings.broker.url);
    install_stop_signals();
    Daemon daemon(settings, lines, *url);
    return daemon.run();
}

} // namespace tovrik_mqtt
