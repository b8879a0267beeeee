// The control library: what tools and tests set and read on the board.
#include "sim/sim_control.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "board/board_facts.h"
#include "sim/board_model.h"
#include "support/temp_dir.h"

namespace
{

// Drives one simulated board from both sides and checks that they agree. The fixture creates a
// fresh state file and keeps two handles on it: board, the control library under test, and state,
// the raw shared memory on which the model_ calls act as a program's port accesses would. A test
// puts a value in on one side and reads it back on the other, or makes port accesses and finds
// them again as numbered trace entries. Each test starts with a new file, so its first port access
// is number 1, which the trace tests count on.
class SimControl : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const sim::SimStatus opened = board.open(dir.file(), sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
        state = board.state();
    }

    // Declared before board, so it is destroyed after it: the directory is still there when board
    // goes.
    test_support::TempDir dir;
    sim::SimBoard board;
    SimState *state = nullptr;
};

TEST_F(SimControl, InputsAndCountsReachTheBoardsPorts)
{
    // 0xF0 sets inputs 4 to 7; adding input 31 and dropping input 5 (0x20) gives 0x8000'00D0, so a
    // single-input call must leave the other bits alone.
    board.set_inputs(0x0000'00F0u);
    ASSERT_TRUE(board.set_input(31, true).ok());
    ASSERT_TRUE(board.set_input(5, false).ok());
    EXPECT_EQ(board.snapshot().inputs, 0x8000'00D0u);
    // Inputs are read four at a time: group 7 is inputs 28 to 31, and with only input 31 set among
    // them the data port gives binary 1000, or 8.
    model_port_out8(state, PORT_INPUT_SELECT, 7);
    EXPECT_EQ(model_port_in8(state, PORT_INPUT_DATA), 0x8);

    ASSERT_TRUE(board.set_count(10, 0xFF9C).ok());
    EXPECT_EQ(board.snapshot().counts[10], 0xFF9C);
    model_port_out8(state, PORT_ADC, 10);
    std::uint16_t word = 0x8000;
    // The converter answers 0x8000 while busy, so the word is polled, with ten reads at most so
    // that the test cannot hang. The whole word is compared, not its top bit, because a real count
    // such as 0xFF9C has that bit set too.
    for (int read = 0; read < 10 && word == 0x8000; ++read) {
        word = model_port_in16(state, PORT_ADC);
    }
    EXPECT_EQ(word, 0xFF9C);
}

TEST_F(SimControl, OutOfRangeNumbersAreRefusedAndChangeNothing)
{
    // 32 and, below, 11 are the first numbers past the end, where a range check that is off by one
    // would let the write through.
    const sim::SimStatus input = board.set_input(32, true);
    EXPECT_EQ(input.code, EINVAL);
    EXPECT_EQ(input.message, "input 32 is out of range 0..31");
    const sim::SimStatus channel = board.set_count(11, 5);
    EXPECT_EQ(channel.code, EINVAL);
    EXPECT_EQ(channel.message, "channel 11 is out of range 0..10");
    const sim::Snapshot view = board.snapshot();
    EXPECT_EQ(view.inputs, 0u);
    for (std::uint16_t count : view.counts) {
        EXPECT_EQ(count, 0);
    }
}

TEST_F(SimControl, SnapshotShowsLatchedRelaysControlAndShadowBytes)
{
    // Shadow, control and latch are each filled by a separate way, so the snapshot has to fetch
    // each from its own field. In 0xF8 only the low four bits belong to relays 16 to 19; expecting
    // it back whole shows that the byte is not masked.
    model_bda_write16(state, BDA_RELAY_SHADOW_LO, 0x1001);
    model_bda_write8(state, BDA_RELAY_SHADOW_HI, 0xF8);
    model_port_out8(state, PORT_CONTROL, 0x4D);
    state->relay_outputs = 0x81001;
    board.set_fault(sim::Fault::adc_stuck);

    const sim::Snapshot view = board.snapshot();
    EXPECT_EQ(view.relay_outputs, 0x81001u);
    EXPECT_EQ(view.control, 0x4D);
    EXPECT_EQ(view.relay_shadow_lo, 0x1001);
    EXPECT_EQ(view.relay_shadow_hi, 0xF8);
    EXPECT_EQ(view.relay_shift_busy, 0);
    EXPECT_EQ(view.fault, sim::Fault::adc_stuck);
    EXPECT_TRUE(view.users.empty());
}

// An entry whose process has ended (killed, so it never left) is not shown;
// nor is one whose pid now belongs to another process.
TEST_F(SimControl, UsersAreShownOnlyWhileTheirProcessLives)
{
    ASSERT_EQ(board_share_join(&state->sharing, process_self(), "tester"), 0);
    // Put straight into the table, without a join, to stand for entries whose owner is gone. Both
    // slots look taken; only a comparison with the living processes tells them from the real
    // entry.
    state->sharing.users[5].who = 0x7FFFFFF0; // beyond any pid the kernel hands out
    // The pid is the low 32 bits of a BoardWho and the start lies above it, so adding 1 << 32
    // changes only the start.
    state->sharing.users[6].who = process_self() + (BoardWho{1} << 32); // same pid, other start
    const sim::Snapshot view = board.snapshot();
    ASSERT_EQ(view.users.size(), 1u);
    EXPECT_EQ(view.users[0].pid, getpid());
    board_share_leave(&state->sharing, process_self());
    EXPECT_TRUE(board.snapshot().users.empty());
}

TEST_F(SimControl, ResetGivesAPowerOnBoardAndKeepsTheTraceGoing)
{
    board.set_inputs(0xFFFFFFFFu);
    board.set_fault(sim::Fault::no_board);
    model_bda_write8(state, BDA_RELAY_SHADOW_HI, 0x0F);
    model_port_out8(state, PORT_CONTROL, 0x7D); // traced, ignored: no board
    // The control write is the only port access so far, so this is 2, the number that the first
    // access after the reset must carry.
    const std::uint64_t next = board.trace_from(1).next;

    board.reset();
    const sim::Snapshot view = board.snapshot();
    EXPECT_EQ(view.inputs, 0u);
    EXPECT_EQ(view.fault, sim::Fault::none);
    EXPECT_EQ(view.relay_shadow_hi, 0);
    EXPECT_EQ(view.control, SIM_CONTROL_POWER_ON);
    model_port_in8(state, PORT_CONTROL);
    // Asking from the old number finds the new entry only if the reset left the counter running; a
    // restart at 1 would put the entry before that point.
    const sim::TraceRead after = board.trace_from(next);
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries[0].sequence, next);
}

TEST(FaultNames, ParseTheToolsWordsOnly)
{
    struct Case {
        const char *word;
        bool known;
        sim::Fault fault;
    } const cases[] = {
        {"none", true, sim::Fault::none},           {"no-board", true, sim::Fault::no_board},
        {"adc-stuck", true, sim::Fault::adc_stuck}, {"", false, sim::Fault::none},
        {"No-Board", false, sim::Fault::none},      {"adc-stuck ", false, sim::Fault::none}};
    // A known word must also come back from fault_name unchanged, which ties the two functions
    // together. A change of case or a trailing blank is enough to make a word unknown.
    for (const Case &c : cases) {
        sim::Fault fault = sim::Fault::none;
        EXPECT_EQ(sim::parse_fault(c.word, &fault), c.known) << '"' << c.word << '"';
        if (c.known) {
            EXPECT_EQ(fault, c.fault);
            EXPECT_STREQ(sim::fault_name(fault), c.word);
        }
    }
}

TEST_F(SimControl, TraceRecordsEveryAccessInOrder)
{
    model_port_out8(state, PORT_ADC, 3);
    model_port_in16(state, PORT_ADC);
    model_port_in8(state, PORT_CONTROL);
    model_bda_write8(state, BDA_RELAY_SHIFT_BUSY, 1); // the BIOS data area is not a port

    const sim::TraceRead read = board.trace_from(1);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.missed, 0u);
    // One past the newest entry: three accesses give 4. Handing this number back in is how a
    // reader follows the trace.
    EXPECT_EQ(read.next, 4u);
    const sim::TraceEntry &write = read.entries[0];
    EXPECT_EQ(write.sequence, 1u);
    EXPECT_EQ(write.port, PORT_ADC);
    EXPECT_EQ(write.width, 8);
    EXPECT_TRUE(write.write);
    EXPECT_EQ(write.value, 3);
    const sim::TraceEntry &word = read.entries[1];
    EXPECT_EQ(word.width, 16);
    EXPECT_FALSE(word.write);
    // The first read after a channel is selected finds the converter still busy, and the trace
    // keeps the word the program got.
    EXPECT_EQ(word.value, 0x8000);
    EXPECT_EQ(read.entries[2].port, PORT_CONTROL);
    EXPECT_EQ(read.entries[2].value, SIM_CONTROL_POWER_ON);

    EXPECT_TRUE(board.trace_from(read.next).entries.empty()) << "following sees nothing new";
}

