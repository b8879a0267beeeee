// The contract tests' view of the recording fake: its record and scripts.
#include "driver/platform/platform_probe.h"

#include "board/board_facts.h"
#include "driver/platform/fake/recording_fake.h"

namespace probe
{

void fresh_board()
{
    fake::reset();
}

std::vector<PortAccess> port_accesses()
{
    std::vector<PortAccess> ports;
    for (const fake::Access &a : fake::accesses()) {
        switch (a.op) {
        case fake::Op::In8:
            ports.push_back({PortOp::in8, a.where, a.value});
            break;
        case fake::Op::Out8:
            ports.push_back({PortOp::out8, a.where, a.value});
            break;
        case fake::Op::In16:
            ports.push_back({PortOp::in16, a.where, a.value});
            break;
        default:
            break; // BIOS-data-area accesses
        }
    }
    return ports;
}

void control_answers(std::uint8_t value)
{
    fake::script(PORT_CONTROL, {value});
}

void converter_answers(std::uint16_t word)
{
    fake::script(PORT_ADC, {word});
    fake::script(PORT_ADC + 1, {static_cast<std::uint16_t>(word >> 8)});
}

void pull_board()
{
    fake::unplug_from(0);
}

void bda_written_elsewhere(std::uint16_t offset, std::uint8_t value)
{
    fake::bda()[offset] = value;
}

void reopen()
{
    // The fake's BIOS data area lives as long as the test program; nothing
    // of it is opened or closed.
}

} // namespace probe
