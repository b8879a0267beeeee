/*
 * Turns one board reading into the text of an MQTT state message. channel_payload() builds the
 * JSON for a channel and asks limit_word() for the verdict on the same count, while bit_payload()
 * picks one line out of a word of bits. Nothing is kept between calls.
 */
#include "state_payloads.h"

#include <tovrik.h>

#include "board/board_facts.h"
#include "tools/common/bench/limit_check.h"
#include "tools/common/json_value.h"

namespace tovrik_mqtt
{

std::string bit_payload(std::uint32_t bits, unsigned line)
{
    return ((bits >> line) & 1u) != 0 ? ON : OFF;
}

std::string limit_word(const bench::BenchFile &lines, unsigned channel, std::uint16_t count)
{
    const bench::Limits &limits = lines.limits[channel];
    if (!limits.any()) {
        return "";
    }
    switch (bench::judge(limits, count).verdict) {
    case bench::Verdict::within:
        return "within";
    case bench::Verdict::below:
        return "below";
    case bench::Verdict::above:
        return "above";
    case bench::Verdict::no_reading:
        return "no_reading";
    }
    return "";
}

std::string channel_payload(const bench::BenchFile &lines, unsigned channel, std::uint16_t count)
{
    // The raw word is sent as a signed count: 0xFFFF goes out as -1.
    tools_common::Json payload = {{"count", static_cast<std::int16_t>(count)},
                                  {"volts", tools_common::json_rounded(tovrik_volts(count), 3)}};
    if (channel == THERMISTOR_CHANNEL) {
        const double celsius = tovrik_celsius(count);
        // An invalid temperature is sent as null, so the sentinel number never passes for a
        // reading.
        payload["degc"] = celsius == TOVRIK_TEMP_INVALID ? tools_common::Json(nullptr)
                                                         : tools_common::json_rounded(celsius, 2);
    }
    if (const std::string limit = limit_word(lines, channel, count); !limit.empty()) {
        payload["limit"] = limit;
    }
    return payload.dump();
}

} // namespace tovrik_mqtt
