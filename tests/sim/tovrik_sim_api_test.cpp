// The C calls of tovrik_sim.h: each refusal is -1 (tovrik_sim_open NULL)
// with errno saying its kind and tovrik-sim's one line in the caller's
// buffer, with nothing changed; each success leaves errno alone.
#include <tovrik_sim.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "share/board_share.h"
#include "sim/sim_control.h"
#include "support/temp_dir.h"

namespace
{

// A value no call sets: what errno holds when a call must leave it alone.
constexpr int UNTOUCHED = EDOM;

// Two handles share one state file: `sim` goes through the C calls under test, while `tool` reads
// the board directly, so a test does not have to judge one C call by another.
class SimApi : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char why[512] = "";
        sim = tovrik_sim_open(dir.file().c_str(), why, sizeof why);
        ASSERT_NE(sim, nullptr) << why;
        // Comes second because it asks for an existing file, and the open above is what makes it.
        ASSERT_TRUE(tool.open(dir.file(), sim::OpenMode::existing).ok());
    }
    void TearDown() override { tovrik_sim_close(sim); }

    // Declared first and so destroyed last, after `tool`, whose file lies in this directory.
    test_support::TempDir dir;
    tovrik_sim *sim = nullptr;
    sim::SimBoard tool; // to see what a call changed
};

// Each call carries its own bad argument and takes the handle and buffer from the loop, which can
// so treat calls of different signatures alike.
struct Refusal {
    const char *what;
    std::function<int(tovrik_sim *, char *, std::size_t)> call;
    std::string says; // the whole line, or its start with `...`
};

// Each entry has one bad argument and the rest good, so the line can only be about that one. 32,
// -1 and 11 lie directly outside their ranges; 70000 is past 0xFFFF (65535), so neither the signed
// nor the hexadecimal reading takes it.
const Refusal BAD_ARGUMENTS[] = {
    {"input 32",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_input(s, 32, 1, w, n); },
     "input number 32 is out of range 0..31"},
    {"input -1",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_input(s, -1, 1, w, n); },
     "input number -1 is out of range 0..31"},
    {"channel 11",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_count(s, 11, 0, w, n); },
     "channel 11 is out of range 0..10"},
    {"count 70000",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_count(s, 2, 70000, w, n); },
     "count 70000 does not fit (-32768..32767, 0x0000..0xFFFF, or volts with a V suffix)"},
    {"volts on channel 11",
     [](tovrik_sim *s, char *w, std::size_t n) {
         return tovrik_sim_set_volts(s, 11, 1.0, nullptr, w, n);
     },
     "channel 11 is out of range 0..10"},
    {"50 volts",
     [](tovrik_sim *s, char *w, std::size_t n) {
         return tovrik_sim_set_volts(s, 1, 50.0, nullptr, w, n);
     },
     "voltage '50V' does not fit ..."},
    {"volts not a number",
     [](tovrik_sim *s, char *w, std::size_t n) {
         // NAN compares false with any bound, so a plain range test would not catch it; it gets a
         // line of its own instead of `does not fit`.
         return tovrik_sim_set_volts(s, 1, NAN, nullptr, w, n);
     },
     "voltage 'nanV' is not a number of volts"},
    {"200 degC",
     [](tovrik_sim *s, char *w, std::size_t n) {
         return tovrik_sim_set_celsius(s, 200.0, nullptr, nullptr, w, n);
     },
     "temperature 200 degC is outside the range the conversion covers (above -40 up to 125)"},
    {"degC not a number",
     [](tovrik_sim *s, char *w, std::size_t n) {
         // Infinity counts as not a number here, not as out of range like the 200 above.
         return tovrik_sim_set_celsius(s, INFINITY, nullptr, nullptr, w, n);
     },
     "temperature 'inf' is not a number of degC"},
    {"fault smoke",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_fault(s, "smoke", w, n); },
     "fault 'smoke' is not one of none, no-board, adc-stuck"},
    {"fault NULL",
     [](tovrik_sim *s, char *w, std::size_t n) { return tovrik_sim_set_fault(s, nullptr, w, n); },
     "fault '' is not one of none, no-board, adc-stuck"},
};

// Without dots the whole line must match. With them only the part before counts: for the 50 volts
// case that is the first 27 characters, up to and including the space after `fit`. rfind from
// position 0 can match only at the start.
bool says(const std::string &why, const std::string &expected)
{
    const std::size_t dots = expected.find("...");
    return dots == std::string::npos ? why == expected
                                     : why.rfind(expected.substr(0, dots), 0) == 0;
}

