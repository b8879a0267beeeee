// The simulated board's registers, driven access by access.
#include "sim/board_model.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "board/board_facts.h"

namespace
{

// Drives the model directly on a state in memory, with no file, driver or second process. The
// helpers play the driver's part: transfer() builds the relay port bytes, send() writes them and
// convert() runs a conversion.
class BoardModel : public ::testing::Test
{
  protected:
    void SetUp() override { model_format(state); }

    // The bytes a correct transfer of `relays` puts on the relay port:
    // idle, then relay 19 down to relay 0 (clock up with the bit, clock
    // down), then one low pulse on the latch line.
    static std::vector<std::uint8_t> transfer(std::uint32_t relays)
    {
        // One idle byte, two for each of 20 relays and two for the latch pulse make 43 writes.
        std::vector<std::uint8_t> bytes{RELAY_LINE_IDLE};
        // The highest relay goes first because each later bit pushes the earlier ones up; after 20
        // shifts the first bit stands at position 19.
        for (int relay = RELAY_COUNT - 1; relay >= 0; --relay) {
            const auto bit = static_cast<std::uint8_t>((relays >> relay) & 1u);
            bytes.push_back(static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE | RELAY_LINE_CLOCK));
            bytes.push_back(static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE));
        }
        bytes.push_back(RELAY_LINE_LATCH);
        bytes.push_back(RELAY_LINE_IDLE);
        return bytes;
    }

    void send(const std::vector<std::uint8_t> &bytes)
    {
        for (std::uint8_t byte : bytes) {
            model_port_out8(state, PORT_RELAY, byte);
        }
    }

    // Starts a conversion by writing the code, then reads until the word is no longer exactly
    // 0x8000. The count excludes the read that returned the result, and the limit of 100 keeps a
    // converter that never finishes from hanging the test.
    std::uint16_t convert(std::uint8_t code, int *busy_reads)
    {
        model_port_out8(state, PORT_ADC, code);
        *busy_reads = 0;
        std::uint16_t word = model_port_in16(state, PORT_ADC);
        while (word == 0x8000 && *busy_reads < 100) {
            ++*busy_reads;
            word = model_port_in16(state, PORT_ADC);
        }
        return word;
    }

    // The state is held on the heap and freed with the fixture. `owner` must stay declared before
    // `state`, which takes its pointer.
    std::unique_ptr<SimState> owner = std::make_unique<SimState>();
    SimState *state = owner.get();
};

TEST_F(BoardModel, ConversionIsBusyForAFewReadsThenGivesTheChannelCount)
{
    state->counts[3] = 1234;
    state->counts[10] = 0x8012; // a result with the busy high byte's bit 15 set
    struct Case {
        std::uint8_t code;
        std::uint16_t result;
    } const cases[] = {{3, 1234}, {10, 0x8012}, {0, 0}, {ADC_SETTLE_CODE, 0}, {11, 0}, {0xFF, 0}};
    // Codes that select no channel, such as 11 and 0xFF, still go through the full busy time and
    // then give 0.
    for (const Case &c : cases) {
        int busy_reads = 0;
        // 0x8012 is not 0x8000, so convert() stops on it like the driver would.
        EXPECT_EQ(convert(c.code, &busy_reads), c.result) << "code " << int{c.code};
        EXPECT_EQ(busy_reads, SIM_ADC_BUSY_READS) << "code " << int{c.code};
        EXPECT_EQ(model_port_in16(state, PORT_ADC), c.result) << "the result stays readable";
    }
}

TEST_F(BoardModel, ConverterByteReadsShareTheWordAndTheBusyCount)
{
    state->counts[2] = 0x1234;
    model_port_out8(state, PORT_ADC, 2);
    // Reading only the high byte uses up the busy count just as word reads do; after these reads
    // the result 0x1234 is there, low byte at the lower port.
    for (int read = 0; read < SIM_ADC_BUSY_READS; ++read) {
        EXPECT_EQ(model_port_in8(state, PORT_ADC + 1), ADC_BUSY);
    }
    EXPECT_EQ(model_port_in8(state, PORT_ADC), 0x34);
    EXPECT_EQ(model_port_in8(state, PORT_ADC + 1), 0x12);
}

