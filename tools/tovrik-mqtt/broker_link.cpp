/*
 * Runs libmosquitto through one client and a few flags. start() prepares the client and begins the
 * first connection; after that the owner calls run() again and again, which retries, waits on the
 * socket and lets libmosquitto work. The static callbacks run inside those library calls and
 * mostly just record what happened; hand_over() then passes it on through LinkEvents. socket_open_
 * means an attempt or a connection is under way, connected_ that the broker has accepted it.
 * finish() ends the link.
 */
#include "broker_link.h"

#include <poll.h>

#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <mosquitto.h>

#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{
namespace
{

using Clock = std::chrono::steady_clock;

// A broker's refusal of the connection: fixed until the setting changes, so
// the back-off starts at its longest.
bool refusal(int rc)
{
    // With MQTT 3.1.1, which start() selects, a CONNACK carries 0 for accepted and 1 to 5 for the
    // refusals.
    return rc >= 1 && rc <= 5;
}

timespec timespec_until(Clock::time_point until)
{
    // A deadline already past gives 0, so ppoll returns at once; a negative time would make it
    // fail with EINVAL. With 1.5 s left, tv_sec is 1 and tv_nsec 500000000.
    const auto left =
        std::max(std::chrono::nanoseconds(0),
                 std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()));
    timespec wait{};
    wait.tv_sec = static_cast<std::time_t>(left.count() / 1'000'000'000);
    wait.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return wait;
}

void sleep_until(Clock::time_point until)
{
    const timespec wait = timespec_until(until);
    ::ppoll(nullptr, 0, &wait, nullptr);
}

// The first line of the file is the password. A failure shows in `why`, not in the empty result,
// since a blank first line gives an empty password too.
std::string password_from(const std::string &path, std::string &why)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        why = "password file " + tools_common::escaped_path(path) + " cannot be read";
        return "";
    }
    // getline has removed the newline, but a CRLF file leaves its CR. Trailing spaces go as well,
    // so a password from a file cannot end in one.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

} // namespace

BrokerLink::BrokerLink(const BrokerSettings &settings, BrokerUrl url, std::string client_id,
                       std::string will_topic, LinkEvents events)
    : settings_(settings), url_(std::move(url)), client_id_(std::move(client_id)),
      will_topic_(std::move(will_topic)), events_(std::move(events)),
      backoff_(settings.reconnect_min)
{
    mosquitto_lib_init();
}

BrokerLink::~BrokerLink()
{
    if (client_ != nullptr) {
        mosquitto_destroy(client_);
    }
    mosquitto_lib_cleanup();
}

// `why` must be empty on entry, as a non-empty one after password_from() counts as failure. A
// broker that cannot be reached is no failure here: try_connect() tells events_.lost and run()
// tries again.
bool BrokerLink::start(std::string &why)
{
    // true asks for a clean session: the broker keeps no subscriptions from an earlier connection,
    // so they must be made again after each one. `this` comes back to the callbacks as `self`.
    client_ = mosquitto_new(client_id_.c_str(), true, this);
    if (client_ == nullptr) {
        why = "cannot set up the MQTT client";
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A state message right after an acknowledgement would otherwise wait
    // for the broker's delayed ACK (Nagle's algorithm): some 40 ms.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    if (!settings_.user.empty()) {
        std::string password;
        if (!settings_.password_file.empty()) {
            password = password_from(settings_.password_file, why);
            if (!why.empty()) {
                return false;
            }
        }
        mosquitto_username_pw_set(client_, settings_.user.c_str(),
                                  settings_.password_file.empty() ? nullptr : password.c_str());
    }
    if (url_.tls || !settings_.ca_file.empty()) {
        const char *ca = settings_.ca_file.empty() ? nullptr : settings_.ca_file.c_str();
        const char *ca_path = ca == nullptr ? "/etc/ssl/certs" : nullptr;
        const char *cert = settings_.cert_file.empty() ? nullptr : settings_.cert_file.c_str();
        const char *key = settings_.key_file.empty() ? nullptr : settings_.key_file.c_str();
        if (const int rc = mosquitto_tls_set(client_, ca, ca_path, cert, key, nullptr);
            rc != MOSQ_ERR_SUCCESS) {
            why = std::string("TLS settings refused: ") + mosquitto_strerror(rc) +
                  " (ca_file, cert_file and key_file must be readable PEM files)";
            return false;
        }
    }
    // 7 is the length of "offline". The will travels in the CONNECT packet, so it must be set
    // before try_connect().
    if (const int rc = mosquitto_will_set(client_, will_topic_.c_str(), 7, "offline", 1, true);
        rc != MOSQ_ERR_SUCCESS) {
        why = std::string("cannot set the last will: ") + mosquitto_strerror(rc);
        return false;
    }
    mosquitto_connect_callback_set(client_, on_connect);
    mosquitto_disconnect_callback_set(client_, on_disconnect);
    mosquitto_message_callback_set(client_, on_message);
    mosquitto_publish_callback_set(client_, on_publish);
    next_attempt_ = Clock::now();
    try_connect();
    return true;
}