TEST_F(SimApi, ABadArgumentIsEinvalInTheToolsWordsAndChangesNothing)
{
    // Starts from a board that is not blank: a refusal that cleared the inputs or counts would go
    // unseen on zeros.
    tovrik_sim_set_inputs(sim, 0x0000FFFFu);
    ASSERT_EQ(tovrik_sim_set_count(sim, 2, 100, nullptr, 0), 0);
    const sim::Snapshot before = tool.snapshot();
    for (const Refusal &bad : BAD_ARGUMENTS) {
        SCOPED_TRACE(bad.what);
        char why[512] = "";
        // Set again for each case, or the EINVAL of the case before would pass for this one's.
        errno = UNTOUCHED;
        EXPECT_EQ(bad.call(sim, why, sizeof why), -1);
        EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
        EXPECT_TRUE(says(why, bad.says)) << why;
        const sim::Snapshot now = tool.snapshot();
        EXPECT_EQ(now.inputs, before.inputs);
        EXPECT_EQ(now.counts, before.counts);
        EXPECT_EQ(now.fault, before.fault);
    }
}

// The test process joins the board itself, so the reset finds a user that is certainly alive.
TEST_F(SimApi, AResetUnderAUserIsEbusyAndForcedGoesThrough)
{
    ASSERT_EQ(board_share_join(&tool.state()->sharing, process_self(), "tester"), 0);
    tovrik_sim_set_inputs(sim, 1);
    char why[1024] = "";
    errno = UNTOUCHED;
    EXPECT_EQ(tovrik_sim_reset(sim, 0, why, sizeof why), -1);
    EXPECT_EQ(errno, EBUSY);
    // The line names the user by pid and program name, not by the `tester` it joined with.
    const std::string used = "cannot reset: the simulated board is used by " +
                             std::to_string(::getpid()) + " (" + program_invocation_short_name +
                             ") (state file " + dir.file() + "); end them first";
    EXPECT_EQ(why, used);
    EXPECT_EQ(tovrik_sim_inputs(sim), 1u) << "refused: nothing changed";

    errno = UNTOUCHED;
    EXPECT_EQ(tovrik_sim_reset(sim, 1, why, sizeof why), 0);
    EXPECT_EQ(errno, UNTOUCHED) << "the look at the users' processes is not the caller's";
    EXPECT_EQ(tovrik_sim_inputs(sim), 0u);
}

TEST_F(SimApi, SuccessLeavesErrnoAlone)
{
    std::int16_t count = 0;
    double shows = 0;
    errno = UNTOUCHED;
    EXPECT_EQ(tovrik_sim_set_input(sim, 31, 1, nullptr, 0), 0);
    EXPECT_EQ(tovrik_sim_set_count(sim, 3, -1, nullptr, 0), 0);
    EXPECT_EQ(tovrik_sim_set_volts(sim, 4, 2.5, &count, nullptr, 0), 0);
    EXPECT_EQ(tovrik_sim_set_celsius(sim, 25.0, nullptr, &shows, nullptr, 0), 0);
    EXPECT_EQ(tovrik_sim_set_fault(sim, "adc-stuck", nullptr, 0), 0);
    // Needs no force though `tool` still has the board open: it has not joined as a user, as the
    // test above does.
    EXPECT_EQ(tovrik_sim_reset(sim, 0, nullptr, 0), 0);
    EXPECT_EQ(errno, UNTOUCHED);
    // 2.5 V is 2048 counts. Both results live in the caller's variables, so the reset before does
    // not clear them.
    EXPECT_EQ(count, 2048);
    EXPECT_NEAR(shows, 25.0, 0.005) << "25.00 as the console shows it";

    tovrik_sim *fresh = tovrik_sim_open(dir.file("fresh.state").c_str(), nullptr, 0);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(errno, UNTOUCHED) << "the file was missing and made: ENOENT on the way";
    tovrik_sim_close(fresh);
}

// The temporary stream closes at the end of the statement, so the bytes are in the file when this
// returns.
void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The state files tovrik_open refuses, refused here the same way.
TEST_F(SimApi, ARefusedStateFileIsNullWithErrnoAndTheLine)
{
    const std::string ten = dir.file("ten.state");
    write_file(ten, "0123456789");
    const std::string link = dir.file("link.state");
    // The target is the fixture's own good board, so only the link itself can be the reason for
    // the refusal.
    ASSERT_EQ(::symlink(dir.file().c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        int error;
        std::string says;
    } refused[] = {
        {ten, EINVAL,
         "simulated board state file " + ten +
             ": wrong size for this version; remove it (the next console creates a fresh board)"},
        {link, ELOOP,
         "simulated board state file " + link + ": is a symbolic link; refusing to follow it"},
        {dir.file("missing/board.state"), ENOENT,
         "simulated board state file " + dir.file("missing/board.state") +
             ": cannot create it: No such file or directory"},
        {dir.path(), EISDIR, "simulated board state file " + dir.path() + ": Is a directory"},
    };
    for (const auto &bad : refused) {
        SCOPED_TRACE(bad.path);
        char why[512] = "";
        errno = UNTOUCHED;
        EXPECT_EQ(tovrik_sim_open(bad.path.c_str(), why, sizeof why), nullptr);
        EXPECT_EQ(errno, bad.error) << std::strerror(errno);
        EXPECT_EQ(why, bad.says);
    }
}

} // namespace
