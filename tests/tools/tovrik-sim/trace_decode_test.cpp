/*
 * Checks how a stream of numbered port accesses becomes relay transfer summaries and listing
 * lines. Most tests build the bytes of a transfer, spoil them if need be, number them through a
 * Trace and feed them in order to a RelayTransferDecoder, directly or by way of decode_trace. The
 * decoder keeps its state from one access to the next and hands out a transfer on the write that
 * raises the latch line again, so unrelated traces need a decoder each. The merge test starts from
 * finished transfers instead, and the last test holds the decoder against the board model on
 * random bytes.
 */
#include "trace_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "sim/board_model.h"
#include "sim/sim_state.h"

namespace
{

using namespace tovrik_sim;

constexpr std::uint16_t RELAY_PORT = PORT_RELAY;

// The relay port bytes of one transfer as the board expects them: idle,
// relay 19 first with two writes per bit, then the latch pulse.
std::vector<std::uint8_t> transfer_bytes(std::uint32_t relays)
{
    // One idle write, two for each of the 20 relays and two for the latch pulse make the 43 writes
    // the tests count on. Write numbers in messages start at 1, so index 0 here is write 1.
    std::vector<std::uint8_t> bytes{RELAY_LINE_IDLE};
    for (int n = RELAY_COUNT - 1; n >= 0; --n) {
        const auto bit = static_cast<std::uint8_t>((relays >> n) & 1u);
        // The data bit is the same in both writes of a pair, since data may not change while the
        // clock is high. A relay that is on gives 0x0F then 0x0D, one that is off 0x0E then 0x0C.
        bytes.push_back(static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE | RELAY_LINE_CLOCK));
        bytes.push_back(static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE));
    }
    // The byte with the latch line low, 0x08. The relays are taken over by the idle write after
    // it, which raises the line again.
    bytes.push_back(RELAY_LINE_LATCH);
    bytes.push_back(RELAY_LINE_IDLE);
    return bytes;
}

// A handmade access log. One counter numbers reads and writes of all ports together, starting at
// 1, so a transfer's sequence numbers depend on what was logged before it.
struct Trace {
    std::vector<sim::TraceEntry> entries;
    std::uint64_t next = 1;

    void write(std::uint16_t port, std::uint16_t value, std::uint8_t width = 8)
    {
        entries.push_back({next++, port, width, true, value});
    }
    void read(std::uint16_t port, std::uint16_t value, std::uint8_t width = 8)
    {
        entries.push_back({next++, port, width, false, value});
    }
    void relay_bytes(const std::vector<std::uint8_t> &bytes)
    {
        for (const std::uint8_t b : bytes) {
            write(RELAY_PORT, b);
        }
    }
};

// Feeds every entry, other ports included, to a fresh decoder and collects what it reports. A
// transfer still open at the end of the trace yields nothing.
std::vector<RelayTransfer> transfers_of(const Trace &trace)
{
    RelayTransferDecoder decoder;
    std::vector<RelayTransfer> found;
    for (const sim::TraceEntry &entry : trace.entries) {
        if (auto transfer = decoder.feed(entry)) {
            found.push_back(*transfer);
        }
    }
    return found;
}

TEST(TraceDecode, GoodTransfersReportTheLatchedRelays)
{
    // The two accesses in front take numbers 1 and 2, so the first transfer runs from 3 to 3 + 42
    // = 45. The accesses to other ports must not count as writes of a transfer.
    Trace trace;
    trace.write(0x600, 1);
    trace.read(0x601, 0x0F);
    trace.relay_bytes(transfer_bytes(1u << 12));
    trace.write(0x602, 10);
    trace.read(0x602, 0x8000, 16);
    trace.relay_bytes(transfer_bytes((1u << 19) | 1u));
    trace.relay_bytes(transfer_bytes(0));

    const auto found = transfers_of(trace);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].relays_on, 1u << 12);
    EXPECT_EQ(found[0].first_sequence, 3u);
    EXPECT_EQ(found[0].last_sequence, 45u);
    EXPECT_EQ(found[1].relays_on, (1u << 19) | 1u);
    EXPECT_EQ(found[2].relays_on, 0u);
    for (const RelayTransfer &t : found) {
        EXPECT_EQ(t.writes, 43);
        EXPECT_TRUE(t.departures.empty()) << describe_transfer(t);
        EXPECT_FALSE(t.start_missing);
    }
    EXPECT_EQ(describe_transfer(found[1]), "relay transfer: 43 writes, relays on: 0 19");
    EXPECT_EQ(describe_transfer(found[2]), "relay transfer: 43 writes, relays on: none");
}

