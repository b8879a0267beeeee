// The simulated board's registers behind the seven platform operations.
#include "sim/board_model.h"

#include <atomic>

#include "board/board_facts.h"

namespace
{

constexpr std::uint16_t CONVERTER_BUSY_WORD = 0x8000; // high byte exactly ADC_BUSY

bool board_missing(const SimState *state)
{
    return sim_load(state->fault) == SIM_FAULT_NO_BOARD;
}

// Records one access in the main ring and returns its sequence number.  The
// driver's accesses come one operation at a time under the board-wide lock,
// so the count is only ever advanced by one process: a load and a store, no
// atomic read-modify-write (readers still see it whole).
std::uint64_t record(SimState *state, std::uint16_t port, std::uint8_t width,
                     SimTraceDirection direction, std::uint16_t value)
{
    const std::uint64_t sequence = sim_load(state->trace_count) + 1;
    sim_store(state->trace_count, sequence);
    SimTraceSlot &slot = state->trace[(sequence - 1) & (SIM_TRACE_SLOTS - 1)];
    sim_store(slot.sequence, SIM_TRACE_WRITING);
    std::atomic_thread_fence(std::memory_order_release);
    sim_store(slot.access, sim_trace_pack(port, width, direction, value));
    sim_store(slot.mono_ns, sim_load(state->operation_mono_ns));
    sim_store(slot.sequence, sequence, std::memory_order_release);
    return sequence;
}

// Records a relay-port write, already numbered `sequence` in the main ring,
// in the relay ring as well.
void record_relay(SimState *state, std::uint64_t sequence, std::uint8_t value)
{
    const std::uint64_t number = sim_load(state->relay_trace_count) + 1;
    sim_store(state->relay_trace_count, number);
    SimRelaySlot &slot = state->relay_trace[(number - 1) & (SIM_RELAY_TRACE_SLOTS - 1)];
    sim_store(slot.number, SIM_TRACE_WRITING);
    std::atomic_thread_fence(std::memory_order_release);
    sim_store(slot.write, sim_relay_pack(sequence, value));
    sim_store(slot.mono_ns, sim_load(state->operation_mono_ns));
    sim_store(slot.number, number, std::memory_order_release);
}

// One read of the converter: busy while the conversion runs, then its result.
std::uint16_t converter_read(SimState *state)
{
    if (sim_load(state->fault) == SIM_FAULT_ADC_STUCK) {
        return CONVERTER_BUSY_WORD;
    }
    const std::uint8_t busy = sim_load(state->adc_busy_reads);
    if (busy > 0) {
        sim_store(state->adc_busy_reads, busy - 1);
        return CONVERTER_BUSY_WORD;
    }
    const std::uint8_t code = sim_load(state->adc_code);
    return code < ANALOG_CHANNELS ? sim_load(state->counts[code]) : std::uint16_t{0};
}

void relay_lines_write(SimState *state, std::uint8_t lines)
{
    const std::uint8_t before = sim_load(state->relay_lines);
    sim_store(state->relay_lines, lines);
    const bool clock_rises = !(before & RELAY_LINE_CLOCK) && (lines & RELAY_LINE_CLOCK);
    const bool latch_rises = !(before & RELAY_LINE_LATCH_HIGH) && (lines & RELAY_LINE_LATCH_HIGH);
    // Both edges in one write: the register shifts first, then the latch
    // copies it, as the latch's setup follows the shift register's output.
    if (clock_rises) {
        const std::uint32_t shifted =
            (sim_load(state->relay_shift) << 1) | (lines & RELAY_LINE_DATA);
        sim_store(state->relay_shift, shifted & SIM_RELAY_MASK);
    }
    if (latch_rises) {
        sim_store(state->relay_outputs, sim_load(state->relay_shift));
    }
}

// A byte read without recording it: the byte reads and the word reads share it.
std::uint8_t read_byte(SimState *state, std::uint16_t port)
{
    switch (port) {
    case PORT_INPUT_DATA: {
        const unsigned group = sim_load(state->input_select) & 0x07u;
        return static_cast<std::uint8_t>((sim_load(state->inputs) >> (4 * group)) & 0x0Fu);
    }
    case PORT_ADC:
        return static_cast<std::uint8_t>(converter_read(state) & 0xFF);
    case PORT_ADC + 1:
        return static_cast<std::uint8_t>(converter_read(state) >> 8);
    case PORT_CONTROL:
        return sim_load(state->control);
    default:
        return 0xFF; // write-only ports and empty addresses
    }
}

} // namespace