TEST_F(SimControl, TraceRingDropsTheOldestWhenItWraps)
{
    // Ten more accesses than slots, so numbers 1 to 10 are overwritten and 11 is the oldest left.
    // Each value written is the low byte of its access number, so an entry can be checked against
    // itself: number 300 would carry 44.
    const std::uint32_t total = SIM_TRACE_SLOTS + 10;
    for (std::uint32_t access = 1; access <= total; ++access) {
        model_port_out8(state, PORT_INPUT_SELECT, static_cast<std::uint8_t>(access));
    }
    const sim::TraceRead read = board.trace_from(1);
    EXPECT_EQ(read.missed, 10u);
    ASSERT_EQ(read.entries.size(), SIM_TRACE_SLOTS);
    EXPECT_EQ(read.entries.front().sequence, 11u);
    EXPECT_EQ(read.entries.back().sequence, total);
    for (const sim::TraceEntry &entry : read.entries) {
        ASSERT_EQ(entry.value, entry.sequence & 0xFF) << "entry " << entry.sequence;
    }
    EXPECT_EQ(read.next, total + 1);
}

// However fast or slow the reader is beside the writer (a slow one is
// overtaken again and again), every entry it gets is whole, and every access
// it does not get is counted as missed: entries + missed = what it moved on.
// What a look gets is the newest run, without holes; and a look at all the
// ring holds, as a listing takes, is never empty, though the writer laps it.
TEST_F(SimControl, TraceReadWhileTheBoardIsDrivenNeverShowsATornEntry)
{
    std::atomic<bool> stop{false};
    // Stored after the access is made, so any count seen here is already in both rings; the rings
    // may be one ahead of it until the driver is joined.
    std::atomic<std::uint64_t> written{0};
    std::thread driver([&] {
        // Only relay writes, so both rings hold every access, and each
        // write's value is its own sequence number's low byte.
        for (std::uint32_t access = 1; !stop.load(); ++access) {
            model_port_out8(state, PORT_RELAY, static_cast<std::uint8_t>(access));
            written.store(access);
        }
    });
    // One follower per ring: next is where its coming look starts, and entries and missed add up
    // what its looks gave. The member pointer lets the same check serve both rings.
    struct Ring {
        const char *name;
        sim::TraceRead (sim::SimBoard::*read)(std::uint64_t) const;
        std::uint64_t slots;
        std::uint64_t next = 1;
        std::uint64_t entries = 0;
        std::uint64_t missed = 0;
    } rings[] = {{"all accesses", &sim::SimBoard::trace_from, SIM_TRACE_SLOTS},
                 {"relay writes", &sim::SimBoard::relay_trace_from, SIM_RELAY_TRACE_SLOTS}};
    // Checks one look and moves the follower on. If next was 5 and the look returns entries 8 to
    // 10 with a next of 11, it must report 3 missed: 3 + 3 = 11 - 5. last stays 0 for an empty
    // look, which is accepted here. An ASSERT leaves only this lambda, hence the
    // ASSERT_NO_FATAL_FAILURE around its calls.
    const auto check = [](Ring &ring, const sim::TraceRead &read) {
        std::uint64_t last = 0;
        for (const sim::TraceEntry &entry : read.entries) {
            // Comparing a sequence with next works for the relay ring only because the driver
            // makes nothing but relay writes, so that ring's own count and the access numbers are
            // the same.
            ASSERT_GE(entry.sequence, ring.next) << ring.name;
            ASSERT_GT(entry.sequence, last) << ring.name << ": in order";
            ASSERT_EQ(entry.value, entry.sequence & 0xFF)
                << ring.name << " entry " << entry.sequence;
            ASSERT_TRUE(last == 0 || entry.sequence == last + 1) << ring.name << ": no holes";
            last = entry.sequence;
        }
        ASSERT_TRUE(last == 0 || last == read.next - 1) << ring.name << ": the newest run";
        ASSERT_EQ(read.entries.size() + read.missed, read.next - ring.next)
            << ring.name << ": every access either read or counted as missed";
        ring.entries += read.entries.size();
        ring.missed += read.missed;
        ring.next = read.next;
    };
    // A fixed number of looks, each while the writer runs; the writer has
    // made at least one access between any two, so every look races with it.
    for (int look = 0; look < 2000; ++look) {
        const std::uint64_t before = written.load();
        while (written.load() == before) {
            std::this_thread::yield();
        }
        for (Ring &ring : rings) {
            ASSERT_NO_FATAL_FAILURE(check(ring, (board.*ring.read)(ring.next)));
            ASSERT_FALSE((board.*ring.read)(1).entries.empty()) << ring.name << ": a listing";
        }
    }
    // The join has to come before written is read again: only then is the count final and equal to
    // what the rings were given.
    stop = true;
    driver.join();
    // With the writer stopped, whatever the ring still holds is read whole.
    for (Ring &ring : rings) {
        const std::uint64_t missed_before = ring.missed;
        const std::uint64_t from = ring.next;
        ASSERT_NO_FATAL_FAILURE(check(ring, (board.*ring.read)(ring.next)));
        // The lowest number still held. With 100 slots and 250 writes it would be 151, so a
        // follower at 120 misses 31 and one at 200 misses none.
        const std::uint64_t oldest =
            written.load() > ring.slots ? written.load() - ring.slots + 1 : 1;
        EXPECT_EQ(ring.missed - missed_before, from < oldest ? oldest - from : 0) << ring.name;
        EXPECT_EQ(ring.next, written.load() + 1) << ring.name << ": caught up";
        // The follower began at 1, so its sums must cover each write exactly once.
        EXPECT_EQ(ring.entries + ring.missed, written.load()) << ring.name;
        EXPECT_GT(ring.entries, 0u) << ring.name;
    }
}

