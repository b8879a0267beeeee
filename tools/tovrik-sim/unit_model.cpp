/*
 * Works out what the simulated unit answers on inputs and analog channels for a given time and set
 * of relays. The constructor makes one state per rule of the bench file, and step feeds the relays
 * through the delays, then derives input bits, ramped volts and a thermistor count. The states
 * point into the bench file, so it must outlive the model unchanged. Delayed changes are used up
 * and heat is summed from step to step, so time must not go back. next_due covers delayed changes
 * only, not a running ramp or the heat.
 */
#include "unit_model.h"

#include <algorithm>
#include <cmath>

#include "sim/temperature_inverse.h"

namespace tovrik_sim
{

void DelayedLevel::feed(Micros now, bool level)
{
    // Compared with the level fed last, not the one seen, so a pulse shorter than the delay queues
    // both its edges: with a delay of 500, on at 100 and off at 200 are seen at 600 and 700.
    if (level != latest_) {
        latest_ = level;
        pending_.push_back({now + delay_, level});
    }
}

bool DelayedLevel::seen(Micros now)
{
    // The delay is fixed, so the queue is in time order. If several changes are due the latest
    // wins, and seen_since_ takes the time it was due, not the time of this call.
    while (!pending_.empty() && pending_.front().at <= now) {
        seen_ = pending_.front().level;
        seen_since_ = pending_.front().at;
        pending_.pop_front();
    }
    return seen_;
}

std::optional<Micros> DelayedLevel::next_due() const
{
    if (pending_.empty()) {
        return std::nullopt;
    }
    return pending_.front().at;
}

std::uint16_t count_for_volts(double volts)
{
    const double count = std::round(volts * double{COUNTS_PER_VOLT});
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined. The step through int16_t gives negative counts their two's complement word: -1
    // becomes 0xFFFF.
    const double clamped = std::clamp(count, -32768.0, 32767.0);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

UnitModel::UnitModel(const bench::BenchFile &bench, std::uint32_t relays, std::uint32_t seed)
    : noise_(seed)
{
    for (const bench::InputAnswer &answer : bench.input_answers) {
        const bool level = answer.follows.holds(relays);
        inputs_.push_back({answer.input, &answer.follows, DelayedLevel(level, answer.delay)});
    }
    for (const bench::ChannelAnswer &answer : bench.channel_answers) {
        const bool on = answer.when.holds(relays);
        const double volts = on ? answer.on_volts : answer.off_volts;
        // The starting volts equal the target, so no ramp is visible at time 0.
        channels_.push_back({&answer, DelayedLevel(on, answer.delay), on, volts, Micros(0)});
    }
    if (bench.heat) {
        heat_ = HeatState{&*bench.heat, bench.heat->ambient_celsius, Micros(0)};
    }
}

double UnitModel::ramp_volts(const ChannelState &channel, Micros at)
{
    const bench::ChannelAnswer &rule = *channel.answer;
    const double target = channel.target_on ? rule.on_volts : rule.off_volts;
    const Micros ran = at - channel.ramp_start;
    // Testing for a zero ramp first also keeps the division below from dividing by zero. A quarter
    // of the way through a ramp from 0 V to 10 V the result is 2.5 V.
    if (rule.ramp.count() == 0 || ran >= rule.ramp) {
        return target;
    }
    const double part = static_cast<double>(ran.count()) / static_cast<double>(rule.ramp.count());
    return channel.from_volts + (target - channel.from_volts) * part;
}

UnitAnswer UnitModel::step(Micros now, std::uint32_t relays)
{
    UnitAnswer answer;
    for (InputState &input : inputs_) {
        input.level.feed(now, input.follows->holds(relays));
        answer.input_mask |= 1u << input.input;
        if (input.level.seen(now)) {
            answer.inputs |= 1u << input.input;
        }
    }
    for (ChannelState &channel : channels_) {
        const bench::ChannelAnswer &rule = *channel.answer;
        channel.on.feed(now, rule.when.holds(relays));
        // A new ramp starts when its change was due, from where the old one
        // stood then, however late this step comes.
        if (const bool on = channel.on.seen(now); on != channel.target_on) {
            const Micros since = channel.on.seen_since();
            // Must come before the target and the start change, since ramp_volts still has to work
            // out the old ramp. If the level turns back halfway from 0 V to 10 V, the new ramp
            // starts at 5 V and takes the full ramp time.
            channel.from_volts = ramp_volts(channel, since);
            channel.target_on = on;
            channel.ramp_start = since;
        }
        double volts = ramp_volts(channel, now);
        // Noise goes into this answer only and not into from_volts, so it does not build up over
        // the steps.
        if (rule.noise_volts > 0.0) {
            std::uniform_real_distribution<double> stray(-rule.noise_volts, rule.noise_volts);
            volts += stray(noise_);
        }
        answer.counts[rule.channel] = count_for_volts(volts);
    }
    if (heat_) {
        const bench::HeatAnswer &rule = *heat_->answer;
        const double seconds = std::chrono::duration<double>(now - heat_->last).count();
        heat_->last = now;
        // The relays passed now count for the whole time since the last step, with no delay: at 2
        // degC per second, half a second adds 1 degC.
        if (rule.heats.holds(relays)) {
            heat_->celsius =
                std::min(heat_->celsius + rule.rise_per_second * seconds, rule.highest_celsius);
        } else {
            heat_->celsius =
                std::max(heat_->celsius - rule.fall_per_second * seconds, rule.ambient_celsius);
        }
        // Comes after the channel rules, so it replaces a value they gave this channel; a
        // temperature with no count leaves the channel as it was.
        if (const auto count = sim::count_for_celsius(heat_->celsius)) {
            answer.counts[THERMISTOR_CHANNEL] = static_cast<std::uint16_t>(count->count);
        }
    }
    return answer;
}

std::optional<Micros> UnitModel::next_due() const
{
    std::optional<Micros> due;
    const auto earlier = [&due](std::optional<Micros> at) {
        if (at && (!due || *at < *due)) {
            due = at;
        }
    };
    for (const InputState &input : inputs_) {
        earlier(input.level.next_due());
    }
    for (const ChannelState &channel : channels_) {
        earlier(channel.on.next_due());
    }
    return due;
}

} // namespace tovrik_sim
