#include "tools/common/json_value.h"

#include <cmath>
#include <cstdio>

namespace tools_common
{

Json json_rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // The shortest text that reads back as the rounded double is what
    // nlohmann writes: 2.501, 0.0, 25.0.
    return std::round(value * scale) / scale;
}

Json json_bit_list(std::uint32_t bits, int count)
{
    Json list = Json::array();
    for (int n = 0; n < count; ++n) {
        list.push_back((bits >> n) & 1u);
    }
    return list;
}

Json json_set_bits(std::uint32_t bits, int count)
{
    Json list = Json::array();
    for (int n = 0; n < count; ++n) {
        if ((bits >> n) & 1u) {
            list.push_back(n);
        }
    }
    return list;
}

std::string json_line(const Json &value)
{
    // nlohmann escapes C0 and puts U+FFFD for a byte that is not UTF-8; DEL
    // and C1 (U+0080..U+009F), which a terminal also acts on, are escaped
    // here, as every message of ours escapes them.  Outside strings the text
    // holds neither.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0u;
        unsigned code = 0;
        if (byte == 0x7F) {
            code = 0x7F;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            code = next;
            ++at;
        } else {
            out += text[at];
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        out += escaped;
    }
    return out + "\n";
}

} // namespace tools_common
