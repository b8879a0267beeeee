#include "tools/common/json_value.h"

#include <cmath>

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
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tools_common
