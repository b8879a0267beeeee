/*
 * Holds the resistances that celsius_at_resistance interpolates between; entry 13, 100.0, belongs
 * to -40 + 13 * 5 = 25 degC.
 */
#include "thermo/thermo.h"

const float thermistor_table[THERMISTOR_ENTRIES + 1] = {
    4397.0f, 3088.0f, 2197.0f, 1581.0f, 1151.0f, 846.6f, 629.0f, 471.6f, 357.0f,
    272.5f,  209.7f,  162.7f,  127.1f,  100.0f,  79.22f, 63.17f, 50.68f, 40.9f,
    33.19f,  27.09f,  22.22f,  18.32f,  15.18f,  12.64f, 10.57f, 8.873f, 7.481f,
    6.337f,  5.383f,  4.594f,  3.934f,  3.38f,   2.915f, 2.522f,
    0.0f, // terminator
};
