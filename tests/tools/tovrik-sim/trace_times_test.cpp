#include "tools/tovrik-sim/trace_times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace
{

using sim::OperationStamp;
using tovrik_sim::OperationTimes;

constexpr std::uint64_t OPEN = SIM_OPERATION_OPEN;

// Operations as the board records them: one with accesses 1..5, one that
// made none (a read of the relay shadow), accesses 9 and 10 made outside any
// operation, one whose program was killed in it, and one still under way.
const std::vector<OperationStamp> OPERATIONS{
    {1, 1, 5, 100},     {2, 6, 5, 200},   {3, 6, 8, 300},
    {4, 11, OPEN, 400}, {5, 13, 14, 500}, {6, 15, OPEN, 600},
};

TEST(OperationTimes, AnAccessHasTheTimeOfTheOperationThatMadeIt)
{
    OperationTimes times(100);
    times.add(OPERATIONS);
    struct Case {
        std::uint64_t sequence;
        std::optional<std::uint64_t> mono_ns;
    } const cases[] = {
        {0, std::nullopt}, {1, 100},           {5, 100},  {6, 300},  {8, 300},
        {9, std::nullopt}, {10, std::nullopt}, {11, 400}, {12, 400}, {13, 500},
        {14, 500},         {15, 600},          {99, 600},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(times.at(c.sequence), c.mono_ns) << "access " << c.sequence;
    }

    // Read again once it has ended, the one under way covers its own alone.
    times.add({{6, 15, 16, 600}});
    EXPECT_EQ(times.at(16), 600u);
    EXPECT_EQ(times.at(17), std::nullopt);
}

TEST(OperationTimes, HoldsOnlyTheNewest)
{
    OperationTimes times(2);
    times.add(OPERATIONS);
    EXPECT_EQ(times.at(13), 500u);
    EXPECT_EQ(times.at(11), std::nullopt);
}

} // namespace
