// The board-wide lock on its own: one uncontended take and give back, as
// every driver operation makes them (43 a console pass).
#include <benchmark/benchmark.h>

#include "share/board_share.h"

namespace
{

void BM_board_lock_pair(benchmark::State &state)
{
    static BoardShare share{};
    const BoardWho me = process_self();
    for (auto _ : state) {
        board_share_lock(&share, me);
        benchmark::ClobberMemory();
        board_share_unlock(&share);
    }
}

} // namespace

BENCHMARK(BM_board_lock_pair);
