/*
 * Wraps libmosquitto, whose callbacks come on its network thread, in calls that block the test's
 * thread. The callbacks store messages and count the broker's acknowledgements under lock_, then
 * wake whoever waits on arrived_. The test's side takes the same lock, and it waits for a counter
 * to rise or for a stored message to match.
 */
#include "test_client.h"

#include <mosquitto.h>

namespace mqtt_test
{

TestClient::TestClient(int port, const std::string &user, const std::string &password)
{
    mosquitto_lib_init();
    // A null id lets the library make one up, which it allows only with a clean session (true).
    // `this` comes back to each callback as `self`.
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    mosquitto_message_callback_set(
        client_, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto &client = *static_cast<TestClient *>(self);
            std::lock_guard<std::mutex> hold(client.lock_);
            // The library frees the message after the callback, so it is copied here. The payload
            // has a length and no closing zero; an empty one becomes an empty string.
            client.got_.push_back({m->topic,
                                   m->payloadlen > 0
                                       ? std::string(static_cast<const char *>(m->payload),
                                                     static_cast<std::size_t>(m->payloadlen))
                                       : std::string(),
                                   m->retain});
            client.arrived_.notify_all();
        });
    mosquitto_subscribe_callback_set(client_, [](mosquitto *, void *self, int, int, const int *) {
        auto &client = *static_cast<TestClient *>(self);
        std::lock_guard<std::mutex> hold(client.lock_);
        ++client.subscribed_;
        client.arrived_.notify_all();
    });
    mosquitto_publish_callback_set(client_, [](mosquitto *, void *self, int) {
        auto &client = *static_cast<TestClient *>(self);
        std::lock_guard<std::mutex> hold(client.lock_);
        ++client.published_;
        client.arrived_.notify_all();
    });
    // Connects only after the callbacks are set, so none can be missed. The network thread starts
    // only if the connection was made.
    connected_ = mosquitto_connect(client_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                 mosquitto_loop_start(client_) == MOSQ_ERR_SUCCESS;
}

TestClient::~TestClient()
{
    if (connected_) {
        // The disconnect comes first because loop_stop without force waits for the thread to end,
        // and the disconnect is what ends it. Only then may the client be destroyed, since the
        // callbacks use it.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
    }
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

bool TestClient::subscribe(const std::string &pattern)
{
    // Locked before the request goes out: the callback cannot count the answer until wait_for
    // releases the lock, so a quick answer is not lost. With `before` at 0, the answer makes it 1
    // and the wait ends.
    std::unique_lock<std::mutex> hold(lock_);
    const int before = subscribed_;
    if (mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    return arrived_.wait_for(hold, 10s, [&] { return subscribed_ > before; });
}

bool TestClient::publish(const std::string &topic, const std::string &payload, bool retain)
{
    std::unique_lock<std::mutex> hold(lock_);
    const int before = published_;
    // At QoS 1 the publish callback runs when the broker has acknowledged the message, not merely
    // when it was sent.
    if (mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    return arrived_.wait_for(hold, 10s, [&] { return published_ > before; });
}

std::optional<Got> TestClient::wait_for(const std::function<bool(const Got &)> &wanted,
                                        std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> hold(lock_);
    std::optional<Got> found;
    // Looks through the stored messages before it first sleeps and again at each wake, so a
    // message that came before the call counts too, and the earliest match wins. `wanted` runs
    // with lock_ held and must not call this client's locking methods.
    arrived_.wait_for(hold, deadline, [&] {
        for (const Got &got : got_) {
            if (wanted(got)) {
                found = got;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<Got> TestClient::wait_for(const std::string &topic, const std::string &payload,
                                        std::chrono::milliseconds deadline)
{
    return wait_for([&](const Got &got) { return got.topic == topic && got.payload == payload; },
                    deadline);
}

std::vector<Got> TestClient::messages()
{
    std::lock_guard<std::mutex> hold(lock_);
    return got_;
}

// Call this before a step whose message may equal an earlier one; otherwise wait_for() returns the
// old one at once.
void TestClient::clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    got_.clear();
}

} // namespace mqtt_test
