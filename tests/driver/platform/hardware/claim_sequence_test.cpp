// The claim sequence against made-up system answers: what it asks, and what
// it gives back when the answer is no.
#include "driver/platform/hardware/claim_sequence.h"

#include "driver/platform/hardware/made_up_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using made_up::answers;
using made_up::calls;

const PlaceNames names = {"group", "group/state", "user.state"};
const ClaimOps ops = made_up::ops(&names);

class ClaimSequence : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        answers = made_up::Answers{};
        calls.clear();
    }
    int claim() { return claim_with(&ops, &places, message, sizeof message); }
    BoardPlaces places{};
    char message[512] = "";
};

using Calls = std::vector<std::string>;

// No lock file: other programs using the board share it, so the claim
// asks for the ports alone.
TEST_F(ClaimSequence, KeepsThePortsWhenAllIsClear)
{
    EXPECT_EQ(claim(), 0);
    EXPECT_EQ(calls, (Calls{"grant"}));
    release_with(&ops);
    EXPECT_EQ(calls, (Calls{"grant"}));
}

// The relay state goes to the group's folder where it exists; elsewhere it
// stays in the user's place.
TEST_F(ClaimSequence, RelayStateLivesWhereTheGroupsFolderSays)
{
    EXPECT_EQ(claim(), 0);
    EXPECT_STREQ(places.state_path, "user.state");
    EXPECT_FALSE(places.group_shared);
    release_with(&ops);

    answers.group_dir_error = 0;
    answers.group_dir_gid = 321;
    EXPECT_EQ(claim(), 0);
    EXPECT_STREQ(places.state_path, "group/state");
    EXPECT_TRUE(places.group_shared);
    EXPECT_EQ(places.group, 321u);
}

TEST_F(ClaimSequence, RefusalGivesBackWhatWasTaken)
{
    struct Case {
        const char *what;
        made_up::Answers answers;
        int result;
        Calls calls;
    };
    const made_up::Answers denied =
        made_up::with_ports_error(EPERM, "[none] integrity confidentiality\n");
    const made_up::Answers claimed = made_up::with_ioports("0600-0607 : parport0\n");
    const Case cases[] = {
        {"no permission: nothing to give back", denied, EPERM, {"grant"}},
        {"claimed by the kernel: the access stays, unused", claimed, EBUSY, {"grant"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answers = c.answers;
        calls.clear();
        EXPECT_EQ(claim(), c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_STRNE(message, "");
    }
}

// Started where the capability bounding set lacks CAP_SYS_RAWIO (a
// container), a program given the capability runs without it: the refusal
// says that no capability can help there.
TEST_F(ClaimSequence, BoundingSetIsAskedToExplainARefusal)
{
    answers.ports_error = EPERM;
    answers.rawio_unreachable = true;
    EXPECT_EQ(claim(), EPERM);
    EXPECT_NE(std::string(message).find("its capability bounding set lacks it"), std::string::npos)
        << message;
}

TEST_F(ClaimSequence, LockdownIsReadToExplainARefusal)
{
    answers.ports_error = EPERM;
    answers.lockdown = "none [confidentiality]\n";
    EXPECT_EQ(claim(), EPERM);
    EXPECT_NE(std::string(message).find("lockdown (confidentiality)"), std::string::npos)
        << message;
}

} // namespace
