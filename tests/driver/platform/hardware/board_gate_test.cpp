// The real board's platform operations and board_claim, linked with
// stand-ins for the two sources that reach the system: made-up answers to
// the claim's requests, and in/out instructions that record instead of
// touching a port (or end the process, where no access may happen at all).
#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/bda_file.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/cpu_ports.h"
#include "driver/platform/hardware/made_up_system.h"
#include <tovrik.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
};

bool ports_allowed = false;
int port_reads = 0;
std::vector<PortWrite> port_writes;
made_up::TestPlaces places;

[[noreturn]] void forbidden_access(const char *what)
{
    std::fprintf(stderr, "FORBIDDEN %s\n", what);
    _exit(99);
}

} // namespace

const ClaimOps system_claim_ops = made_up::ops(&places.names);

std::uint8_t cpu_in8(std::uint16_t)
{
    if (!ports_allowed)
        forbidden_access("in8");
    ++port_reads;
    return 0;
}

void cpu_out8(std::uint16_t port, std::uint8_t value)
{
    if (!ports_allowed)
        forbidden_access("out8");
    port_writes.push_back({port, value});
}

std::uint16_t cpu_in16(std::uint16_t)
{
    if (!ports_allowed)
        forbidden_access("in16");
    ++port_reads;
    return 0; // converter finished
}

namespace
{

class BoardGate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        made_up::answers = made_up::Answers{};
        made_up::calls.clear();
        ports_allowed = false;
        port_reads = 0;
        port_writes.clear();
        ASSERT_TRUE(places.make("tovrik-gate-test"));
    }
    void TearDown() override
    {
        board_release();
        places.remove();
    }
};

TEST_F(BoardGate, RefusedClaimTouchesNoPortAndNoRelayState)
{
    for (const made_up::Refusal &r : made_up::refusals) {
        SCOPED_TRACE(r.what);
        made_up::answers = r.answers;
        char message[512] = "";
        EXPECT_EQ(board_claim(message, sizeof message), r.result);
        EXPECT_STRNE(message, "");
        // Not even the relay state was opened.
        EXPECT_FALSE(std::filesystem::exists(places.user_state));
    }
}

// tovrik_open hands each refusal up the library's way: -1, errno the
// claim's, the same line in the caller's buffer; no port touched.
TEST_F(BoardGate, RefusedOpenSetsErrnoToTheKindOfRefusal)
{
    for (const made_up::Refusal &r : made_up::refusals) {
        SCOPED_TRACE(r.what);
        made_up::answers = r.answers;
        char claimed[512] = "";
        ASSERT_EQ(board_claim(claimed, sizeof claimed), r.result);
        char why[512] = "";
        errno = EDOM;
        EXPECT_EQ(tovrik_open(why, sizeof why), -1);
        EXPECT_EQ(errno, r.result) << std::strerror(errno);
        EXPECT_STREQ(why, claimed);
    }
}

TEST_F(BoardGate, LibraryUseWithoutClaimExitsWithTheReasonBeforeAnyAccess)
{
    for (const made_up::Refusal &r : made_up::refusals) {
        SCOPED_TRACE(r.what);
        made_up::answers = r.answers;
        // Any port access would end the child with 99 instead of 1.
        EXPECT_EXIT(relay_set(3), ::testing::ExitedWithCode(1), r.says);
        EXPECT_EXIT(io_init(0), ::testing::ExitedWithCode(1), r.says);
        EXPECT_EXIT(digital_in(5), ::testing::ExitedWithCode(1), r.says);
    }
}

// The one line starts with the program's name, then the reason.
TEST_F(BoardGate, LibraryRefusalStartsWithTheProgramsName)
{
    made_up::answers = made_up::with_ports_error(ENOSYS, nullptr);
    EXPECT_EXIT(relay_set(3), ::testing::ExitedWithCode(1),
                "^hardware_gate_tests: cannot use the board's I/O ports 0x600-0x607: the kernel "
                "has no I/O port access");
}

// The ports are granted, but the relay state left by someone else cannot be
// trusted: the claim is given back before any port is touched (a port access
// here would end the test program).
TEST_F(BoardGate, RefusedRelayStateEndsTheClaimBeforeAnyAccess)
{
    const int fd = open(places.user_state, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);

    char message[512] = "";
    EXPECT_EQ(board_claim(message, sizeof message), EPERM);
    EXPECT_NE(std::string(message).find("must be 0600"), std::string::npos) << message;
    EXPECT_EQ(made_up::calls, (std::vector<std::string>{"grant"}));
    // A second try is refused the same way: nothing was half taken.
    EXPECT_EQ(board_claim(message, sizeof message), EPERM);
    errno = EDOM;
    EXPECT_EQ(tovrik_open(message, sizeof message), -1);
    EXPECT_EQ(errno, EPERM);
}

