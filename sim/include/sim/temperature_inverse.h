// The converter count on the thermistor channel that shows a temperature.
#pragma once

#include <cstdint>
#include <optional>

namespace sim
{

// Channel 10 counts from 62 to 2681 give a temperature; the shown temperature
// rises with the count over this range.
inline constexpr std::int16_t FIRST_TEMPERATURE_COUNT = 62;
inline constexpr std::int16_t LAST_TEMPERATURE_COUNT = 2681;

// Lowest and highest temperatures the conversion can answer (the lower bound
// itself is never reached).
inline constexpr double LOWEST_CELSIUS = -40.0;
inline constexpr double HIGHEST_CELSIUS = 125.0;

// The temperature the console shows for a channel 10 count (999.99 outside
// the thermistor table).
double shown_celsius(std::int16_t count);

struct NearestCount {
    std::int16_t count;
    double shows; // the temperature this count shows
};

// The whole count whose shown temperature comes nearest degc; empty unless
// degc lies above LOWEST_CELSIUS and at most HIGHEST_CELSIUS.
std::optional<NearestCount> count_for_celsius(double degc);

} // namespace sim
