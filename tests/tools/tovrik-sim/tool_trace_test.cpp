// `tovrik-sim trace` and `status` on what the driver really sent the
// simulated board.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "sim/board_model.h"
#include "sim/sim_control.h"
#include "support/run_tool.h"
#include "support/trace_text.h"
#include "tools/common/recording/time.h"
#include <tovrik.h>

namespace
{

using test_support::lines_of;
using test_support::run_tool;
using test_support::traced_line;
using test_support::without_wall;

std::string number_of(const std::string &line)
{
    const auto traced = traced_line(line);
    return traced ? traced->number : "";
}

std::vector<std::string> summaries(const std::string &trace)
{
    std::vector<std::string> found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("= relay transfer") != std::string::npos) {
            found.push_back(line.substr(line.find("relay transfer")));
        }
    }
    return found;
}

// The driver of this process on the test's own board; unmapped at the end so
// that no later test in the process reuses it.
class DriverOnBoard : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override
    {
        ASSERT_EQ(run_tool(state, {"reset"}).status, 0);
        setenv("TOVRIK_SIM_STATE", state.c_str(), 1);
    }
    void TearDown() override
    {
        board_release();
        unsetenv("TOVRIK_SIM_STATE");
    }
};

TEST_F(DriverOnBoard, TraceSummarisesEveryRelayTransfer)
{
    io_init(0);
    relay_set(12);
    (void)digital_in(5);
    (void)analog_in(10);
    relay_set(19);
    relay_clear(12);

    const auto trace = run_tool(state, {"trace"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(summaries(trace.out),
              (std::vector<std::string>{"relay transfer: 43 writes, relays on: 12",
                                        "relay transfer: 43 writes, relays on: 12 19",
                                        "relay transfer: 43 writes, relays on: 19"}))
        << trace.out;
    EXPECT_NE(trace.out.find("write 0x600 input select  0x01"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find("write 0x606 control"), std::string::npos) << trace.out;

    // One line a transfer, under the number of its last write; the writes
    // themselves only with -v.
    const auto relays = run_tool(state, {"trace", "--relays"});
    EXPECT_EQ(summaries(relays.out), summaries(trace.out));
    EXPECT_EQ(lines_of(relays.out).size(), 3u) << relays.out;
    const auto verbose = run_tool(state, {"trace", "--relays", "-v"});
    EXPECT_EQ(verbose.out.find("0x600"), std::string::npos);
    EXPECT_EQ(summaries(verbose.out), summaries(trace.out));
    EXPECT_EQ(lines_of(verbose.out).size(), 3u * 44) << verbose.out;

    // -n: the last lines of the same listing.
    const auto last = run_tool(state, {"trace", "-n", "4"});
    const std::vector<std::string> all = lines_of(trace.out);
    EXPECT_EQ(without_wall(lines_of(last.out)),
              without_wall(std::vector<std::string>(all.end() - 4, all.end())));
    EXPECT_EQ(without_wall(lines_of(run_tool(state, {"trace", "--relays", "-n", "1"}).out)),
              without_wall({lines_of(relays.out).back()}));
    EXPECT_EQ(run_tool(state, {"trace", "-n", "0"}).out, "");

    const auto status = run_tool(state, {"status"});
    EXPECT_NE(status.out.find("relays      19..0  10000000000000000000  latched on: 19"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("shadow on: 19"), std::string::npos) << status.out;
}

std::int64_t now_ns(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// "12345.678901" in microseconds.
std::int64_t micros(const std::string &mono)
{
    const std::size_t point = mono.find('.');
    return std::stoll(mono.substr(0, point)) * 1000000 + std::stoll(mono.substr(point + 1));
}

// Each access carries the time of the driver operation that made it, as
// seconds since boot and as the wall clock; a summary its transfer's start.
TEST_F(DriverOnBoard, EveryAccessCarriesTheTimeOfItsOperation)
{
    const std::int64_t mono_before = now_ns(CLOCK_MONOTONIC);
    const std::int64_t wall_before = now_ns(CLOCK_REALTIME);
    io_init(0);
    relay_set(12);
    (void)digital_in(5);
    (void)analog_in(10);
    const std::int64_t mono_after = now_ns(CLOCK_MONOTONIC);
    const std::int64_t wall_after = now_ns(CLOCK_REALTIME);
    {
        // An access made outside any operation (as a tool's own would be).
        sim::SimBoard tool;
        ASSERT_TRUE(tool.open(state, sim::OpenMode::existing).ok());
        (void)model_port_in8(tool.state(), PORT_INPUT_DATA);
    }

    const auto trace = run_tool(state, {"trace"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    const std::vector<std::string> lines = lines_of(trace.out);
    ASSERT_GE(lines.size(), 7u + 43 + 1 + 2 + 11 + 1) << trace.out;
    std::int64_t previous = 0;
    std::string relay_write_time;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto line = traced_line(lines[i]);
        ASSERT_TRUE(line && !line->mono.empty()) << lines[i];
        const std::int64_t mono = micros(line->mono);
        EXPECT_GE(mono, previous) << lines[i];
        EXPECT_GE(mono, mono_before / 1000) << lines[i];
        EXPECT_LE(mono, mono_after / 1000) << lines[i];
        previous = mono;
        // The wall clock is the same instant, give or take how far apart
        // the listing read the two clocks it works it out from.
        const auto wall = recording::parse_recording_time(line->wall);
        ASSERT_TRUE(wall) << lines[i];
        EXPECT_GE(*wall / 1000, wall_before / 1000 - 50000) << lines[i];
        EXPECT_LE(*wall / 1000, wall_after / 1000 + 50000) << lines[i];
        EXPECT_LE(std::abs(*wall - wall_before - (mono * 1000 - mono_before)), 50000000)
            << lines[i];
        // One operation, one time: every write of the transfer and its summary.
        if (line->text.find("relay lines") != std::string::npos) {
            EXPECT_TRUE(relay_write_time.empty() || relay_write_time == line->mono) << lines[i];
            relay_write_time = line->mono;
        }
        if (line->text.starts_with("relay transfer")) {
            EXPECT_EQ(line->mono, relay_write_time) << lines[i];
        }
    }
    EXPECT_FALSE(relay_write_time.empty()) << trace.out;
    const auto outside = traced_line(lines.back());
    ASSERT_TRUE(outside) << lines.back();
    EXPECT_TRUE(outside->mono.empty() && outside->wall.empty()) << lines.back();
    EXPECT_EQ(outside->text, "read  0x601 input data    0x00") << lines.back();
    EXPECT_EQ(outside->number_end, traced_line(lines.front())->number_end) << "out of column";

    // The relay listing, with and without its writes, has the same times.
    for (const auto &args : {std::vector<std::string>{"trace", "--relays"},
                             std::vector<std::string>{"trace", "--relays", "-v"}}) {
        const auto relays = run_tool(state, args);
        ASSERT_EQ(relays.status, 0) << relays.err;
        for (const std::string &text : lines_of(relays.out)) {
            const auto line = traced_line(text);
            ASSERT_TRUE(line) << text;
            EXPECT_EQ(line->mono, relay_write_time) << text;
        }
    }
}

// While a program makes accesses flat out (as a running console does, its
// ring of accesses overwritten within about a millisecond), every access
// listed still has its operation's time, however late the listing reads it.
TEST_F(DriverOnBoard, AccessesMadeFlatOutAreTimedToo)
{
    std::atomic<bool> running{true};
    std::thread program([&] {
        while (running.load(std::memory_order_relaxed)) {
            (void)analog_in(3);
        }
    });
    // Listed only once the program has gone round the ring of accesses a few
    // times, so that the listing is overtaken while it reads.
    sim::SimBoard view;
    ASSERT_TRUE(view.open(state, sim::OpenMode::existing).ok());
    const auto lapped = [&] { return sim_load(view.state()->trace_count) > 4 * SIM_TRACE_SLOTS; };
    for (int wait = 0; wait < 10000 && !lapped(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(lapped());
    for (const auto &args :
         {std::vector<std::string>{"trace"}, std::vector<std::string>{"trace", "-n", "500"}}) {
        const auto trace = run_tool(state, args);
        EXPECT_EQ(trace.status, 0) << trace.err;
        std::size_t listed = 0;
        std::string untimed;
        for (const std::string &text : lines_of(trace.out)) {
            if (const auto line = traced_line(text)) {
                ++listed;
                if (line->mono.empty() && untimed.empty()) {
                    untimed = text;
                }
            }
        }
        EXPECT_GT(listed, 0u) << trace.out.substr(0, 2000);
        EXPECT_EQ(untimed, "") << "a line without its time among " << listed;
    }
    running = false;
    program.join();
}

TEST_F(DriverOnBoard, TransfersOlderThanTheListedAccessesAreStillSummarised)
{
    relay_set(3);
    for (int pass = 0; pass < 500; ++pass) {
        (void)analog_in(1); // more accesses than the ring of all accesses holds
    }
    relay_set(4);
    const std::vector<std::string> both{"relay transfer: 43 writes, relays on: 3",
                                        "relay transfer: 43 writes, relays on: 3 4"};

    const auto trace = run_tool(state, {"trace"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(summaries(trace.out), both) << trace.out;
    // The first transfer's writes are gone from the listing: its summary
    // comes first, under the number of its last write.  The count of earlier
    // accesses is one less than that number, and the accesses between it and
    // the oldest one held are counted where they are missing.
    const std::vector<std::string> lines = lines_of(trace.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[1].ends_with("  = relay transfer: 43 writes, relays on: 3")) << lines[1];
    const unsigned long long first = std::stoull(number_of(lines[1]));
    EXPECT_EQ(lines[0], "(" + std::to_string(first - 1) + " earlier accesses no longer held)");
    ASSERT_TRUE(lines[2].starts_with("(") && lines[2].ends_with(" accesses no longer held)"))
        << lines[2];
    const unsigned long long skipped = std::stoull(lines[2].substr(1));
    EXPECT_EQ(std::stoull(number_of(lines[3])), first + skipped + 1) << lines[3];
    // Its writes are gone from the ring of all accesses, not its time.
    EXPECT_FALSE(traced_line(lines[1])->mono.empty()) << lines[1];

    const auto relays = run_tool(state, {"trace", "--relays"});
    ASSERT_EQ(relays.status, 0) << relays.err;
    EXPECT_EQ(relays.out.find("no longer held"), std::string::npos) << relays.out;
    EXPECT_EQ(summaries(relays.out), both) << relays.out;
}

TEST_F(DriverOnBoard, RelayTraceSaysWhenItHasDroppedRelayWrites)
{
    // 100 transfers of 43 writes: 4300, more than the relay ring's 4096.
    for (int command = 0; command < 50; ++command) {
        relay_set(7);
        relay_clear(7);
    }
    const auto trace = run_tool(state, {"trace", "--relays"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_NE(trace.out.find("(204 earlier relay writes no longer held)"), std::string::npos)
        << trace.out.substr(0, 200);
    const auto found = summaries(trace.out);
    ASSERT_EQ(found.size(), 96u);
    // 204 = 4 whole transfers and 32 writes of the fifth, whose tail shifts
    // in relays 3..0 only: what the latch took for 4..19 is not known.
    EXPECT_EQ(found.front(), "relay transfer: 11 writes (start not in the trace), relays on: "
                             "none (relays 4..19 not in the trace)");
    EXPECT_EQ(found[1], "relay transfer: 43 writes, relays on: none");
    EXPECT_EQ(found.back(), "relay transfer: 43 writes, relays on: none");
}

} // namespace
