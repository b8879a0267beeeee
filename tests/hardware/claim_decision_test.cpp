// The decisions behind board_claim, fed with sample system answers.
#include "driver/platform/hardware/claim_decision.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{

// Feeds sample kernel texts and error codes to the claim's decisions, so no port or system file is
// needed. The tables of I/O ports go straight to scan_ioports and also, inside a ClaimFacts
// record, to decide_claim, which turns the facts into an errno value and one line of text.
// Refusals are built by starting from granted() and changing single facts.
const char *const ioports_free = "0000-0cf7 : PCI Bus 0000:00\n"
                                 "  0000-001f : dma1\n"
                                 "  0020-0021 : pic1\n"
                                 "  0070-0077 : rtc0\n"
                                 "  0400-047f : pnp 00:01\n"
                                 "    0400-0403 : ACPI PM1a_EVT_BLK\n"
                                 "0cf8-0cff : PCI conf1\n"
                                 "0d00-ffff : PCI Bus 0000:00\n"
                                 "  e000-efff : PCI Bus 0000:01\n";

// Three nested entries cover ports in 0x600-0x607: the bus window, then 0500-063f, then 0604-0607.
// The innermost is the one to name, since it tells who really holds the ports.
const char *const ioports_claimed = "0000-0cf7 : PCI Bus 0000:00\n"
                                    "  0000-001f : dma1\n"
                                    "  0500-063f : pnp 00:02\n"
                                    "    0604-0607 : parport0\n"
                                    "  0700-07ff : other\n"
                                    "0cf8-0cff : PCI conf1\n";

// What a reader without CAP_SYS_ADMIN sees.
const char *const ioports_hidden = "0000-0000 : PCI Bus 0000:00\n"
                                   "  0000-0000 : dma1\n"
                                   "  0000-0000 : parport0\n";

// name, first and last are compared only for IOPORTS_CLAIMED; the other rows fill them with
// placeholders.
struct IoportsCase {
    const char *what;
    const char *text;
    IoportsVerdict verdict;
    const char *name;
    unsigned first, last;
};

TEST(ScanIoports, FindsTheMostSpecificClaimerAndNothingFalse)
{
    // Both ends of a range are inclusive: 05f0-0600 shares port 0x600 with the board and claims
    // it, while 05f0-05ff stops one short. The garbage row still holds one valid line, so its
    // verdict is free and not unreadable.
    const IoportsCase cases[] = {
        {"bridge windows are no claim", ioports_free, IOPORTS_FREE, "", 0, 0},
        {"nested claimer wins over its parent", ioports_claimed, IOPORTS_CLAIMED, "parport0", 0x604,
         0x607},
        {"range ending at 0x600 overlaps", "0000-ffff : PCI Bus 0000:00\n  05f0-0600 : edge\n",
         IOPORTS_CLAIMED, "edge", 0x5f0, 0x600},
        {"range starting at 0x607 overlaps", "  0607-060f : edge\n", IOPORTS_CLAIMED, "edge", 0x607,
         0x60f},
        {"neighbours do not overlap", "  05f0-05ff : below\n  0608-060f : above\n", IOPORTS_FREE,
         "", 0, 0},
        {"first of two siblings", "0600-0603 : one\n0604-0607 : two\n", IOPORTS_CLAIMED, "one",
         0x600, 0x603},
        {"last line without newline, name trimmed", "0600-0607 : foo  ", IOPORTS_CLAIMED, "foo",
         0x600, 0x607},
        {"all zeros: nothing can be told", ioports_hidden, IOPORTS_HIDDEN, "", 0, 0},
        {"empty text", "", IOPORTS_UNREADABLE, "", 0, 0},
        {"no text", nullptr, IOPORTS_UNREADABLE, "", 0, 0},
        {"garbage lines are skipped", "hello\n0600-zz : x\n-0600 : y\n  0100-01ff : ok\n",
         IOPORTS_FREE, "", 0, 0},
    };
    for (const IoportsCase &c : cases) {
        SCOPED_TRACE(c.what);
        const IoportsClaim claim = scan_ioports(c.text, 0x600, 0x607);
        EXPECT_EQ(claim.verdict, c.verdict);
        if (c.verdict == IOPORTS_CLAIMED) {
            EXPECT_STREQ(claim.name, c.name);
            EXPECT_EQ(claim.first, c.first);
            EXPECT_EQ(claim.last, c.last);
        }
    }
}

TEST(ScanIoports, CutsALongNameToFit)
{
    const std::string text = "0600-0607 : " + std::string(200, 'n') + "\n";
    const IoportsClaim claim = scan_ioports(text.c_str(), 0x600, 0x607);
    ASSERT_EQ(claim.verdict, IOPORTS_CLAIMED);
    // One byte of the field goes to the terminating null. The 200 letters only test the cut as
    // long as they are longer than the field.
    EXPECT_EQ(std::string(claim.name), std::string(sizeof claim.name - 1, 'n'));
}