TEST_F(BoardModel, EachGroupShowsItsFourInputsInTheLowBits)
{
    // Each hexadecimal digit is one group of four inputs. Group 0 reads the lowest digit, 1, and
    // group 7 the highest, 8, hence group + 1.
    state->inputs = 0x8765'4321u;
    for (std::uint8_t group = 0; group < 8; ++group) {
        model_port_out8(state, PORT_INPUT_SELECT, group);
        EXPECT_EQ(model_port_in8(state, PORT_INPUT_DATA), group + 1) << "group " << int{group};
    }
    // The low three bits of 0xF9 are 001, so this selects group 1, whose digit is 2.
    model_port_out8(state, PORT_INPUT_SELECT, 0xF9); // bits 3..7 are not wired
    EXPECT_EQ(model_port_in8(state, PORT_INPUT_DATA), 2);
}

TEST_F(BoardModel, CorrectTransferLatchesTheTwentyRelayBits)
{
    // The patterns include none, all, the two end relays and values above 16 bits. They are sent
    // without a reset between them, so each transfer must fully replace the one before.
    for (std::uint32_t relays : {0u, 1u, 1u << 12, 1u << 19, 0xABCDEu, 0xFFFFFu, 0x55555u}) {
        send(transfer(relays));
        EXPECT_EQ(state->relay_outputs, relays) << std::hex << relays;
    }
}

TEST_F(BoardModel, BrokenTransfersActAsTheShiftRegisterWould)
{
    send(transfer(0x12345));
    const std::uint32_t before = state->relay_outputs;

    // No latch pulse: the outputs keep the old value, the register has the new.
    std::vector<std::uint8_t> unlatched = transfer(0x00F0F);
    // Removes the last two bytes, the latch line going low and coming back, so all bits are
    // shifted but not yet latched.
    unlatched.resize(unlatched.size() - 2);
    send(unlatched);
    EXPECT_EQ(state->relay_outputs, before);
    EXPECT_EQ(state->relay_shift, 0x00F0Fu);
    send({0x08, 0x0C}); // a late pulse latches what is there
    EXPECT_EQ(state->relay_outputs, 0x00F0Fu);

    // A clock held high shifts once, not per write; a clock edge without data
    // shifts in a 0; more than 20 bits push the first ones out.
    model_format(state);
    // In these bytes bit 0 is the data, bit 1 the clock and bit 2 the latch line, which rests
    // high. The first 0x0F raises the clock with data 1 and shifts once; the repeats have no edge;
    // 0x08 then 0x0C latches the value 1.
    send({0x0C, 0x0F, 0x0F, 0x0F, 0x0C, 0x08, 0x0C});
    EXPECT_EQ(state->relay_outputs, 1u);
    // 0x0E raises the clock with data 0, so the earlier 1 moves up a place and the value becomes
    // 2.
    send({0x0E, 0x0C, 0x08, 0x0C});
    EXPECT_EQ(state->relay_outputs, 2u);
    // Twenty-five ones go into a 20-bit register: the old contents and the first five ones leave
    // at the top, and all 20 outputs end up on.
    for (int bit = 0; bit < 25; ++bit) {
        send({0x0F, 0x0D});
    }
    send({0x08, 0x0C});
    EXPECT_EQ(state->relay_outputs, SIM_RELAY_MASK);

    // Latch held low: nothing latches until it rises, whatever comes between.
    model_format(state);
    // The latch goes low first, then the clock rises twice with data 1. Both ones are in the
    // register, but the outputs stay 0 until 0x0C lifts the latch.
    send({0x08, 0x0B, 0x09, 0x0B});
    EXPECT_EQ(state->relay_outputs, 0u);
    send({0x0C});
    EXPECT_EQ(state->relay_outputs, 0b11u);
}

TEST_F(BoardModel, ControlRegisterReadsWhatWasWritten)
{
    EXPECT_EQ(model_port_in8(state, PORT_CONTROL), SIM_CONTROL_POWER_ON);
    model_port_out8(state, PORT_CONTROL, 0x7D);
    EXPECT_EQ(model_port_in8(state, PORT_CONTROL), 0x7D);
}

TEST_F(BoardModel, UnusedAndWriteOnlyPortsReadAsEmpty)
{
    const std::uint16_t empty[] = {0x600, 0x604, 0x605, 0x607, 0x3F8, 0x608};
    for (std::uint16_t port : empty) {
        EXPECT_EQ(model_port_in8(state, port), 0xFF) << std::hex << port;
    }
    // A write to an unused port must not reach a neighbouring register, which the control
    // register's unchanged value confirms.
    model_port_out8(state, 0x605, 0x00); // goes nowhere
    EXPECT_EQ(model_port_in8(state, PORT_CONTROL), SIM_CONTROL_POWER_ON);
}