TEST_F(SimControl, RelayRingHoldsOnlyRelayWritesNumberedLikeAllAccesses)
{
    model_port_out8(state, PORT_INPUT_SELECT, 2); // 1
    model_port_out8(state, PORT_RELAY, 0x0C);     // 2
    model_port_in8(state, PORT_RELAY);            // 3: a read of the relay port
    model_port_in16(state, PORT_ADC);             // 4
    model_port_out8(state, PORT_CONTROL, 0x04);   // 5
    board.set_fault(sim::Fault::no_board);
    model_port_out8(state, PORT_RELAY, 0x0E); // 6: recorded though nothing answers
    model_port_out8(state, 0x605, 0x0F);      // 7: next to the relay port, not it

    const sim::TraceRead relays = board.relay_trace_from(1);
    EXPECT_EQ(relays.missed, 0u);
    // This ring counts in two ways: next and missed count relay writes (two so far, hence 3),
    // while an entry's sequence is its number among all accesses (2 and 6). Reading on takes next,
    // not a sequence.
    EXPECT_EQ(relays.next, 3u);
    ASSERT_EQ(relays.entries.size(), 2u);
    const sim::TraceRead all = board.trace_from(1);
    ASSERT_EQ(all.entries.size(), 7u);
    for (const sim::TraceEntry &relay : relays.entries) {
        // Numbers start at 1 and nothing has been dropped yet, so access n sits at index n - 1.
        const sim::TraceEntry &same = all.entries[relay.sequence - 1];
        EXPECT_EQ(relay.port, PORT_RELAY);
        EXPECT_TRUE(relay.write);
        EXPECT_EQ(relay.width, 8);
        EXPECT_EQ(same.port, PORT_RELAY);
        EXPECT_TRUE(same.write);
        EXPECT_EQ(relay.value, same.value) << "access " << relay.sequence;
    }
    EXPECT_EQ(relays.entries[0].sequence, 2u);
    EXPECT_EQ(relays.entries[1].sequence, 6u);
    EXPECT_EQ(relays.entries[1].value, 0x0E);

    const sim::TraceRead later = board.relay_trace_from(relays.next);
    EXPECT_TRUE(later.entries.empty());
    EXPECT_EQ(later.next, relays.next);
}

