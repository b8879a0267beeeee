// The JSON lines form of a recording: its header line and sample objects,
// written and read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"
#include "tools/common/recording/format.h"

namespace recording
{

// The header line, with its LF: the same keys whatever the bench, the
// names arrays of every line ("" where none).
std::string jsonl_header(const HeaderNames &names = {});
// One sample object, without a LF, so that `read --json` prints the same
// object.
std::string json_sample(const std::string &time, const Sample &sample);

// What a JSON header line names: its "format" string and its "version"
// number as written (either empty when missing), and the bench's names it
// carries.  Nothing when the line is no flat JSON object.
struct JsonlHeader {
    std::string format;
    std::string version;
    HeaderNames names;
};
std::optional<JsonlHeader> read_jsonl_header(std::string_view line);

// One sample object (its line end removed).
Parsed<Sample> parse_jsonl_sample(std::string_view line);

} // namespace recording
