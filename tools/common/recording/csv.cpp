/*
 * Writes and reads recordings as CSV: a fixed header line, a line of names, then one row per
 * sample. csv_header and csv_row build the text; is_csv_header, csv_names and parse_csv_sample
 * read it back. Writer and reader share one column order: time, inputs, relays, the counts, the
 * volts, degC. Names can also stand in the header's own columns, after a space, so the header
 * check and the name reader both accept that form.
 */
#include "tools/common/recording/csv.h"

#include <vector>

#include "fields.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/time.h"

namespace recording
{
namespace
{

constexpr std::string_view CSV_HEADER_START = "time (tovrik-log ";
constexpr std::string_view CSV_HEADER_V1 =
    "time (tovrik-log 1),inputs,relays,count0,count1,count2,count3,count4,count5,count6,count7,"
    "count8,count9,count10,volts0,volts1,volts2,volts3,volts4,volts5,volts6,volts7,volts8,volts9,"
    "volts10,degC";
// Time, inputs and relays, a count and a volts column per channel, then degC: 26 for the 11
// channels that the header spells out.
constexpr std::size_t CSV_COLUMNS = 3 + 2 * RECORDING_CHANNELS + 1;
constexpr std::string_view CSV_NAMES_START = "names,";

// A line with n commas gives n + 1 columns, empty ones included; an empty line gives one empty
// column. The pieces point into `line`, which must outlive them.
std::vector<std::string_view> split_columns(std::string_view line)
{
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            columns.push_back(line.substr(start));
            return columns;
        }
        columns.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// "5=uut_power 12=fan": the named lines among `names`.
template <typename Names> std::string named(const Names &names)
{
    std::string text;
    for (std::size_t line = 0; line < names.size(); ++line) {
        if (!names[line].empty()) {
            text += (text.empty() ? "" : " ") + std::to_string(line) + "=" + names[line];
        }
    }
    return text;
}

} // namespace

std::string csv_header(const HeaderNames &names)
{
    // The header never changes; the bench's names ride on the line after
    // it, one cell a column ("names" under the time), empty where none.
    std::string line = "names," + named(names.inputs) + "," + named(names.relays);
    for (int pass = 0; pass < 2; ++pass) { // under the counts, then the volts
        for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
            line += "," + names.channels[channel];
        }
    }
    // The last comma adds the empty cell under degC, which brings the line to CSV_COLUMNS cells;
    // csv_names ignores a names line of any other length.
    return std::string(CSV_HEADER_V1) + "\n" + line + ",\n";
}

bool is_csv_names_line(std::string_view line)
{
    return line.starts_with(CSV_NAMES_START);
}

HeaderNames csv_names(std::string_view header, std::string_view names_line)
{
    HeaderNames names;
    // "5=uut_power 12=fan" into the lines' slots.
    const auto numbered = [](std::string_view cell, auto &slots) {
        while (!cell.empty()) {
            const std::size_t space = cell.find(' ');
            const std::string_view piece = cell.substr(0, space);
            const std::size_t equals = piece.find('=');
            const auto line = tools_common::whole_number(piece.substr(0, equals));
            if (equals != std::string_view::npos && line && *line >= 0 &&
                static_cast<std::size_t>(*line) < slots.size()) {
                slots[static_cast<std::size_t>(*line)] = std::string(piece.substr(equals + 1));
            }
            cell = space == std::string_view::npos ? std::string_view() : cell.substr(space + 1);
        }
    };
    if (is_csv_names_line(names_line)) {
        const std::vector<std::string_view> cells = split_columns(names_line);
        if (cells.size() == CSV_COLUMNS) {
            numbered(cells[1], names.inputs);
            numbered(cells[2], names.relays);
            // Channel names are written under both the counts and the volts; the first set is
            // enough.
            for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
                names.channels[channel] = std::string(cells[3 + channel]);
            }
        }
        return names;
    }
    // A recording of an earlier build: each name after its column's own.
    const std::vector<std::string_view> columns = split_columns(header);
    const auto after_space = [](std::string_view column) {
        const std::size_t space = column.find(' ');
        return space == std::string_view::npos ? std::string_view() : column.substr(space + 1);
    };
    // "inputs 5=uut_power" yields "5=uut_power", and a column with no space yields no name. The
    // time column is skipped, since the space in it belongs to the version mark.
    if (columns.size() == CSV_COLUMNS) {
        numbered(after_space(columns[1]), names.inputs);
        numbered(after_space(columns[2]), names.relays);
        for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
            names.channels[channel] = std::string(after_space(columns[3 + channel]));
        }
    }
    return names;
}