TEST_F(BoardModel, NoBoardReadsAllOnesAndIgnoresWrites)
{
    state->inputs = 0;
    state->counts[1] = 5;
    state->fault = SIM_FAULT_NO_BOARD;
    const std::uint16_t answering[] = {0x601, 0x602, 0x603, 0x606};
    for (std::uint16_t port : answering) {
        EXPECT_EQ(model_port_in8(state, port), 0xFF) << std::hex << port;
    }
    // All ones differs from the busy word 0x8000, so a caller that waits for busy to end does not
    // hang on a missing board.
    EXPECT_EQ(model_port_in16(state, PORT_ADC), 0xFFFF);
    model_port_out8(state, PORT_CONTROL, 0x4D);
    send(transfer(0xFFFFF));
    // Clearing the fault makes the registers readable again. The writes made meanwhile were
    // dropped, not held back, so control and relays are as they were after formatting.
    state->fault = SIM_FAULT_NONE;
    EXPECT_EQ(model_port_in8(state, PORT_CONTROL), SIM_CONTROL_POWER_ON);
    EXPECT_EQ(state->relay_outputs, 0u) << "relays never latch without a board";
}

TEST_F(BoardModel, StuckConverterStaysBusyUntilTheFaultIsCleared)
{
    state->counts[4] = 77;
    state->fault = SIM_FAULT_ADC_STUCK;
    model_port_out8(state, PORT_ADC, 4);
    for (int read = 0; read < 1000; ++read) {
        // ASSERT stops at the first wrong read, where EXPECT could report up to a thousand
        // failures.
        ASSERT_EQ(model_port_in16(state, PORT_ADC), 0x8000);
    }
    state->fault = SIM_FAULT_NONE;
    int busy_reads = 0;
    // convert() writes the channel code again, so this checks a new conversion after the fault and
    // not the end of the stuck one.
    EXPECT_EQ(convert(4, &busy_reads), 77);
}

TEST_F(BoardModel, BiosDataAreaWordsAreLittleEndianAndBounded)
{
    model_bda_write16(state, BDA_RELAY_SHADOW_LO, 0x1234);
    EXPECT_EQ(state->bda[BDA_RELAY_SHADOW_LO], 0x34);
    EXPECT_EQ(model_bda_read8(state, BDA_RELAY_SHADOW_LO + 1), 0x12);
    EXPECT_EQ(model_bda_read16(state, BDA_RELAY_SHADOW_LO), 0x1234);

    // The area ends at offset 0xFF. Of 0xABCD only the low byte 0xCD is stored, and reading the
    // word back fills the absent high byte with 0, giving 0x00CD.
    model_bda_write16(state, 0xFF, 0xABCD); // the high byte falls off the end
    EXPECT_EQ(state->bda[0xFF], 0xCD);
    EXPECT_EQ(model_bda_read16(state, 0xFF), 0x00CD);
    // An offset past the end is ignored on writing and reads as 0, so it cannot touch the fields
    // beside the array.
    model_bda_write8(state, 0x100, 1);
    EXPECT_EQ(model_bda_read8(state, 0x100), 0);
}

TEST_F(BoardModel, PowerOnKeepsIdentityUsersAndTraceNumbering)
{
    // Everything is first moved away from its power-on value, so a field that power-on forgot to
    // reset, or wrongly cleared, shows up below.
    state->sharing.users[3].who = 4321;
    state->sharing.control = 4321;
    model_port_out8(state, PORT_CONTROL, 0x7D);
    send(transfer(0xFFFFF));
    state->bda[0xB0] = 0xFF;
    state->inputs = 7;
    state->fault = SIM_FAULT_ADC_STUCK;
    // Taken after the port writes above, so the comparison shows that power-on neither restarts
    // the numbering nor adds entries of its own.
    const std::uint64_t traced = state->trace_count;
    const std::uint64_t relay_traced = state->relay_trace_count;

    model_power_on(state);
    EXPECT_EQ(state->magic, SIM_STATE_MAGIC);
    // Programs may still be using the board when it is powered on again, so their table entries
    // and the relay control must survive.
    EXPECT_EQ(state->sharing.users[3].who, 4321u);
    EXPECT_EQ(state->sharing.control, 4321u);
    EXPECT_EQ(state->trace_count, traced);
    EXPECT_EQ(state->relay_trace_count, relay_traced);
    EXPECT_EQ(state->control, SIM_CONTROL_POWER_ON);
    EXPECT_EQ(state->relay_outputs, 0u);
    EXPECT_EQ(state->relay_shift, 0u);
    EXPECT_EQ(state->bda[0xB0], 0);
    EXPECT_EQ(state->inputs, 0u);
    EXPECT_EQ(state->fault, SIM_FAULT_NONE);
}

} // namespace
