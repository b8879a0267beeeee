/*
 * Keeps for each topic the value last sent and at most one waiting value, which a newer offer
 * overwrites. offer() only files values; due() and everything() mark what they return as sent, so
 * the caller has to send it, and next_due() tells how long it can wait before asking again.
 * waiting_ has to change together with has_waiting, or due() and next_due() would skip their scan
 * while a value waits.
 */
#include "publish_gate.h"

namespace tovrik_mqtt
{

void PublishGate::offer(const std::string &topic, const std::string &payload)
{
    Entry &entry = entries_[topic];
    if (entry.ever_sent && payload == entry.sent) {
        waiting_ -= entry.has_waiting ? 1 : 0;
        entry.has_waiting = false;
        entry.waiting.clear();
        return;
    }
    // A topic counts once, however often its waiting value is replaced.
    waiting_ += entry.has_waiting ? 0 : 1;
    entry.waiting = payload;
    entry.has_waiting = true;
}

std::vector<Message> PublishGate::due(SteadyTime now)
{
    std::vector<Message> messages;
    if (waiting_ == 0) {
        return messages;
    }
    for (auto &[topic, entry] : entries_) {
        // With an interval of 100 ms, a topic sent at 0 ms and offered a new value at 30 ms goes
        // out at the first call from 100 ms on; a topic never sent goes at once.
        if (entry.has_waiting && (!entry.ever_sent || now - entry.last_sent >= min_interval_)) {
            --waiting_;
            entry.sent = std::move(entry.waiting);
            entry.waiting.clear();
            entry.has_waiting = false;
            entry.ever_sent = true;
            entry.last_sent = now;
            messages.push_back({topic, entry.sent});
        }
    }
    return messages;
}

std::optional<SteadyTime> PublishGate::next_due() const
{
    std::optional<SteadyTime> next;
    if (waiting_ == 0) {
        return next;
    }
    for (const auto &[topic, entry] : entries_) {
        if (!entry.has_waiting) {
            continue;
        }
        // A topic never sent gets the clock's epoch, the earliest time here, so it comes out as
        // due now.
        const SteadyTime when = entry.ever_sent ? entry.last_sent + min_interval_ : SteadyTime{};
        if (!next || when < *next) {
            next = when;
        }
    }
    return next;
}

std::vector<Message> PublishGate::everything(SteadyTime now)
{
    std::vector<Message> messages;
    // Zero holds after the loop, which takes each waiting value without regard to the interval.
    waiting_ = 0;
    for (auto &[topic, entry] : entries_) {
        if (entry.has_waiting) {
            entry.sent = std::move(entry.waiting);
            entry.waiting.clear();
            entry.has_waiting = false;
        } else if (!entry.ever_sent) {
            continue;
        }
        entry.ever_sent = true;
        entry.last_sent = now;
        messages.push_back({topic, entry.sent});
    }
    return messages;
}

} // namespace tovrik_mqtt
