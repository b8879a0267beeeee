#include "posix/text_format.h"

#include <cmath>
#include <cstdint>

namespace
{

// Widest field taken here; wider ones go to vsnprintf.
constexpr int WIDTH_LIMIT = 99;
constexpr int PRECISION_LIMIT = 3;
constexpr std::uint64_t POWERS_OF_TEN[PRECISION_LIMIT + 1] = {1, 10, 100, 1000};

struct Output {
    char *data;
    std::size_t size;
    std::size_t used;
    bool overflowed;
};

void put(Output *out, char c)
{
    // The last byte is kept for the NUL.
    if (out->used + 1 >= out->size) {
        out->overflowed = true;
        return;
    }
    out->data[out->used++] = c;
}

void put_padded(Output *out, const char *text, int length, int width)
{
    for (int pad = width - length; pad > 0; --pad) {
        put(out, ' ');
    }
    for (int i = 0; i < length; ++i) {
        put(out, text[i]);
    }
}

// Writes the decimal digits of value ending just before end; returns where
// they begin.
char *digits_before(char *end, std::uint64_t value, int at_least)
{
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        --at_least;
    } while (value != 0 || at_least > 0);
    return end;
}

void put_int(Output *out, int value, int width)
{
    char text[24];
    char *end = text + sizeof text;
    const std::uint64_t magnitude =
        value < 0 ? 0u - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                  : static_cast<std::uint64_t>(value);
    char *start = digits_before(end, magnitude, 1);
    if (value < 0) {
        *--start = '-';
    }
    put_padded(out, start, static_cast<int>(end - start), width);
}

// value × 10^precision rounded to a whole number, ties to even, from the
// exact binary value.  False when the value is too large for 64 bits here.
bool scaled_rounded(double magnitude, int precision, std::uint64_t *result)
{
    if (magnitude == 0.0) {
        *result = 0;
        return true;
    }
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // in [0.5, 1)
    // magnitude = mantissa × 2^-shift exactly: a double has 53 bits.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;
    if (shift <= 0) {
        return false;
    }
    // mantissa < 2^53 and 10^precision < 2^10, so this stays below 2^63.
    const std::uint64_t scaled = mantissa * POWERS_OF_TEN[precision];
    if (shift >= 64) {
        *result = 0; // below 2^63 / 2^64, less than a half
        return true;
    }
    std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1u) != 0)) {
        ++whole;
    }
    *result = whole;
    return true;
}

bool put_fixed(Output *out, double value, int precision, int width)
{
    if (!std::isfinite(value)) {
        return false;
    }
    std::uint64_t scaled = 0;
    if (!scaled_rounded(std::fabs(value), precision, &scaled)) {
        return false;
    }
    const std::uint64_t unit = POWERS_OF_TEN[precision];
    char text[32];
    char *end = text + sizeof text;
    char *start = end;
    if (precision > 0) {
        start = digits_before(end, scaled % unit, precision);
        *--start = '.';
    }
    start = digits_before(start, scaled / unit, 1);
    // The C library shows the sign of a negative zero as well.
    if (std::signbit(value)) {
        *--start = '-';
    }
    put_padded(out, start, static_cast<int>(end - start), width);
    return true;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of digits at *at into *number; false when it exceeds limit.
bool read_number(const char **at, int limit, int *number)
{
    int value = 0;
    while (is_digit(**at)) {
        value = value * 10 + (**at - '0');
        if (value > limit) {
            return false;
        }
        ++*at;
    }
    *number = value;
    return true;
}

} // namespace

int format_text(char *out, std::size_t size, const char *format, va_list arguments)
{
    if (size == 0) {
        return -1;
    }
    Output text{out, size, 0, false};
    const char *at = format;
    while (*at != '\0' && !text.overflowed) {
        if (*at != '%') {
            put(&text, *at++);
            continue;
        }
        ++at;
        if (*at == '%') {
            put(&text, '%');
            ++at;
            continue;
        }
        // A leading '0' is a flag, not a width.
        int width = 0;
        if (*at != '0' && !read_number(&at, WIDTH_LIMIT, &width)) {
            return -1;
        }
        int precision = -1;
        if (*at == '.') {
            ++at;
            if (!read_number(&at, PRECISION_LIMIT, &precision)) {
                return -1;
            }
        }
        const char conversion = *at++;
        if (conversion == 'c' && precision < 0) {
            const char c = static_cast<char>(static_cast<unsigned char>(va_arg(arguments, int)));
            put_padded(&text, &c, 1, width);
        } else if (conversion == 'd' && precision < 0) {
            put_int(&text, va_arg(arguments, int), width);
        } else if (conversion == 'f' && precision >= 0) {
            if (!put_fixed(&text, va_arg(arguments, double), precision, width)) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    if (text.overflowed) {
        return -1;
    }
    out[text.used] = '\0';
    return static_cast<int>(text.used);
}
