#include "tools/tovrik-io/sample_format.h"

namespace tovrik_io
{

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

} // namespace tovrik_io
