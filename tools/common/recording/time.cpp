/*
 * Converts between clock times and the text that a recording keeps. Writing splits a time point
 * into whole seconds and a fraction, and localtime_r supplies the local fields and the offset.
 * Reading goes through time_ns, which keeps two failures apart: no value for text of the wrong
 * form, and a value with fits false for a well-formed time outside the 64-bit nanosecond count.
 * parse_recording_time turns each into its own message.
 */
#include "tools/common/recording/time.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "fields.h"

namespace recording
{
namespace
{

constexpr std::string_view TIME_EXAMPLE = "2026-12-22T21:30:00.123+01:00";

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from 1 March, so that a leap day falls at the end of its year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
    // gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 1970-01-01 is counted in year 1969: era 4 and day 135080 of that era, and 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The month must be 1..12, as it indexes the table; time_ns tests the month before it asks for the
// days.
unsigned days_in_month(std::int64_t year, unsigned month)
{
    static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// Exactly `width` decimal digits at text[at..].
std::optional<unsigned> digits_at(std::string_view text, std::size_t at, std::size_t width)
{
    if (at + width > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// A time of the right form, and whether its instant fits the nanosecond
// count that a recording's times are kept in.
struct ReadTime {
    bool fits = false;
    std::int64_t ns = 0;
};

std::optional<ReadTime> time_ns(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS
    const auto year = digits_at(text, 0, 4);
    const auto month = digits_at(text, 5, 2);
    const auto day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2);
    const auto minute = digits_at(text, 14, 2);
    const auto second = digits_at(text, 17, 2);
    // Once all six fields are read the text has at least 19 characters, so the separators can be
    // indexed; testing them first could reach past the end.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // Second 60 is taken for a leap second and counts as the first second of the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t fraction_ns = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        // The first digit is worth 100 ms and each later one a tenth of the one before: .123 gives
        // 123000000. A tenth digit is refused, not rounded off.
        std::int64_t scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (++digits > 9) {
                return std::nullopt;
            }
            fraction_ns += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (digits == 0) {
            return std::nullopt;
        }
    }
    std::int64_t offset_s = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const auto offset_hours = digits_at(text, at + 1, 2);
        const auto offset_minutes = digits_at(text, at + 4, 2);
        if (!offset_hours || !offset_minutes || text[at + 3] != ':' || *offset_hours > 23 ||
            *offset_minutes > 59) {
            return std::nullopt;
        }
        // The offset is how far local time is ahead of UTC, so it is subtracted below: 21:30 at
        // +01:00 is 20:30 UTC.
        offset_s = static_cast<std::int64_t>(*offset_hours * 3600 + *offset_minutes * 60);
        if (text[at] == '-') {
            offset_s = -offset_s;
        }
        at += 6;
    } else {
        return std::nullopt; // a time without its offset is no instant
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    // Four-digit years keep the seconds far inside 64 bits; the nanoseconds
    // may not be: 1677 and 2262 are where they end.
    const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
                                 *minute * 60 + *second - offset_s;
    // Near 1677 the whole seconds alone are past the range that the fraction
    // brings the instant back into: a negative second is taken one up, and
    // the rest of it below.
    const bool borrow = seconds < 0 && fraction_ns > 0;
    ReadTime read;
    // For example, -9223372037 s with a fraction of 145224192 ns becomes -9223372036 s less
    // 854775808 ns, exactly the lowest 64-bit value; without the borrow the multiplication would
    // overflow.
    read.fits =
        !__builtin_mul_overflow(seconds + (borrow ? 1 : 0), std::int64_t{1000000000}, &read.ns) &&
        !__builtin_add_overflow(read.ns, borrow ? fraction_ns - 1000000000 : fraction_ns, &read.ns);
    if (!read.fits) {
        read.ns = 0;
    }
    return read;
}

} // namespace

std::string local_timestamp(std::chrono::system_clock::time_point when, int fraction_digits)
{
    using namespace std::chrono;
    // A digit count outside 1..9 falls back to milliseconds.
    if (fraction_digits < 1 || fraction_digits > 9) {
        fraction_digits = 3;
    }
    long long unit_ns = 1;
    for (int digit = fraction_digits; digit < 9; ++digit) {
        unit_ns *= 10;
    }
    const auto since = when.time_since_epoch();
    auto seconds_part = duration_cast<seconds>(since);
    auto fraction = duration_cast<nanoseconds>(since - seconds_part).count();
    if (fraction < 0) { // before 1970: the second below, then forward
        // A quarter second before 1970 splits into 0 s and -250000000 ns, and becomes second -1
        // with 750000000 ns.
        fraction += 1000000000;
        seconds_part -= seconds(1);
    }
    // Cuts off instead of rounding, so the fraction cannot reach a full second: with 3 digits,
    // 999999999 gives 999.
    fraction /= unit_ns;
    const std::time_t seconds_since = static_cast<std::time_t>(seconds_part.count());
    std::tm local{};
    localtime_r(&seconds_since, &local);
    const long offset_minutes = local.tm_gmtoff / 60;
    // The sign is printed apart from the size, so an offset of -30 minutes comes out as -00:30 and
    // keeps its minus.
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[96]; // room for any year and offset the formats allow
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%0*lld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, fraction_digits, static_cast<long long>(fraction),
                  offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

Parsed<std::int64_t> parse_recording_time(std::string_view text)
{
    const auto read = time_ns(text);
    if (!read) {
        return failed<std::int64_t>("time " + quoted(text) + " is not an ISO-8601 time like " +
                                    std::string(TIME_EXAMPLE));
    }
    if (!read->fits) {
        return failed<std::int64_t>("time " + quoted(text) + " is outside " +
                                    std::string(EARLIEST_TIME) + " .. " + std::string(LATEST_TIME) +
                                    ", the times a recording holds");
    }
    return good(read->ns);
}

} // namespace recording