std::uint8_t model_port_in8(SimState *state, std::uint16_t port)
{
    const std::uint8_t value = board_missing(state) ? std::uint8_t{0xFF} : read_byte(state, port);
    record(state, port, 8, SIM_TRACE_IN, value);
    return value;
}

std::uint16_t model_port_in16(SimState *state, std::uint16_t port)
{
    std::uint16_t value = 0xFFFF;
    if (!board_missing(state)) {
        if (port == PORT_ADC) {
            value = converter_read(state); // one access to the 16-bit register
        } else {
            const std::uint8_t low = read_byte(state, port);
            const std::uint8_t high = read_byte(state, static_cast<std::uint16_t>(port + 1));
            value = static_cast<std::uint16_t>(low | (high << 8));
        }
    }
    record(state, port, 16, SIM_TRACE_IN, value);
    return value;
}

void model_port_out8(SimState *state, std::uint16_t port, std::uint8_t value)
{
    const std::uint64_t sequence = record(state, port, 8, SIM_TRACE_OUT, value);
    if (port == PORT_RELAY) {
        record_relay(state, sequence, value);
    }
    if (board_missing(state)) {
        return;
    }
    switch (port) {
    case PORT_INPUT_SELECT:
        sim_store(state->input_select, value & 0x07u);
        break;
    case PORT_ADC:
        sim_store(state->adc_code, value);
        sim_store(state->adc_busy_reads, SIM_ADC_BUSY_READS);
        break;
    case PORT_RELAY:
        relay_lines_write(state, value);
        break;
    case PORT_CONTROL:
        sim_store(state->control, value);
        break;
    default:
        break;
    }
}

void model_operation_begin(SimState *state, std::uint64_t mono_ns)
{
    sim_store(state->operation_mono_ns, mono_ns);
}

void model_operation_end(SimState *state)
{
    sim_store(state->operation_mono_ns, std::uint64_t{0});
}

std::uint8_t model_bda_read8(const SimState *state, std::uint16_t offset)
{
    return offset < BDA_SIZE ? sim_load(state->bda[offset]) : std::uint8_t{0};
}

std::uint16_t model_bda_read16(const SimState *state, std::uint16_t offset)
{
    const std::uint8_t low = model_bda_read8(state, offset);
    const std::uint8_t high = model_bda_read8(state, static_cast<std::uint16_t>(offset + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

void model_bda_write8(SimState *state, std::uint16_t offset, std::uint8_t value)
{
    if (offset < BDA_SIZE) {
        sim_store(state->bda[offset], value);
    }
}

void model_bda_write16(SimState *state, std::uint16_t offset, std::uint16_t value)
{
    model_bda_write8(state, offset, static_cast<std::uint8_t>(value & 0xFF));
    model_bda_write8(state, static_cast<std::uint16_t>(offset + 1),
                     static_cast<std::uint8_t>(value >> 8));
}

void model_power_on(SimState *state)
{
    sim_store(state->inputs, 0);
    for (std::uint16_t &count : state->counts) {
        sim_store(count, 0);
    }
    sim_store(state->fault, SIM_FAULT_NONE);
    sim_store(state->control, SIM_CONTROL_POWER_ON);
    sim_store(state->input_select, 0);
    sim_store(state->adc_code, ADC_SETTLE_CODE);
    sim_store(state->adc_busy_reads, 0);
    sim_store(state->relay_lines, SIM_RELAY_LINES_POWER_ON);
    sim_store(state->relay_shift, 0);
    sim_store(state->relay_outputs, 0);
    for (std::uint8_t &byte : state->bda) {
        sim_store(byte, 0);
    }
}

void model_format(SimState *state)
{
    // Called on a fresh mapping that nobody else sees yet.
    *state = SimState{};
    state->magic = SIM_STATE_MAGIC;
    state->version = SIM_STATE_VERSION;
    state->size = sizeof(SimState);
    model_power_on(state);
}
