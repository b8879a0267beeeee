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
constexpr std::size_t CSV_COLUMNS = 3 + 2 * RECORDING_CHANNELS + 1;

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

std::string with_name(std::string column, const std::string &name)
{
    return name.empty() ? column : column + " " + name;
}

} // namespace

std::string csv_header(const HeaderNames &names)
{
    std::string header = "time (tovrik-log " + std::to_string(RECORDING_VERSION) + ")," +
                         with_name("inputs", named(names.inputs)) + "," +
                         with_name("relays", named(names.relays));
    for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
        header += "," + with_name("count" + std::to_string(channel), names.channels[channel]);
    }
    for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
        header += "," + with_name("volts" + std::to_string(channel), names.channels[channel]);
    }
    return header + ",degC\n";
}

std::string csv_row(const std::string &time, const Sample &sample)
{
    using tools_common::fixed;
    using tools_common::hex_word;
    std::string row = time + "," + hex_word(sample.inputs, 8) + "," + hex_word(sample.relays, 5);
    for (const std::uint16_t count : sample.counts) {
        row += "," + std::to_string(static_cast<std::int16_t>(count));
    }
    for (const double volts : sample.volts) {
        row += "," + fixed(volts, 3);
    }
    row += ",";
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

std::string_view csv_header_version(std::string_view line)
{
    const std::string_view rest = line.substr(CSV_HEADER_START.size());
    const std::size_t close = rest.find(')');
    return close == std::string_view::npos ? std::string_view() : rest.substr(0, close);
}

Parsed<Sample> parse_csv_sample(std::string_view line)
{
    const std::vector<std::string_view> columns = split_columns(line);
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
        const std::string_view volts = columns[3 + RECORDING_CHANNELS + ch];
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