// Starts one attempt and books the next. With reconnect_min 1 s and reconnect_max 5 s, failed
// attempts are followed by waits of 1, 2, 4, 5 and 5 s. Success here means that connecting has
// begun; the broker's answer comes through on_connect().
void BrokerLink::try_connect()
{
    next_attempt_ = Clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, settings_.reconnect_max);
    // The first call keeps the host and port for every later one.
    const int rc = attempted_ ? mosquitto_reconnect_async(client_)
                              : mosquitto_connect_async(client_, url_.host.c_str(), url_.port,
                                                        settings_.keepalive_s);
    attempted_ = true;
    if (rc == MOSQ_ERR_SUCCESS) {
        socket_open_ = true;
        return;
    }
    socket_open_ = false;
    const std::string why = rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                                 : std::string(mosquitto_strerror(rc));
    events_.lost("cannot reach the broker at " + url_.host + ":" + std::to_string(url_.port) +
                 ": " + why);
}

void BrokerLink::run(Clock::time_point until)
{
    if (!socket_open_) {
        const auto now = Clock::now();
        if (now >= next_attempt_) {
            try_connect();
        }
        if (!socket_open_) {
            sleep_until(std::min(until, next_attempt_));
            return;
        }
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (!connected_) {
        // Connecting (TCP, TLS, CONNACK): libmosquitto's own loop, which
        // knows every step; a millisecond more or less does not matter.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        // At least 1 ms: once `until` is past the value could be negative, which mosquitto_loop
        // takes as its default of 1000 ms.
        rc = mosquitto_loop(client_, static_cast<int>(std::max<long>(left.count(), 1)), 1);
    } else {
        rc = wait_and_serve(until);
    }
    // on_disconnect() may already have called dropped() inside the loop call; socket_open_ is then
    // false and the loss is not told twice.
    if (rc != MOSQ_ERR_SUCCESS && socket_open_) {
        const std::string why = rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                                     : std::string(mosquitto_strerror(rc));
        dropped("the connection to the broker was lost: " + why);
    }
    hand_over();
}

// Returns a libmosquitto code, which run() turns into a loss. POLLOUT is asked for just while
// something waits to be written: an idle socket is nearly always writable and would end the wait
// at once.
int BrokerLink::wait_and_serve(Clock::time_point until)
{
    // Connected: the socket watched to the nanosecond, so the board is read
    // on time (mosquitto_loop waits whole milliseconds), then what it holds
    // read, what waits written and the keepalive kept, as mosquitto_loop
    // does.
    pollfd watched{mosquitto_socket(client_),
                   static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    const timespec wait = timespec_until(until);
    const int ready = ::ppoll(&watched, 1, &wait, nullptr);
    // A signal is no error: nothing is read or written then, but the keepalive is still served.
    if (ready < 0 && errno != EINTR) {
        return MOSQ_ERR_ERRNO;
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (ready > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        rc = mosquitto_loop_read(client_, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS && ready > 0 && (watched.revents & POLLOUT) != 0) {
        rc = mosquitto_loop_write(client_, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop_misc(client_);
    }
    return rc;
}

void BrokerLink::hand_over()
{
    // Told here, out of libmosquitto's callbacks: what they publish is
    // written at once, where a message published inside a callback waits
    // for the next turn of the loop.
    if (just_connected_) {
        just_connected_ = false;
        if (connected_) {
            events_.connected();
        }
    }
    // Swapped out first, so that a message arriving during the callbacks goes into the fresh
    // inbox_ and does not disturb this loop.
    std::vector<Incoming> inbox;
    inbox.swap(inbox_);
    for (const Incoming &message : inbox) {
        if (connected_) {
            events_.message(message.topic, message.payload, message.retained);
        }
    }
}

// The back-off restarts just for a link the broker had accepted; an attempt that fails earlier
// keeps the doubled wait and the time try_connect() booked.
void BrokerLink::dropped(const std::string &why)
{
    const bool was_connected = connected_;
    connected_ = false;
    socket_open_ = false;
    if (was_connected) {
        backoff_ = settings_.reconnect_min;
        next_attempt_ = Clock::now() + backoff_;
    }
    events_.lost(why);
}

bool BrokerLink::publish(const std::string &topic, const std::string &payload, bool retain, int qos)
{
    if (!connected_) {
        return false;
    }
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    last_mid_ = mid;
    return rc == MOSQ_ERR_SUCCESS;
}

bool BrokerLink::subscribe(const std::string &pattern, int qos)
{
    return connected_ &&
           mosquitto_subscribe(client_, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void BrokerLink::finish(const std::vector<Message> &last, std::chrono::milliseconds deadline)
{
    if (!connected_) {
        return;
    }
    // Reset before publishing. The wait below ends with the acknowledgement of the last message in
    // the list, which last_mid_ holds by then.
    last_taken_ = false;
    for (const Message &message : last) {
        publish(message.topic, message.payload, true, 1);
    }
    const auto end = Clock::now() + deadline;
    while (!last_taken_ && connected_ && Clock::now() < end) {
        mosquitto_loop(client_, 50, 1);
    }
    mosquitto_disconnect(client_);
    mosquitto_loop(client_, 50, 1);
    connected_ = false;
    socket_open_ = false;
}

void BrokerLink::on_connect(mosquitto *, void *self, int rc)
{
    auto &link = *static_cast<BrokerLink *>(self);
    if (rc != 0) {
        // Cleared before mosquitto_disconnect(), so that neither on_disconnect() nor run() reports
        // a loss on top of the refusal.
        link.socket_open_ = false;
        link.connected_ = false;
        mosquitto_disconnect(link.client_);
        if (refusal(rc)) {
            link.backoff_ = link.settings_.reconnect_max;
            link.next_attempt_ = Clock::now() + link.backoff_;
        }
        link.events_.refused(std::string("the broker refused the connection: ") +
                             mosquitto_connack_string(rc));
        return;
    }
    if (link.ever_connected_) {
        ++link.reconnects_;
    }
    link.ever_connected_ = true;
    link.connected_ = true;
    link.backoff_ = link.settings_.reconnect_min;
    link.just_connected_ = true;
}

void BrokerLink::on_disconnect(mosquitto *, void *self, int rc)
{
    auto &link = *static_cast<BrokerLink *>(self);
    // rc is 0 when this side asked for the disconnect, as finish() does.
    if (rc != 0 && link.socket_open_) {
        link.dropped("the broker closed the connection");
    }
}

void BrokerLink::on_message(mosquitto *, void *self, const mosquitto_message *message)
{
    auto &link = *static_cast<BrokerLink *>(self);
    // Copied, because libmosquitto frees the message after the callback. The length test keeps the
    // null pointer an empty payload may have out of the string.
    const std::string payload = message->payloadlen > 0
                                    ? std::string(static_cast<const char *>(message->payload),
                                                  static_cast<std::size_t>(message->payloadlen))
                                    : std::string();
    link.inbox_.push_back({message->topic, payload, message->retain});
}

void BrokerLink::on_publish(mosquitto *, void *self, int mid)
{
    auto &link = *static_cast<BrokerLink *>(self);
    if (mid == link.last_mid_) {
        link.last_taken_ = true;
    }
}

} // namespace tovrik_mqtt
