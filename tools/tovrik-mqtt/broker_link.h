// The daemon's one connection to its broker, on libmosquitto, driven from
// the daemon's own loop (no thread of libmosquitto's): it connects without
// blocking, sets the last will (the status topic's "offline", retained)
// before every connection, and after a lost connection tries again with a
// back-off that doubles from reconnect_min up to reconnect_max.  Every
// change of the connection is told through the callbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "broker_url.h"
#include "publish_gate.h"
#include "settings.h"

struct mosquitto;
struct mosquitto_message;

namespace tovrik_mqtt
{

struct LinkEvents {
    std::function<void()> connected;                  // subscribe and publish everything
    std::function<void(const std::string &)> lost;    // the reason, one line
    std::function<void(const std::string &)> refused; // the broker refused the connection
    std::function<void(const std::string &topic, const std::string &payload, bool retained)>
        message;
};

class BrokerLink
{
  public:
    BrokerLink(const BrokerSettings &settings, BrokerUrl url, std::string client_id,
               std::string will_topic, LinkEvents events);
    ~BrokerLink();
    BrokerLink(const BrokerLink &) = delete;
    BrokerLink &operator=(const BrokerLink &) = delete;

    // Sets the client up (user, password, TLS, will) and starts the first
    // connection; false with the reason when a setting cannot be used.
    bool start(std::string &why);

    // Runs the network until `until` (or sleeps until then while not
    // connected), and tries again to connect once the back-off is over.  A
    // signal ends the wait early.
    void run(std::chrono::steady_clock::time_point until);

    bool connected() const { return connected_; }
    // Hands a message to the broker; false while not connected.
    bool publish(const std::string &topic, const std::string &payload, bool retain, int qos);
    bool subscribe(const std::string &pattern, int qos);

    // Publishes the last messages (QoS 1), waits up to `deadline` for the
    // broker to take them, and disconnects cleanly (the broker then drops
    // the will).
    void finish(const std::vector<Message> &last, std::chrono::milliseconds deadline);

    // Connections made after the first.
    std::uint64_t reconnects() const { return reconnects_; }

  private:
    static void on_connect(mosquitto *, void *self, int rc);
    static void on_disconnect(mosquitto *, void *self, int rc);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    static void on_publish(mosquitto *, void *self, int mid);
    void dropped(const std::string &why);
    void hand_over();
    int wait_and_serve(std::chrono::steady_clock::time_point until);

    struct Incoming {
        std::string topic;
        std::string payload;
        bool retained = false;
    };
    void try_connect();

    BrokerSettings settings_;
    BrokerUrl url_;
    std::string client_id_;
    std::string will_topic_;
    LinkEvents events_;
    mosquitto *client_ = nullptr;
    bool connected_ = false;
    bool socket_open_ = false;
    bool ever_connected_ = false;
    bool attempted_ = false;
    bool just_connected_ = false;
    std::vector<Incoming> inbox_;
    std::uint64_t reconnects_ = 0;
    std::chrono::milliseconds backoff_;
    std::chrono::steady_clock::time_point next_attempt_{};
    int last_mid_ = 0;
    bool last_taken_ = false;
};

} // namespace tovrik_mqtt
