/*
 * Tells a recording's format from its first line, then turns each later line into a sample with
 * the parser of that format. recording_format has to come first, as parse_sample detects nothing
 * and goes by the format it is handed. Failures come back as text without a file name or line
 * number, which the caller can put in front.
 */
#include "tools/common/recording/reader.h"

#include <string>

#include "fields.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"

namespace recording
{
namespace
{

std::string_view without_line_end(std::string_view line)
{
    // Takes off one LF, then one CR, so "a\r\n" gives "a". The result still points into the
    // caller's text.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string other_version(std::string_view version, std::string_view reader)
{
    return "a tovrik-log version " + std::string(version) + " recording; " + std::string(reader) +
           " version " + std::to_string(RECORDING_VERSION);
}

} // namespace

Parsed<RecordingFormat> recording_format(std::string_view first_line, std::string_view reader)
{
    const std::string_view line = without_line_end(first_line);
    if (is_csv_header(line)) {
        return good(RecordingFormat::csv);
    }
    if (starts_as_csv_header(line)) {
        const std::string_view version = csv_header_version(line);
        // A version that reads as a number other than ours gets its own message; the right number
        // with the wrong columns, or no number at all, falls through to the next one.
        const auto number = tools_common::whole_number(version);
        if (number && *number != RECORDING_VERSION) {
            return failed<RecordingFormat>(other_version(version, reader));
        }
        return failed<RecordingFormat>(
            "not a recording: the header starts as a tovrik-log CSV header but does not name the "
            "columns of version 1");
    }
    if (line.starts_with("{")) {
        const auto header = read_jsonl_header(line);
        if (header && header->format == "tovrik-log") {
            if (header->version == std::to_string(RECORDING_VERSION)) {
                return good(RecordingFormat::jsonl);
            }
            // A header with an empty version drops to the general refusal below.
            if (!header->version.empty()) {
                return failed<RecordingFormat>(other_version(header->version, reader));
            }
        }
    }
    return failed<RecordingFormat>("not a recording: the first line is neither a tovrik-log CSV "
                                   "header nor a tovrik-log JSONL header");
}

Parsed<Sample> parse_sample(RecordingFormat format, std::string_view line)
{
    const std::string_view text = without_line_end(line);
    if (text.empty()) {
        return failed<Sample>("the line is empty where a sample belongs");
    }
    return format == RecordingFormat::csv ? parse_csv_sample(text) : parse_jsonl_sample(text);
}

} // namespace recording
