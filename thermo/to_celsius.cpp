#include <cfloat>

#include "thermo/thermo.h"

// Resistance in kOhm, narrowed to single precision; 0 for volts <= 0 and NaN
// (no division), which ends the search at the terminator.  A quotient that
// single precision cannot hold (volts below about 1e-36 V, or +inf turning into
// NaN) comes back as FLT_MAX, at or above entry 0: outside the table too.
float thermistor_resistance(float volts)
{
    if (!(volts > 0.0f)) {
        return 0.0f;
    }
    const double wide = volts;
    const double r = (THERM_VREF - THERM_GAIN * wide) / (THERM_SCALE * wide);
    if (!(r < FLT_MAX)) {
        return FLT_MAX;
    }
    return static_cast<float>(r);
}

double celsius_at_resistance(float kohm)
{
    int i = 0;
    float t = TEMP_FIRST;
    while (thermistor_table[i] > kohm && thermistor_table[i] != 0.0f) {
        ++i;
        t += TEMP_STEP;
    }
    if (i == 0 || thermistor_table[i] == 0.0f) {
        return TEMP_INVALID;
    }
    const double upper = thermistor_table[i - 1];
    const double lower = thermistor_table[i];
    return (static_cast<double>(TEMP_STEP) / (upper - lower)) *
               (lower - static_cast<double>(kohm)) +
           t;
}

double to_celsius(float volts)
{
    return celsius_at_resistance(thermistor_resistance(volts));
}
