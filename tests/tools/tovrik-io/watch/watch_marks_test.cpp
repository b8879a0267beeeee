// A value that changed stays marked for a second, and only that value.
#include <gtest/gtest.h>

#include "watch/marks.h"

namespace
{

using namespace std::chrono_literals;
using tovrik_io::BoardSample;
using tovrik_io::ChangeMarks;
using tovrik_io::ValueMarks;
using tovrik_io::WatchClock;

TEST(ChangeMarks, AChangeIsMarkedForASecond)
{
    const WatchClock::time_point start{100s};
    ChangeMarks marks;
    BoardSample sample;
    sample.inputs = 0xFFFF0000u; // the first sample marks nothing
    marks.update(sample, start);
    EXPECT_EQ(marks.at(start), ValueMarks{});

    sample.inputs ^= 1u << 7;
    sample.relays = 1u << 12;
    sample.counts[10] = 1379;
    marks.update(sample, start + 10ms);
    const ValueMarks changed{1u << 7, 1u << 12, 1u << 10};
    EXPECT_EQ(marks.at(start + 10ms), changed);

    // Later samples that bring nothing new keep the mark until its second is up.
    marks.update(sample, start + 500ms);
    EXPECT_EQ(marks.at(start + 1009ms), changed);
    EXPECT_EQ(marks.at(start + 1010ms), ValueMarks{});

    // A flicker (there and back between samples) marks from each change.
    sample.counts[3] = 1;
    marks.update(sample, start + 2s);
    sample.counts[3] = 0;
    marks.update(sample, start + 2500ms);
    EXPECT_EQ(marks.at(start + 3400ms), (ValueMarks{0, 0, 1u << 3}));
    EXPECT_EQ(marks.at(start + 3500ms), ValueMarks{});
}

} // namespace
