/*
 * Stamps each input, relay and channel with the time its value last changed, and later turns the
 * stamps still recent into bit masks. update() compares a sample with the one before it, and at()
 * only reads the stamps, so marks fade without a new sample.
 */
#include "watch/marks.h"

namespace tovrik_io
{
namespace
{

template <std::size_t N>
void note_bits(std::array<std::optional<WatchClock::time_point>, N> &changed, std::uint32_t before,
               std::uint32_t now_bits, WatchClock::time_point now)
{
    for (std::size_t bit = 0; bit < N; ++bit) {
        if (((before ^ now_bits) >> bit & 1u) != 0) {
            changed[bit] = now;
        }
    }
}

template <std::size_t N>
std::uint32_t recent(const std::array<std::optional<WatchClock::time_point>, N> &changed,
                     WatchClock::time_point now)
{
    std::uint32_t bits = 0;
    for (std::size_t bit = 0; bit < N; ++bit) {
        // A value never seen to change has no stamp; a change exactly MARK_TIME old is already
        // unmarked.
        if (changed[bit] && now - *changed[bit] < MARK_TIME) {
            bits |= 1u << bit;
        }
    }
    return bits;
}

} // namespace

void ChangeMarks::update(const BoardSample &sample, WatchClock::time_point now)
{
    if (last_) {
        note_bits(input_changed_, last_->inputs, sample.inputs, now);
        note_bits(relay_changed_, last_->relays, sample.relays, now);
        for (std::size_t channel = 0; channel < ANALOG_CHANNELS; ++channel) {
            if (last_->counts[channel] != sample.counts[channel]) {
                channel_changed_[channel] = now;
            }
        }
    }
    // Kept last, since the comparisons above need the previous sample.
    last_ = sample;
}

ValueMarks ChangeMarks::at(WatchClock::time_point now) const
{
    return {recent(input_changed_, now), recent(relay_changed_, now),
            recent(channel_changed_, now)};
}

} // namespace tovrik_io