TEST_F(BoardGate, LibraryUseClaimsOnFirstAccessAndKeepsTheShadow)
{
    ports_allowed = true;
    EXPECT_EQ(relay_set(3), 3); // no board_claim before: the gate claims
    ASSERT_EQ(port_writes.size(), static_cast<std::size_t>(RELAY_TRANSFER_WRITES));
    for (const PortWrite &w : port_writes)
        EXPECT_EQ(w.port, PORT_RELAY);
    board_release();

    // The next program finds relay 3 still on in the shared area.
    char message[512] = "";
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    port_writes.clear();
    EXPECT_EQ(relay_set(19), 19);
    ASSERT_EQ(port_writes.size(), static_cast<std::size_t>(RELAY_TRANSFER_WRITES));
    // Relay 19 goes first, relay 3 is the 17th bit sent (after 19..4).
    EXPECT_EQ(port_writes[1].value, 0x0F);
    EXPECT_EQ(port_writes[1 + 2 * 16].value, 0x0F);
    EXPECT_EQ(port_writes[1 + 2 * 15].value, 0x0E);
}

// Where the group's folder exists, the relay state is made there for the
// group, and what one program left there the next one finds.
TEST_F(BoardGate, WithTheGroupsFolderTheRelayStateLivesThereForTheGroup)
{
    ASSERT_EQ(mkdir(places.group_dir, 02770), 0);
    made_up::answers.group_dir_error = 0;
    made_up::answers.group_dir_gid = getegid();
    ports_allowed = true;
    EXPECT_EQ(relay_set(7), 7);
    board_release();

    struct stat st {
    };
    ASSERT_EQ(stat(places.group_state, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_FALSE(std::filesystem::exists(places.user_state));

    char message[512] = "";
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    EXPECT_EQ(tovrik_relays(), 1u << 7);
}

// The lock and the user table live in the relay state after the BIOS data
// area: a program using the board is listed there, its operations leave the
// lock free, and a second program of the same relay state shares it (its
// relay is kept beside the first one's).
TEST_F(BoardGate, TheRelayStateHoldsTheLockAndTheUsers)
{
    ports_allowed = true;
    EXPECT_EQ(relay_set(2), 2);
    tovrik_user users[4] = {};
    ASSERT_EQ(tovrik_users(users, 4), 1u);
    EXPECT_EQ(users[0].pid, getpid());

    const int fd = open(places.user_state, O_RDWR);
    ASSERT_GE(fd, 0);
    RelayState state{};
    ASSERT_EQ(pread(fd, &state, sizeof state, 0), static_cast<ssize_t>(sizeof state));
    EXPECT_EQ(state.sharing.lock, BOARD_NOBODY) << "an operation left the board locked";
    EXPECT_EQ(board_who_pid(state.sharing.users[0].who), getpid());
    EXPECT_EQ(state.bda[BDA_RELAY_SHADOW_LO], 1u << 2);

    // Another program, killed inside an operation, left the lock taken: the
    // next operation here takes it over.
    const BoardWho gone = static_cast<BoardWho>(0x7FFFFFF0);
    ASSERT_EQ(pwrite(fd, &gone, sizeof gone, 256 + offsetof(BoardShare, lock)),
              static_cast<ssize_t>(sizeof gone));
    EXPECT_EQ(relay_set(4), 4);
    ASSERT_EQ(pread(fd, &state, sizeof state, 0), static_cast<ssize_t>(sizeof state));
    EXPECT_EQ(state.sharing.lock, BOARD_NOBODY);
    EXPECT_EQ(state.sharing.takeovers, 1u);
    EXPECT_EQ(tovrik_relays(), (1u << 2) | (1u << 4));
    close(fd);
    board_release();
    tovrik_user none[1];
    EXPECT_EQ(tovrik_users(none, 1), 1u) << "listing claims the board again";
}

TEST_F(BoardGate, ClaimIsIdempotentAndEveryReadIsOneAccess)
{
    ports_allowed = true;
    char message[512] = "";
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    digital_in(0);
    EXPECT_EQ(port_reads, 1);
    EXPECT_EQ(port_writes.size(), 1u);
}

} // namespace