TEST_F(SimControl, RelayRingOutlastsTheMainRingAndDropsItsOldestWhenItWraps)
{
    // Three other accesses per relay write, as a console's loop does far more.
    const std::uint32_t total = SIM_RELAY_TRACE_SLOTS + 10;
    for (std::uint32_t write = 1; write <= total; ++write) {
        model_port_out8(state, PORT_INPUT_SELECT, 1);
        model_port_in8(state, PORT_INPUT_DATA);
        model_port_in16(state, PORT_ADC);
        model_port_out8(state, PORT_RELAY, static_cast<std::uint8_t>(write));
    }
    EXPECT_EQ(board.trace_from(1).missed, 4u * total - SIM_TRACE_SLOTS);

    const sim::TraceRead read = board.relay_trace_from(1);
    EXPECT_EQ(read.missed, 10u);
    EXPECT_EQ(read.next, total + 1);
    ASSERT_EQ(read.entries.size(), SIM_RELAY_TRACE_SLOTS);
    // The first ten relay writes are gone. Write n ends its round of four accesses and so has
    // sequence 4n: the first one kept, write 11, is access 44.
    std::uint32_t write = 11;
    for (const sim::TraceEntry &entry : read.entries) {
        ASSERT_EQ(entry.sequence, 4u * write) << "relay write " << write;
        ASSERT_EQ(entry.value, write & 0xFF) << "relay write " << write;
        ++write;
    }
    // Reading on from a number inside the ring starts there.
    const sim::TraceRead tail = board.relay_trace_from(total - 1);
    EXPECT_EQ(tail.missed, 0u);
    // The argument was a relay-write count, not an access number, so only the last two writes come
    // back.
    ASSERT_EQ(tail.entries.size(), 2u);
    EXPECT_EQ(tail.entries[0].sequence, 4u * (total - 1));
}

TEST_F(SimControl, OpeningAMissingBoardWithoutCreateSaysSo)
{
    sim::SimBoard other;
    const std::string missing = dir.file("absent.state");
    const sim::SimStatus opened = other.open(missing, sim::OpenMode::existing);
    EXPECT_EQ(opened.code, ENOENT);
    EXPECT_NE(opened.message.find(missing), std::string::npos) << opened.message;
    // A failed open must leave the object closed and the disk as it was, with no file under the
    // missing name.
    EXPECT_FALSE(other.is_open());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SimControl, TwoOpenersShareOneBoard)
{
    sim::SimBoard second;
    ASSERT_TRUE(second.open(dir.file(), sim::OpenMode::existing).ok());
    // Set through one opener and read through the other without reopening, so both must work on
    // the same memory and not on a copy taken when opening.
    second.set_inputs(0x1234u);
    EXPECT_EQ(board.snapshot().inputs, 0x1234u);
}

} // namespace
