/*
 * Lists the set bits among the lowest `count` of a word; 0 gives an empty text.
 */
#include "sample_format.h"

namespace tovrik_io
{

// `count` may be at most 32, the width of the value. 0x1020 with a count of 16 gives "5 12".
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

} // namespace tovrik_io