std::string csv_row(const std::string &time, const Sample &sample)
{
    using tools_common::fixed;
    using tools_common::hex_word;
    std::string row = time + "," + hex_word(sample.inputs, 8) + "," + hex_word(sample.relays, 5);
    for (const std::uint16_t count : sample.counts) {
        // The 16-bit word is written as a signed number: 0xFFFF becomes -1, which count_word turns
        // back into 0xFFFF.
        row += "," + std::to_string(static_cast<std::int16_t>(count));
    }
    for (const double volts : sample.volts) {
        row += "," + fixed(volts, 3);
    }
    row += ",";
    // A temperature that is not valid leaves the cell empty, and parse_csv_sample reads an empty
    // cell back as TOVRIK_TEMP_INVALID.
    if (celsius_valid(sample.celsius)) {
        row += fixed(sample.celsius, 2);
    }
    return row + "\n";
}

bool is_csv_header(std::string_view line)
{
    // Each column after the time up to its first space: its own name.
    const std::vector<std::string_view> columns = split_columns(line);
    std::string bare;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The time column is compared whole, because its version mark comes after a space; "inputs
        // 5=uut_power" is cut to "inputs".
        const std::string_view column =
            i == 0 ? columns[i] : columns[i].substr(0, columns[i].find(' '));
        bare += (i == 0 ? "" : ",") + std::string(column);
    }
    return bare == CSV_HEADER_V1;
}

bool starts_as_csv_header(std::string_view line)
{
    return line.starts_with(CSV_HEADER_START);
}

// The line must have passed starts_as_csv_header, as the start is cut off unchecked. "time
// (tovrik-log 1),inputs" gives "1"; without a ')' the answer is empty.
std::string_view csv_header_version(std::string_view line)
{
    const std::string_view rest = line.substr(CSV_HEADER_START.size());
    const std::size_t close = rest.find(')');
    return close == std::string_view::npos ? std::string_view() : rest.substr(0, close);
}

Parsed<Sample> parse_csv_sample(std::string_view line)
{
    const std::vector<std::string_view> columns = split_columns(line);
    // Comes first, because the fixed indexes below rely on the full number of columns.
    if (columns.size() != CSV_COLUMNS) {
        return failed<Sample>(std::to_string(columns.size()) + " columns where a row has " +
                              std::to_string(CSV_COLUMNS));
    }
    Sample sample;
    const auto time = parse_recording_time(columns[0]);
    if (!time) {
        return failed<Sample>(time.error);
    }
    sample.time_ns = *time;
    const auto inputs = tools_common::prefixed_hex(columns[1], 8);
    if (!inputs) {
        return failed<Sample>("inputs " + quoted(columns[1]) +
                              " is not a hex word like 0x0000FFFF");
    }
    sample.inputs = *inputs;
    const auto relays = tools_common::prefixed_hex(columns[2], 5);
    if (!relays) {
        return failed<Sample>("relays " + quoted(columns[2]) + " is not a hex word like 0x01000");
    }
    // Five hex digits hold 20 bits, so bits past RELAY_COUNT are checked for separately.
    const auto relays_ok = relay_bits(*relays, columns[2]);
    if (!relays_ok) {
        return failed<Sample>(relays_ok.error);
    }
    sample.relays = *relays_ok;
    for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
        const auto word = count_word(column_name("count", ch), columns[3 + ch]);
        if (!word) {
            return failed<Sample>(word.error);
        }
        sample.counts[ch] = *word;
    }
    for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
        // The volts follow the counts: with 11 channels volts0 is column 14.
        const std::string_view volts = columns[3 + RECORDING_CHANNELS + ch];
        // decimal_value reports no failure, so the check must come before it.
        if (!is_decimal(volts)) {
            return failed<Sample>(column_name("volts", ch) + " " + quoted(volts) +
                                  " is not a number");
        }
        sample.volts[ch] = decimal_value(volts);
    }
    const std::string_view degc = columns.back();
    if (!degc.empty() && !is_decimal(degc)) {
        return failed<Sample>("degC " + quoted(degc) + " is neither a number nor empty");
    }
    sample.celsius = degc.empty() ? TOVRIK_TEMP_INVALID : decimal_value(degc);
    return good(sample);
}

} // namespace recording