// A spoiled transfer and the exact list of departures, in order, that its first summary must
// carry.
struct Broken {
    const char *name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> departures;
};

// Like the two helpers below, works on its own copy, so one good transfer serves all cases. The
// index counts from 0: index 5 is reported as write 6.
std::vector<std::uint8_t> with(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

std::vector<std::uint8_t> without(std::vector<std::uint8_t> bytes, std::size_t at)
{
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// The new byte takes the given index and the rest move up by one.
std::vector<std::uint8_t> inserted(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value)
{
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), value);
    return bytes;
}

TEST(TraceDecode, DeparturesFromTheProtocolAreNamed)
{
    // With all relays off the data writes alternate 0x0E and 0x0C. Putting 0x0F at index 2, right
    // after a 0x0E, therefore flips the data with the clock still high.
    const auto good = transfer_bytes(0);
    const Broken cases[] = {
        // The second write of relay 19's bit lost: 42 writes.
        {"missing write", without(good, 2), {"42 writes, not 43"}},
        // A third write for relay 19 with the data flipped while the clock is high.
        {"data moved under a high clock",
         inserted(good, 2, 0x0F),
         {"44 writes, not 43", "write 3: data changed while the clock was high"}},
        {"bits 4..7 set", with(good, 5, 0x1E), {"write 6: 0x1E is not one of 0x0C..0x0F, 0x08"}},
        // A latch pulse in the middle latches there and ends that transfer.
        {"latch low in a data write",
         with(good, 3, 0x0A),
         {"5 writes, not 43", "write 4: 0x0A is not one of 0x0C..0x0F, 0x08"}},
    };
    for (const Broken &c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        trace.relay_bytes(c.bytes);
        const auto found = transfers_of(trace);
        ASSERT_FALSE(found.empty());
        // Only the first transfer is compared: when the latch falls at write 4 and rises at write
        // 5, the remaining bytes come after that transfer and are not its concern.
        EXPECT_EQ(found.front().departures, c.departures);
    }
}

TEST(TraceDecode, ShiftRegisterFollowsTheClockEdgesNotTheWriteCount)
{
    // Relay 19's bit sent with an extra clock pulse: every bit moves up one,
    // relay 19's 1 falls off the top and relay 0 reads the last data bit.
    auto bytes = transfer_bytes(1u << 19);
    // Goes in right behind relay 19's pair, giving 21 clock pulses for 20 relays. Both bytes are
    // legal and the data changes while the clock is low, so the write count is the only departure.
    bytes.insert(bytes.begin() + 3, {0x0E, 0x0C});
    Trace trace;
    trace.relay_bytes(bytes);
    const auto found = transfers_of(trace);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].relays_on, 0u);
    EXPECT_EQ(found[0].departures, std::vector<std::string>{"45 writes, not 43"});
}

// The relays change over when the latch line rises, so 42 writes that leave it low have latched
// nothing yet.
TEST(TraceDecode, UnfinishedTransferIsNotSummarised)
{
    auto bytes = transfer_bytes(1u << 3);
    bytes.pop_back(); // the latch line is still low
    Trace trace;
    trace.relay_bytes(bytes);
    EXPECT_TRUE(transfers_of(trace).empty());
}

