#include "sim/temperature_inverse.h"

#include <cmath>

#include "board/board_facts.h"
#include "thermo/thermo.h"

namespace sim
{

double shown_celsius(std::int16_t count)
{
    // As the status block does it: volts in double, handed over as float.
    return to_celsius(static_cast<float>(count / static_cast<double>(COUNTS_PER_VOLT)));
}

std::optional<NearestCount> count_for_celsius(double degc)
{
    if (!(degc > LOWEST_CELSIUS && degc <= HIGHEST_CELSIUS)) {
        return std::nullopt;
    }
    // First count whose temperature is at least degc; the one below it is the
    // only other candidate.
    int low = FIRST_TEMPERATURE_COUNT;
    int high = LAST_TEMPERATURE_COUNT;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (shown_celsius(static_cast<std::int16_t>(mid)) < degc) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    NearestCount best{static_cast<std::int16_t>(low),
                      shown_celsius(static_cast<std::int16_t>(low))};
    if (low > FIRST_TEMPERATURE_COUNT) {
        const auto below = static_cast<std::int16_t>(low - 1);
        const double shows = shown_celsius(below);
        if (std::fabs(shows - degc) <= std::fabs(best.shows - degc)) {
            best = {below, shows};
        }
    }
    return best;
}

} // namespace sim
