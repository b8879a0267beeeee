// The pieces of a board sample that the commands print beside the
// recording format (tools/common/recording/), which `log` and `read` write.
#pragma once

#include <cstdint>
#include <string>

#include "board_sample.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"
#include "tools/common/recording/time.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{

using recording::csv_header;
using recording::csv_row;
using recording::json_sample;
using recording::jsonl_header;
using recording::local_timestamp;
using recording::RECORDING_VERSION;
using tools_common::bit_row;
using tools_common::fixed;
using tools_common::hex_word;

// The numbers of the bits that are 1, ascending, space-separated ("5 12").
std::string set_bits(std::uint32_t value, int count);

} // namespace tovrik_io