TEST(TraceDecode, TransferCutByTheRingSaysSo)
{
    const auto bytes = transfer_bytes(1u << 5);
    // Shared by both decode_trace calls on purpose: what the gap did to the first transfer must
    // not carry over into the second.
    RelayTransferDecoder decoder;
    decoder.note_gap();
    Trace tail;
    // Dropping 20 of 43 writes leaves 23. Index 20 is the second write of relay 10, whose clock
    // pulse is already over, so the first bit still shifted in is relay 9's.
    tail.relay_bytes(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()));
    Trace whole;
    whole.relay_bytes(bytes);
    std::vector<TraceLine> lines = decode_trace(tail.entries, decoder, {});
    const std::vector<TraceLine> next = decode_trace(whole.entries, decoder, {});
    lines.insert(lines.end(), next.begin(), next.end());
    std::vector<std::string> summaries;
    for (const TraceLine &line : lines) {
        if (line.kind == TraceLine::Kind::transfer) {
            summaries.push_back(line.text);
        }
    }
    ASSERT_EQ(summaries.size(), 2u);
    // Its length is the ring's doing, not the sender's: no departure for it.
    // Only relays 9..0 were shifted in after the gap.
    EXPECT_EQ(summaries[0], "relay transfer: 23 writes (start not in the trace), "
                            "relays on: 5 (relays 10..19 not in the trace)");
    EXPECT_NE(summaries[1].find("43 writes, relays on: 5"), std::string::npos) << summaries[1];
    EXPECT_EQ(summaries[1].find(';'), std::string::npos) << summaries[1];
}

TEST(TraceDecode, AccessLinesNameThePortAndTheLines)
{
    // The sequence number, 7 here, is no part of the text. In the value, bit 0 is data, bit 1 the
    // clock and bit 2 the latch, so 0x0F has all three at 1.
    EXPECT_EQ(describe_access({7, 0x604, 8, true, 0x0F}),
              "write 0x604 relay lines   0x0F  data 1 clock 1 latch 1");
    // A 16-bit access shows four hex digits, and the top bit of an ADC read is spelled out as
    // busy.
    EXPECT_EQ(describe_access({8, 0x602, 16, false, 0x8000}),
              "read  0x602 adc           0x8000  busy");
    EXPECT_EQ(describe_access({9, 0x601, 8, false, 0x05}), "read  0x601 input data    0x05");
}

TEST(TraceDecode, RelaysOnlyGivesTheSummaryAndTheWritesOnlyWhenAsked)
{
    // The input select write takes number 1 and the transfer 2 to 44; the summary carries the
    // number of its last write, hence 44.
    Trace trace;
    trace.write(0x600, 0);
    trace.relay_bytes(transfer_bytes(0));
    RelayTransferDecoder with_writes;
    const auto verbose =
        decode_trace(trace.entries, with_writes, {.relays_only = true, .relay_writes = true});
    ASSERT_EQ(verbose.size(), 44u); // 43 writes and the summary, no input select
    EXPECT_EQ(verbose.back().kind, TraceLine::Kind::transfer);
    EXPECT_EQ(verbose.back().sequence, 44u);

    // A second decoder, so that this listing of the same entries starts from the same blank state
    // as the first.
    RelayTransferDecoder summaries_only;
    const auto brief =
        decode_trace(trace.entries, summaries_only, {.relays_only = true, .relay_writes = false});
    ASSERT_EQ(brief.size(), 1u);
    EXPECT_EQ(brief[0].text, "relay transfer: 43 writes, relays on: none");
}

