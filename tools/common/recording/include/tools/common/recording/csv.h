// The CSV form of a recording: its header line and rows, written and read.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/parsed.h"
#include "tools/common/recording/format.h"

namespace recording
{

// The header line, the same whatever the bench, then the names line (the
// bench's names, one cell a column, empty without them), and one row, each
// with its LF.
std::string csv_header(const HeaderNames &names = {});
std::string csv_row(const std::string &time, const Sample &sample);

// True for the header of this version (its line end removed), with or
// without names after the columns' own.
bool is_csv_header(std::string_view line);
// True when the line starts as a CSV header of any version.
bool starts_as_csv_header(std::string_view line);
// The version a CSV header names, as written ("2" of "time (tovrik-log 2)").
std::string_view csv_header_version(std::string_view line);

// True for the names line that follows the header ("names,...").
bool is_csv_names_line(std::string_view line);
// The names a recording gives its lines: from its names line, else (a
// recording of an earlier build) from after the header's column names.
HeaderNames csv_names(std::string_view header, std::string_view names_line);

// One row (its line end removed).
Parsed<Sample> parse_csv_sample(std::string_view line);

} // namespace recording
