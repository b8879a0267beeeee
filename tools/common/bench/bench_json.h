// A checked bench file as one JSON object, and the board's facts it was
// checked against: what libtovrik-bench hands to programs in other
// languages (tovrik_bench.h shows both).
#pragma once

#include "tools/common/bench/bench_file.h"
#include "tools/common/json_value.h"

namespace bench
{

// {"path":...,"relays":{...},"inputs":{...},"channels":{...},"limits":[...],
//  "simulate":{"inputs":[...],"channels":[...],"heat":...}}
tools_common::Json bench_json(const BenchFile &bench);

// {"relays":20,"inputs":32,"channels":11,"thermistor_channel":10,...}
tools_common::Json board_facts_json();

} // namespace bench
