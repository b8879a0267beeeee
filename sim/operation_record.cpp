/*
 * Ties a driver operation to the trace numbers of its accesses, in a general ring and a second one
 * for operations that switch relays. Begin opens a slot, the relay call copies its start into the
 * second ring, and end fills in the last access. They run in that order under the board-wide lock.
 */
#include "sim/operation_record.h"

#include <atomic>

namespace
{

// Only the holder of the board-wide lock writes these rings, so the counts
// are advanced by a load and a store, as the trace's count is.
SimOperationSlot &newest(SimOperationSlot *ring, std::uint32_t slots, const std::uint64_t &count)
{
    // Counts start at 1: with 4 slots, count 5 lies in slot 0. The mask needs a power of two, and
    // callers rule out count 0, which would wrap.
    return ring[(sim_load(count) - 1) & (slots - 1)];
}

void open_slot(SimOperationSlot *ring, std::uint32_t slots, std::uint64_t &count,
               std::uint64_t first, std::uint64_t mono_ns)
{
    const std::uint64_t number = sim_load(count) + 1;
    sim_store(count, number);
    SimOperationSlot &slot = ring[(number - 1) & (slots - 1)];
    // Marks the slot before its fields change; the release store of the number below publishes
    // them.
    sim_store(slot.number, SIM_TRACE_WRITING);
    std::atomic_thread_fence(std::memory_order_release);
    sim_store(slot.first, first);
    sim_store(slot.last, SIM_OPERATION_OPEN);
    sim_store(slot.mono_ns, mono_ns);
    sim_store(slot.number, number, std::memory_order_release);
}

} // namespace

void model_operation_begin(SimState *state, std::uint64_t mono_ns)
{
    // With 40 accesses traced, first is 41; an operation that makes none ends with last 40.
    open_slot(state->operations, SIM_OPERATION_SLOTS, state->operation_count,
              sim_load(state->trace_count) + 1, mono_ns);
}

void model_operation_relays(SimState *state)
{
    if (sim_load(state->operation_count) == 0) {
        return; // not begun: nothing to copy
    }
    const SimOperationSlot &begun =
        newest(state->operations, SIM_OPERATION_SLOTS, state->operation_count);
    open_slot(state->relay_operations, SIM_RELAY_OPERATION_SLOTS, state->relay_operation_count,
              sim_load(begun.first), sim_load(begun.mono_ns));
}

void model_operation_end(SimState *state, bool relays)
{
    const std::uint64_t last = sim_load(state->trace_count);
    if (sim_load(state->operation_count) != 0) {
        sim_store(newest(state->operations, SIM_OPERATION_SLOTS, state->operation_count).last, last,
                  std::memory_order_release);
    }
    // Without the flag, a plain operation would overwrite the end of an earlier relay operation.
    if (relays && sim_load(state->relay_operation_count) != 0) {
        sim_store(
            newest(state->relay_operations, SIM_RELAY_OPERATION_SLOTS, state->relay_operation_count)
                .last,
            last, std::memory_order_release);
    }
}
