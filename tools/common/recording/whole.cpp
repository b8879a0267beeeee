/*
 * Loads a complete recording into memory: the first line decides the format, and every later line
 * must parse as a sample, apart from a CSV names line. The first failure ends the read, and none
 * of the samples read so far are returned. Messages carry the escaped path and, for a bad line,
 * its number counted from 1.
 */
#include "tools/common/recording/whole.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "fields.h"
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"
#include "tools/common/recording/reader.h"
#include "tools/common/tool_text.h"

namespace recording
{
namespace
{

std::string without_line_end(std::string line)
{
    // getline has already taken the LF; removing the CR makes files with CRLF line ends read
    // alike.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

Parsed<WholeRecording> read_whole_recording(const std::string &path)
{
    const std::string name = tools_common::escaped_path(path);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return failed<WholeRecording>(name + ": cannot be read (" + std::strerror(errno) + ")");
    }
    std::string header;
    if (!std::getline(file, header)) {
        return failed<WholeRecording>(name + ": line 1: the file is empty, not a recording");
    }
    header = without_line_end(header);
    const Parsed<RecordingFormat> format = recording_format(header);
    if (!format) {
        return failed<WholeRecording>(name + ": line 1: " + format.error);
    }
    WholeRecording whole;
    whole.format = *format;
    if (*format == RecordingFormat::jsonl) {
        // The header is used without a check because recording_format gives jsonl only after
        // read_jsonl_header took this same line.
        whole.names = read_jsonl_header(header)->names;
    } else {
        whole.names = csv_names(header, "");
    }
    std::size_t number = 1;
    for (std::string line; std::getline(file, line);) {
        ++number;
        line = without_line_end(line);
        if (*format == RecordingFormat::csv && number == 2 && is_csv_names_line(line)) {
            whole.names = csv_names(header, line);
            continue;
        }
        const Parsed<Sample> sample = parse_sample(*format, line);
        if (!sample) {
            return failed<WholeRecording>(name + ": line " + std::to_string(number) + ": " +
                                          sample.error);
        }
        whole.samples.push_back(*sample);
    }
    // getline stops at the end of the file as well; bad() singles out a read error, which would
    // otherwise pass for a shorter recording.
    if (file.bad()) {
        return failed<WholeRecording>(name + ": cannot be read (" + std::strerror(errno) + ")");
    }
    if (whole.samples.empty()) {
        return failed<WholeRecording>(name + ": the recording holds no samples");
    }
    return good(std::move(whole));
}

} // namespace recording
