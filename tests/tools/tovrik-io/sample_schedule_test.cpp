// Samples on absolute times: slot k at start + k * interval, late slots
// skipped rather than bunched.
#include <gtest/gtest.h>

#include <chrono>

#include "sample_schedule.h"

namespace
{

using namespace std::chrono_literals;
using tovrik_io::next_slot;
using tovrik_io::slot_time;
using tovrik_io::SteadyTime;

TEST(SampleSchedule, SlotsAreOnTheGridWhateverASampleTook)
{
    const SteadyTime start{1000s};
    EXPECT_EQ(slot_time(start, 100ms, 0), start);
    EXPECT_EQ(slot_time(start, 100ms, 7), start + 700ms);
    EXPECT_EQ(slot_time(start, 100ms, 1'000'000), start + 100'000s) << "no drift over a long run";

    struct Case {
        std::uint64_t done;
        std::chrono::milliseconds now; // after start
        std::uint64_t next;
    } const cases[] = {
        {0, 0ms, 1},     // the first sample took no time
        {0, 37ms, 1},    // it took 37 ms: the next is still due at 100 ms
        {0, 100ms, 1},   // done just in time
        {4, 460ms, 5},   // a slow sample inside its slot
        {0, 101ms, 2},   // slot 1 went by while sampling: skipped
        {3, 1250ms, 13}, // many slots went by: the first one still ahead
        {3, 1300ms, 13},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(next_slot(start, 100ms, c.done, start + c.now), c.next)
            << "done " << c.done << " now " << c.now.count();
    }
}

} // namespace