TEST(TraceMerge, SummariesTakeTheirPlaceAmongTheListedAccesses)
{
    // The relays argument is a bit mask: 3 is listed as relays 0 and 1, and 4 as relay 2.
    const auto transfer_ending = [](std::uint64_t last, std::uint32_t relays) {
        RelayTransfer transfer;
        transfer.first_sequence = last - 42;
        transfer.last_sequence = last;
        transfer.writes = 43;
        transfer.relays_on = relays;
        return transfer;
    };
    // All reads are alike except for their numbers, so the expected lines differ only in what the
    // merge decides: order and number.
    const auto reads = [](std::vector<std::uint64_t> sequences) {
        std::vector<sim::TraceEntry> entries;
        for (const std::uint64_t sequence : sequences) {
            entries.push_back({sequence, 0x601, 8, false, 0});
        }
        return entries;
    };
    // Marks a summary with " = " after its number, which tells it from the access of the same
    // number that it follows.
    const auto shown = [](const std::vector<TraceLine> &lines) {
        std::vector<std::string> text;
        for (const TraceLine &line : lines) {
            text.push_back(std::to_string(line.sequence) +
                           (line.kind == TraceLine::Kind::transfer ? " = " : " ") + line.text);
        }
        return text;
    };
    // Ordered by last write. merge_trace takes out the transfers it places and leaves the others
    // for the next call. Its last argument is the first number not yet looked at: with 104, those
    // ending at 117 and 120 stay.
    std::deque<RelayTransfer> pending{transfer_ending(5, 1), transfer_ending(102, 2),
                                      transfer_ending(117, 3), transfer_ending(120, 4)};

    // The listing starts at 101: the first transfer is older than it, the
    // second ends on a listed access, the last two are past this look.
    EXPECT_EQ(shown(merge_trace(reads({101, 102, 103}), pending, 104)),
              (std::vector<std::string>{
                  "5 = relay transfer: 43 writes, relays on: 0",
                  "101 read  0x601 input data    0x00",
                  "102 read  0x601 input data    0x00",
                  "102 = relay transfer: 43 writes, relays on: 1",
                  "103 read  0x601 input data    0x00",
              }));
    ASSERT_EQ(pending.size(), 2u);

    // Accesses 104..118 went by unseen: the transfer that ended among them
    // stands before the next listed access.
    EXPECT_EQ(shown(merge_trace(reads({119, 120}), pending, 121)),
              (std::vector<std::string>{
                  "117 = relay transfer: 43 writes, relays on: 0 1",
                  "119 read  0x601 input data    0x00",
                  "120 read  0x601 input data    0x00",
                  "120 = relay transfer: 43 writes, relays on: 2",
              }));
    EXPECT_TRUE(pending.empty());
}

// Whatever bytes reach the relay port, the relays a summary reports are the
// ones the board latched, including writes that raise the clock and the
// latch line together.
TEST(TraceDecode, SummariesAgreeWithTheBoardOnAnyBytes)
{
    auto board = std::make_unique<SimState>();
    model_power_on(board.get());
    RelayTransferDecoder decoder;
    // A fixed seed, and plain modulo instead of a library distribution, give the same bytes on
    // each run, so a failing write number can be found again.
    std::mt19937 random(20261222);
    // A mix of protocol bytes and others. Going from 0x08 to 0x0E, for instance, raises clock and
    // latch in one write.
    const std::uint8_t choices[] = {0x0C, 0x0D, 0x0E, 0x0F, 0x08, 0x0A, 0x0B, 0x09, 0x00, 0x06};
    std::uint64_t sequence = 1;
    int summaries = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint8_t value = choices[random() % std::size(choices)];
        // The board takes the write before the decoder does, so its relay outputs already include
        // this write when the two are compared.
        model_port_out8(board.get(), RELAY_PORT, value);
        if (auto transfer = decoder.feed({sequence++, RELAY_PORT, 8, true, value})) {
            ++summaries;
            ASSERT_EQ(transfer->relays_on, board->relay_outputs) << "after write " << i;
        }
    }
    // Without this, a decoder that reported nothing would pass. Half of the choices have the latch
    // bit set, so about one write in four raises the line and 1000 is a low bar.
    EXPECT_GT(summaries, 1000);
}

} // namespace
