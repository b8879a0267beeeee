// Thermistor conversion: the voltage of analog channel 10 to degrees Celsius.
// A pure function of its argument; no state, no I/O, no allocation.
#pragma once

inline constexpr double THERM_VREF = 4.096;    // constant term of the numerator
inline constexpr double THERM_GAIN = 1.2206;   // factor of the voltage in the numerator
inline constexpr double THERM_SCALE = 0.01212; // factor of the voltage in the denominator
inline constexpr float TEMP_FIRST = -40.0f;    // temperature of table entry 0
inline constexpr float TEMP_STEP = 5.0f;       // degrees from one entry to the next
inline constexpr float TEMP_INVALID = 999.99f; // answer outside the table

inline constexpr int THERMISTOR_ENTRIES = 34; // resistances, before the 0.0 terminator

// Thermistor resistance in kOhm at -40, -35, ... +125 degC, strictly
// decreasing, followed by a terminating 0.0.
extern const float thermistor_table[THERMISTOR_ENTRIES + 1];

// The two stages of to_celsius, exposed so that a resistance exactly equal to
// a table entry can be tried directly (most entries have no voltage whose
// resistance narrows to them).
//
// Thermistor resistance in kOhm for `volts`, narrowed to single precision:
// 0 for zero, negative and NaN voltages; FLT_MAX where the quotient would not
// fit in single precision.
float thermistor_resistance(float volts);
// Temperature for a resistance in kOhm: interpolated between the two table
// entries around it, or TEMP_INVALID at or above entry 0 and below entry 33.
double celsius_at_resistance(float kohm);

// Temperature for `volts`, from just above -40.0 up to +125.0, or TEMP_INVALID
// when the resistance falls outside the table (also zero, negative, NaN and
// infinite voltages).  Returned in double precision, not narrowed.
double to_celsius(float volts);
