// tovrik_volts and tovrik_celsius: a converter count scaled exactly as the
// console shows it, so that no user of the library redoes the scaling.
#include <cstdint>

#include <tovrik.h>

#include "board/board_facts.h"
#include "thermo/thermo.h"

extern "C" double tovrik_volts(uint16_t count)
{
    return count_to_volts(count);
}

extern "C" double tovrik_celsius(uint16_t count)
{
    return to_celsius(static_cast<float>(tovrik_volts(count)));
}
