// The bounded rate of the state topics: each topic is sent when its value
// changes, at most once every `min_interval`; a value that changes faster
// waits, and whatever it holds when the interval is up is sent then, so the
// newest value always comes last.  A value that changes and changes back
// within the interval sends nothing.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrik_mqtt
{

using SteadyTime = std::chrono::steady_clock::time_point;

struct Message {
    std::string topic;
    std::string payload;
};

class PublishGate
{
  public:
    explicit PublishGate(std::chrono::milliseconds min_interval) : min_interval_(min_interval) {}

    // The topic's value now.
    void offer(const std::string &topic, const std::string &payload);
    // The messages to send at `now`, each marked sent.
    std::vector<Message> due(SteadyTime now);
    // When the next waiting message is due; empty when none waits.
    std::optional<SteadyTime> next_due() const;
    // Every topic's newest value, as after a new connection (the broker's
    // retained copy may be gone); marks them sent at `now`.
    std::vector<Message> everything(SteadyTime now);

  private:
    struct Entry {
        std::string sent;
        std::string waiting;
        bool has_waiting = false;
        bool ever_sent = false;
        SteadyTime last_sent{};
    };
    std::chrono::milliseconds min_interval_;
    std::map<std::string, Entry> entries_;
    std::size_t waiting_ = 0; // entries with has_waiting: none, and due() looks at none
};

} // namespace tovrik_mqtt
