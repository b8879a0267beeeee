// tovrik-io as built for the real board, run in this process with stand-ins
// for the two sources that reach the system: made-up answers to the claim's
// requests, and port instructions that record (or end the process with 99
// where no access may happen at all).  The real-board program itself is
// never run here.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <regex.h>

#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/cpu_ports.h"
#include "driver/platform/hardware/made_up_system.h"
#include "tovrik_io.h"

namespace
{

bool ports_allowed = false;
std::vector<std::uint16_t> ports_written;
// Set: the input groups read a new value every 32 reads, so that each look
// of a monitor finds a change.
bool inputs_change = false;
unsigned in8_reads = 0;

made_up::TestPlaces places;

void access(const char *what)
{
    if (!ports_allowed) {
        std::fprintf(stderr, "FORBIDDEN %s\n", what);
        _exit(99);
    }
}

} // namespace

const ClaimOps system_claim_ops = made_up::ops(&places.names);

std::uint8_t cpu_in8(std::uint16_t)
{
    access("in8");
    return inputs_change ? static_cast<std::uint8_t>(in8_reads++ / 32) : 0;
}

void cpu_out8(std::uint16_t port, std::uint8_t)
{
    access("out8");
    ports_written.push_back(port);
}

std::uint16_t cpu_in16(std::uint16_t)
{
    access("in16");
    return 0; // converter finished, count 0
}

namespace
{

// Whether POSIX extended regular expression `pattern` matches somewhere in
// `text` (regex.h: GCC 12's std::regex warns inside under the sanitizers).
bool contains_match(const std::string &text, const char *pattern)
{
    regex_t compiled;
    if (::regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        return false;
    }
    const bool found = ::regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&compiled);
    return found;
}

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

class IoToolOnTheRealBoard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        made_up::answers = made_up::Answers{};
        made_up::calls.clear();
        ports_allowed = false;
        ports_written.clear();
        inputs_change = false;
        in8_reads = 0;
        ASSERT_TRUE(places.make("tovrik-io-gate-test"));
    }
    void TearDown() override
    {
        board_release();
        places.remove();
    }

    static ToolResult tool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "tovrik-io");
        std::vector<char *> argv;
        for (std::string &arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = tovrik_io::run_tool(static_cast<int>(args.size()), argv.data());
        std::fflush(stdout);
        ToolResult result{status, ::testing::internal::GetCapturedStdout(),
                          ::testing::internal::GetCapturedStderr()};
        return result;
    }
};

TEST_F(IoToolOnTheRealBoard, RefusedBoardIsOneLineAndStatusOneBeforeAnyPortAccess)
{
    const std::string program = std::string(program_invocation_short_name) + ": ";
    for (const made_up::Refusal &r : made_up::refusals) {
        SCOPED_TRACE(r.what);
        for (const auto &args :
             std::vector<std::vector<std::string>>{{"get", "5"},
                                                   {"set", "3"},
                                                   {"relays"},
                                                   {"read", "--json"},
                                                   {"log", "--interval", "10", "--count", "1"}}) {
            made_up::answers = r.answers;
            const ToolResult run = tool(args);
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_EQ(run.out, "") << args[0];
            EXPECT_EQ(run.err.rfind(program, 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_TRUE(contains_match(run.err, r.says)) << run.err;
        }
    }
    made_up::answers = made_up::with_ioports("0600-0607 : parport0\n");
    const ToolResult info = tool({"info"});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "driver    1.2\n"
                        "platform  real board, I/O ports 0x600-0x607\n"
                        "ports     0x600-0x607\n"
                        "places    relay state " +
                            std::string(places.user_state) + ", this user's alone: there is no " +
                            places.group_dir +
                            " (the tovrik package makes it for the group tovrik)\n"
                            "users     unknown\n"
                            "control   unknown\n"
                            "lock      unknown\n"
                            "relays    unknown\n"
                            "bench     none\n");
}

// Where the group's folder exists, info says the relay state is shared.
TEST_F(IoToolOnTheRealBoard, InfoSaysWhereTheRelayStateLives)
{
    made_up::answers.group_dir_error = 0;
    const ToolResult info = tool({"info", "--json"});
    EXPECT_NE(info.out.find("\"places\":\"relay state " + std::string(places.group_state) +
                            ", shared by the group tovrik\""),
              std::string::npos)
        << info.out;
}

// In a folder the environment names (as under tovrik-sim run) there is no
// group's folder: info says where the relay state is, naming the variable.
TEST_F(IoToolOnTheRealBoard, InfoNamesTheFolderTheEnvironmentGives)
{
    places.group_dir[0] = '\0';
    const ToolResult info = tool({"info"});
    EXPECT_NE(info.out.find("places    relay state " + std::string(places.user_state) +
                            ", this user's alone, in the folder TOVRIK_BOARD_DIR names\n"),
              std::string::npos)
        << info.out;
}

TEST_F(IoToolOnTheRealBoard, BadInputMakesNoRequestAtAll)
{
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"get", "32"}, {"set", "20"}, {"analog", "11"}, {"log", "--interval", "0"}}) {
        const ToolResult run = tool(args);
        EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
    }
    EXPECT_TRUE(made_up::calls.empty()) << "the ports were asked for";
}

TEST_F(IoToolOnTheRealBoard, CommandsClaimTheBoardForTheRunAndGiveItBack)
{
    ports_allowed = true;
    const ToolResult set = tool({"set", "3"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(ports_written, std::vector<std::uint16_t>(43, 0x604)) << "one relay transfer";
    EXPECT_EQ(made_up::calls, (std::vector<std::string>{"grant"}));

    ports_written.clear();
    const ToolResult get = tool({"get", "5"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "0\n");
    EXPECT_EQ(ports_written, (std::vector<std::uint16_t>{0x606, 0x602, 0x600}))
        << "io_init, then the input group";

    const ToolResult relays = tool({"relays"});
    EXPECT_EQ(relays.out, "3\n") << "read back from the relay state";
    const ToolResult info = tool({"info"});
    // The tool runs in this test's process: it is the one user it lists.
    EXPECT_NE(info.out.find("users     " + std::to_string(getpid()) + " ("), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("control   free\nlock      free\nrelays    3\n"), std::string::npos)
        << info.out;
}

// The console sets the board up (control register, one settling
// conversion) before it reads; so does every command that reads.
TEST_F(IoToolOnTheRealBoard, EveryReadingCommandSetsTheBoardUpFirst)
{
    ports_allowed = true;
    inputs_change = true; // a change for the monitor to report
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"get", "5"},
                                               {"inputs"},
                                               {"analog", "3"},
                                               {"temp"},
                                               {"read"},
                                               {"log", "--interval", "1", "--count", "1"},
                                               {"monitor", "--count", "1"}}) {
        SCOPED_TRACE(args[0]);
        ports_written.clear();
        const ToolResult run = tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_GE(ports_written.size(), 2u);
        EXPECT_EQ(std::vector<std::uint16_t>(ports_written.begin(), ports_written.begin() + 2),
                  (std::vector<std::uint16_t>{0x606, 0x602}))
            << "control register, then the settling conversion";
    }
}

} // namespace