TEST(Lockdown, OnlyNoneAllowsPortAccess)
{
    struct Case {
        const char *text;
        bool forbids;
        const char *mode;
    };
    // The bracketed word is the active mode and is compared whole, so "nonesuch" forbids although
    // it begins with "none". Without brackets or without any text, nothing is forbidden and the
    // mode is empty.
    const Case cases[] = {
        {"[none] integrity confidentiality\n", false, "none"},
        {"none [integrity] confidentiality\n", true, "integrity"},
        {"none integrity [confidentiality]\n", true, "confidentiality"},
        {"none integrity confidentiality\n", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
        {"[nonesuch]", true, "nonesuch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no file)");
        // The old content shows that the buffer is overwritten even when there is no mode to
        // report.
        char mode[32] = "junk";
        EXPECT_EQ(lockdown_forbids_ports(c.text, mode, sizeof mode), c.forbids);
        EXPECT_STREQ(mode, c.mode);
    }
}

// The facts of a claim that succeeds: no port error, lockdown off and no claimer. The record holds
// pointers to string literals, so copies of it stay valid.
ClaimFacts granted()
{
    ClaimFacts facts{};
    facts.lockdown = "[none] integrity confidentiality\n";
    facts.ioports = ioports_free;
    return facts;
}

// must_say and must_not_say are looked at only for refusals; an accepted claim must leave no text
// at all.
struct DecisionCase {
    const char *what;
    ClaimFacts facts;
    int result;
    const char *must_say;     // a part of the message
    const char *must_not_say; // or nullptr
};

TEST(DecideClaim, RefusesWithOneLineThatSaysWhyAndHowToFix)
{
    // Each variant is a copy with one more fact changed, so the copy has to be taken after its
    // base is complete: locked_down and unreachable inherit EPERM from denied.
    ClaimFacts denied = granted();
    denied.ports_error = EPERM;
    ClaimFacts unreachable = denied;
    unreachable.rawio_unreachable = true;
    ClaimFacts locked_down = denied;
    locked_down.lockdown = "none [integrity] confidentiality\n";
    ClaimFacts no_lockdown_file = denied;
    no_lockdown_file.lockdown = nullptr;
    ClaimFacts no_ioperm = granted();
    no_ioperm.ports_error = ENOSYS;
    ClaimFacts claimed = granted();
    claimed.ioports = ioports_claimed;
    ClaimFacts hidden = granted();
    hidden.ioports = ioports_hidden;
    ClaimFacts unreadable = granted();
    unreadable.ioports = nullptr;
    ClaimFacts no_ioperm_locked_down = no_ioperm;
    no_ioperm_locked_down.lockdown = "none [integrity] confidentiality\n";
    ClaimFacts everything_wrong = claimed;
    everything_wrong.ports_error = EPERM;

    // Rows with two troubles fix which one is told: a kernel without port access comes before
    // lockdown, and a missing permission comes before a claimer. Hidden or unreadable port tables
    // do not refuse by themselves.
    const DecisionCase cases[] = {
        {"all clear", granted(), 0, "", nullptr},
        {"ports hidden from us: not a refusal", hidden, 0, "", nullptr},
        {"ioports unreadable: not a refusal", unreadable, 0, "", nullptr},
        {"no permission", denied, EPERM,
         "run as root or give the program the CAP_SYS_RAWIO capability", "lockdown"},
        {"no permission, no lockdown file", no_lockdown_file, EPERM, "CAP_SYS_RAWIO", "lockdown"},
        {"no permission, and the capability outside the bounding set", unreachable, EPERM,
         "may not hold CAP_SYS_RAWIO at all (its capability bounding set lacks it, as in a "
         "container)",
         "give the program"},
        {"lockdown", locked_down, EPERM,
         "lockdown (integrity) forbids port access, and root does not help", "CAP_SYS_RAWIO"},
        {"a kernel without port access", no_ioperm, ENOSYS,
         "0x600-0x607: the kernel has no I/O port access (built without "
         "CONFIG_X86_IOPL_IOPERM, or a sandbox or container forbids it), and root does not "
         "help; start a kernel built with it",
         "Function not implemented"},
        {"a kernel without port access, whatever the lockdown", no_ioperm_locked_down, ENOSYS,
         "the kernel has no I/O port access", "lockdown"},
        {"claimed in /proc/ioports", claimed, EBUSY,
         "claimed by \"parport0\" (0604-0607 in /proc/ioports)", nullptr},
        {"permission is told first", everything_wrong, EPERM, "CAP_SYS_RAWIO", "parport0"},
    };
    for (const DecisionCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting with text shows that a successful decision empties the buffer.
        char message[512] = "stale";
        EXPECT_EQ(decide_claim(&c.facts, message, sizeof message), c.result);
        const std::string said = message;
        if (c.result == 0) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find(c.must_say), std::string::npos) << said;
        // Keeps out advice that would not help, such as offering CAP_SYS_RAWIO when lockdown
        // forbids the ports even to root.
        if (c.must_not_say != nullptr) {
            EXPECT_EQ(said.find(c.must_not_say), std::string::npos) << said;
        }
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
}

TEST(DecideClaim, MessageIsCutToTheBuffer)
{
    ClaimFacts facts = granted();
    facts.ports_error = EPERM;
    // Left unset on purpose of the check: the size of 15 below comes out only if the cut text is
    // ended with a null in the last byte.
    char message[16];
    EXPECT_EQ(decide_claim(&facts, message, sizeof message), EPERM);
    EXPECT_EQ(std::string(message).size(), sizeof message - 1);
}

} // namespace
