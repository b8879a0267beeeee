// The board-wide lock around each operation, as the recording fake records
// it apart from the traffic: taken once before an operation's first access,
// given back once after its last, never held between operations; nothing
// for an operation that touches nothing.  Under another program's relay
// control a relay operation makes no access at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "board/board_facts.h"
#include "driver/fake_board.h"
#include "driver/platform/fake/recording_fake.h"
#include <tovrik.h>

namespace
{

using fake::LockEvent;

struct Case {
    const char *what;
    std::function<void()> run;
    bool locks; // false: the operation touches nothing, so takes no lock
};

TEST_F(FakeBoard, EachOperationRunsWholeUnderOneTakeOfTheLock)
{
    const Case cases[] = {
        {"io_init", [] { io_init(0); }, true},
        {"digital_in", [] { digital_in(7); }, true},
        {"analog_in", [] { analog_in(3); }, true},
        {"relay_set", [] { relay_set(12); }, true},
        {"relay_clear_ref",
         [] {
             std::uint16_t relay = 17;
             relay_clear_ref(&relay);
         },
         true},
        {"tovrik_relays", [] { tovrik_relays(); }, true},
        {"io_version", [] { io_version(0); }, false},
        {"relay_set(20)", [] { relay_set(20); }, false},
        {"analog_in(11)", [] { analog_in(11); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::script(PORT_ADC, {0x0000});
        c.run();
        const std::size_t accesses = fake::accesses().size();
        if (!c.locks) {
            EXPECT_TRUE(fake::lock_events().empty());
            continue;
        }
        ASSERT_GT(accesses, 0u);
        EXPECT_EQ(fake::lock_events(), (std::vector<LockEvent>{{true, 0}, {false, accesses}}))
            << "the lock must bracket every access of the operation";
        EXPECT_FALSE(fake::locked());
    }
}

TEST_F(FakeBoard, RelayOperationsUnderAnotherProgramsControlTouchNothing)
{
    fake::control_elsewhere(true);
    EXPECT_EQ(relay_set(5), 5);
    EXPECT_EQ(relay_clear(5), 5);
    EXPECT_TRUE(fake::accesses().empty()) << fake::describe(fake::accesses());
    EXPECT_TRUE(fake::lock_events().empty());
    EXPECT_EQ(digital_in(1), 1) << "reads go on";
    EXPECT_FALSE(fake::accesses().empty());
}

} // namespace
