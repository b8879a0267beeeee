#include "tools/tovrik-io/sample_format.h"

#include <cstdio>
#include <ctime>

#include "board/board_facts.h"

namespace tovrik_io
{

std::string local_timestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto since = when.time_since_epoch();
    auto seconds_part = duration_cast<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - seconds_part).count();
    if (millis < 0) { // before 1970: the second below, then forward
        millis += 1000;
        seconds_part -= seconds(1);
    }
    const std::time_t seconds_since = static_cast<std::time_t>(seconds_part.count());
    std::tm local{};
    localtime_r(&seconds_since, &local);
    const long offset_minutes = local.tm_gmtoff / 60;
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis),
                  offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string json_decimal(double value, int decimals)
{
    std::string text = fixed(value, decimals);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return text + ".0";
    }
    std::size_t end = text.size();
    while (end > point + 2 && text[end - 1] == '0') {
        --end;
    }
    return text.substr(0, end);
}

std::string hex_word(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string set_bits(std::uint32_t value, int count)
{
    std::string list;
    for (int bit = 0; bit < count; ++bit) {
        if (((value >> bit) & 1u) != 0) {
            list += (list.empty() ? "" : " ") + std::to_string(bit);
        }
    }
    return list;
}

std::string set_bits_json(std::uint32_t value, int count)
{
    std::string list = set_bits(value, count);
    for (char &c : list) {
        if (c == ' ') {
            c = ',';
        }
    }
    return "[" + list + "]";
}

std::string csv_header()
{
    std::string header =
        "time (tovrik-log " + std::to_string(LOG_FORMAT_VERSION) + "),inputs,relays";
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        header += ",count" + std::to_string(channel);
    }
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        header += ",volts" + std::to_string(channel);
    }
    return header + ",degC\n";
}

std::string csv_row(const std::string &time, const BoardSample &sample)
{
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

std::string jsonl_header()
{
    return "{\"format\":\"tovrik-log\",\"version\":" + std::to_string(LOG_FORMAT_VERSION) + "}\n";
}

std::string json_sample(const std::string &time, const BoardSample &sample)
{
    std::string counts;
    std::string volts;
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        const char *comma = channel == 0 ? "" : ",";
        counts += comma + std::to_string(static_cast<std::int16_t>(sample.counts[channel]));
        volts += comma + json_decimal(sample.volts[channel], 3);
    }
    const std::string celsius =
        celsius_valid(sample.celsius) ? json_decimal(sample.celsius, 2) : "null";
    return "{\"time\":" + json_string(time) + ",\"inputs\":" + std::to_string(sample.inputs) +
           ",\"relays\":" + std::to_string(sample.relays) + ",\"counts\":[" + counts +
           "],\"volts\":[" + volts + "],\"degC\":" + celsius + "}";
}

} // namespace tovrik_io
