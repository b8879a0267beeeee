// An MQTT client for the tests, on libmosquitto with its own network thread:
// logs in as a user of the test's broker, subscribes, publishes, and keeps
// every message it got, for the test to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace mqtt_test
{

using namespace std::chrono_literals;

struct Got {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class TestClient
{
  public:
    TestClient(int port, const std::string &user, const std::string &password);
    ~TestClient();
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    bool connected() const { return connected_; }
    // Subscribes and waits until the broker took it.
    bool subscribe(const std::string &pattern);
    // Publishes at QoS 1 and waits until the broker took it.
    bool publish(const std::string &topic, const std::string &payload, bool retain = false);

    // Waits until a message for which `wanted` holds arrived (counting from
    // the first one got); the message, or empty.
    std::optional<Got> wait_for(const std::function<bool(const Got &)> &wanted,
                                std::chrono::milliseconds deadline = 10s);
    // Waits for `payload` on `topic`.
    std::optional<Got> wait_for(const std::string &topic, const std::string &payload,
                                std::chrono::milliseconds deadline = 10s);
    std::vector<Got> messages();
    // Forgets the messages got so far.
    void clear();

  private:
    mosquitto *client_ = nullptr;
    bool connected_ = false;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Got> got_;
    int subscribed_ = 0;
    int published_ = 0;
};

} // namespace mqtt_test
