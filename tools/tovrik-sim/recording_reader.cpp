/*
 * Turns the text of a recording into checked values, with no state kept between calls.
 * recording_format() judges the first line and picks CSV or JSONL; parse_sample() then takes one
 * later line at a time and sends it to the reader for that format. Both readers end in the same
 * checks for times, counts and relays, so a value is held to the same limits in either format.
 * Results travel as Parsed, which holds either a value or a one-line error text without the line
 * number, for the caller to complete.
 */
#include "tools/tovrik-sim/recording_reader.h"

#include "os/message_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace simtool
{
namespace
{

// Stops just before the version number, so that the header of another version is still recognised
// and can be named in the error.
constexpr std::string_view CSV_HEADER_START = "time (tovrik-log ";
// Compared as a whole, which is why csv_sample() can find its columns by position and needs no
// lookup by name.
constexpr std::string_view CSV_HEADER_V1 =
    "time (tovrik-log 1),inputs,relays,count0,count1,count2,count3,count4,count5,count6,count7,"
    "count8,count9,count10,volts0,volts1,volts2,volts3,volts4,volts5,volts6,volts7,volts8,volts9,"
    "volts10,degC";
// Time, inputs and relays, then a count and a volts column for each channel, then degC. With the
// 11 channels of the header above that is 3 + 22 + 1 = 26.
constexpr std::size_t CSV_COLUMNS = 3 + 2 * RECORDING_CHANNELS + 1;
// The lowest RELAY_COUNT bits set, as 4 relays would give 15. The shift needs RELAY_COUNT to be
// below 32.
constexpr std::uint32_t RELAY_BITS_MAX = (1u << RELAY_COUNT) - 1;
// The two limits together admit a count written as a signed number and one written as an unsigned
// 16-bit word.
constexpr long long COUNT_MIN = -32768;
constexpr long long COUNT_MAX = 65535;
constexpr std::string_view TIME_EXAMPLE = "2026-12-22T21:30:00.123+01:00";

// The caller has to name T, since it cannot be deduced from the message.
template <typename T> Parsed<T> failed(std::string message)
{
    return {std::nullopt, std::move(message)};
}

template <typename T> Parsed<T> good(T value)
{
    return {std::move(value), {}};
}

// A piece of the file in a message: cut when long, control characters
// escaped, so that the message stays one short line.
std::string quoted(std::string_view text)
{
    // The cut is made before escaping, so it counts bytes of the file and not printed characters.
    constexpr std::size_t SHOWN = 40;
    const std::string piece(text.substr(0, SHOWN));
    // Room for four characters a byte and a terminator: 161 for a full piece of 40. The resize
    // then trims the string to the length message_escape() returns.
    std::string shown(4 * piece.size() + 1, '\0');
    shown.resize(message_escape(piece.c_str(), shown.data(), shown.size()));
    return "'" + shown + (text.size() > SHOWN ? "...'" : "'");
}

// Takes off one '\n' and then one '\r', in that order, so both "\n" and "\r\n" endings go. A last
// line without its line end passes unchanged.
std::string_view without_line_end(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Checks a number without keeping it. from_chars() takes no leading space or '+', and the
// comparison with the end refuses a tail, as in "1.5V". It does accept "inf" and "nan", which
// isfinite() then turns away.
bool is_decimal(std::string_view text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// The name is used only in messages, for example "count3". The range is tested on the wide value,
// before the cut to 16 bits could hide an excess.
Parsed<std::uint16_t> count_word(std::string_view name, std::string_view text)
{
    const auto value = whole_number(text);
    if (!value) {
        return failed<std::uint16_t>(std::string(name) + " " + quoted(text) +
                                     " is not a whole number");
    }
    if (*value < COUNT_MIN || *value > COUNT_MAX) {
        return failed<std::uint16_t>(std::string(name) + " " + quoted(text) +
                                     " is outside -32768..65535");
    }
    // Keeps the low 16 bits, so -1 and 65535 both become 0xFFFF, and -32768 becomes 0x8000.
    return good(static_cast<std::uint16_t>(*value & 0xFFFF));
}

// Takes the parsed number and, for the message, the text it came from, so that hex from CSV and
// decimal from JSONL can share the check.
Parsed<std::uint32_t> relay_bits(long long value, std::string_view text)
{
    if (value < 0 || value > RELAY_BITS_MAX) {
        return failed<std::uint32_t>("relays " + quoted(text) + " has bits beyond the " +
                                     std::to_string(RELAY_COUNT) + " relays");
    }
    return good(static_cast<std::uint32_t>(value));
}

// ---- time ----------------------------------------------------------------

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, which puts the leap day at its very end. January and
    // February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Splits the years into blocks of 400, after which the calendar repeats. Taking off 399 makes
    // the division round down for negative years: January of year 0 becomes year -1, block -1,
    // year 399 within it.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // Adds a day every 4 years and drops one every 100. The leap day of the 400th year falls at
    // the end of the block, so it needs no term here.
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // A block has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself: year 1969, block 4, day 135080 of it, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The month must be 1..12, as it indexes the table; time_ns() tests that before it calls.
unsigned days_in_month(std::int64_t year, unsigned month)
{
    static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// Exactly `width` decimal digits at text[at..].
std::optional<unsigned> digits_at(std::string_view text, std::size_t at, std::size_t width)
{
    // A field that would run past the end is simply missing, so callers need no length check of
    // their own.
    if (at + width > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        // Signs and spaces are refused too, which a general number parser might let through.
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// Gives nanoseconds since 1970-01-01 UTC. The first 19 characters have fixed places; from there a
// cursor reads an optional fraction and then the offset, which must be there.
std::optional<std::int64_t> time_ns(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS
    const auto year = digits_at(text, 0, 4);
    const auto month = digits_at(text, 5, 2);
    const auto day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2);
    const auto minute = digits_at(text, 14, 2);
    const auto second = digits_at(text, 17, 2);
    // The digit fields are tested first: once the seconds at 17 and 18 exist, the text is long
    // enough for the separators to be looked at.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // The month is checked before days_in_month() is called with it. Second 60 is let through for
    // leap seconds and comes out as the same instant as second 0 of the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t fraction_ns = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        // The worth in nanoseconds of the first digit after the point, a tenth for each digit that
        // follows. ".123" gives 100000000 + 20000000 + 3000000.
        std::int64_t scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Nine digits reach a single nanosecond; a tenth is refused, not rounded. A point with
            // no digit after it is refused below.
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
        // The sign is at the cursor, so hours start one further on and minutes four. The ':'
        // between them is looked at only after both were found, which shows that it is within the
        // text.
        const auto offset_hours = digits_at(text, at + 1, 2);
        const auto offset_minutes = digits_at(text, at + 4, 2);
        if (!offset_hours || !offset_minutes || text[at + 3] != ':' || *offset_hours > 23 ||
            *offset_minutes > 59) {
            return std::nullopt;
        }
        // Seconds the local clock is ahead of UTC, negative for '-'. They are taken off at the
        // end: 21:30 at +01:00 is 20:30 UTC.
        offset_s = static_cast<std::int64_t>(*offset_hours * 3600 + *offset_minutes * 60);
        if (text[at] == '-') {
            offset_s = -offset_s;
        }
        at += 6;
    } else {
        return std::nullopt; // a time without its offset is no instant
    }
    // Nothing may follow the offset, not even a space.
    if (at != text.size()) {
        return std::nullopt;
    }
    const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
                                 *minute * 60 + *second - offset_s;
    return seconds * 1000000000 + fraction_ns;
}

// ---- CSV -----------------------------------------------------------------

std::vector<std::string_view> split_columns(std::string_view line)
{
    // The pieces are views into the line and are good only as long as it is. Empty ones are kept:
    // "a,,b" gives three and a trailing comma gives an empty last one, which is how a row without
    // a temperature still has all its columns. Quotes have no special meaning.
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            columns.push_back(line.substr(start));
            return columns;
        }
        columns.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string column_name(const char *stem, std::size_t n)
{
    return stem + std::to_string(n);
}

// Goes through the columns from left to right and stops at the first that is wrong, so the message
// is about the leftmost fault.
Parsed<Sample> csv_sample(std::string_view line)
{
    const std::vector<std::string_view> columns = split_columns(line);
    // Checked before anything else, because the columns below are taken by fixed index.
    if (columns.size() != CSV_COLUMNS) {
        return failed<Sample>(std::to_string(columns.size()) + " columns where a row has " +
                              std::to_string(CSV_COLUMNS));
    }
    Sample sample;
    const auto time = parse_recording_time(columns[0]);
    if (!time) {
        return failed<Sample>(time.error);
    }
    sample.time_ns = *time;
    const auto inputs = prefixed_hex(columns[1], 8);
    if (!inputs) {
        return failed<Sample>("inputs " + quoted(columns[1]) +
                              " is not a hex word like 0x0000FFFF");
    }
    sample.inputs = *inputs;
    const auto relays = prefixed_hex(columns[2], 5);
    if (!relays) {
        return failed<Sample>("relays " + quoted(columns[2]) + " is not a hex word like 0x01000");
    }
    // Five hex digits can hold 20 bits whatever RELAY_COUNT is, so being a hex word is not enough.
    const auto relays_ok = relay_bits(*relays, columns[2]);
    if (!relays_ok) {
        return failed<Sample>(relays_ok.error);
    }
    sample.relays = *relays_ok;
    for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
        const auto word = count_word(column_name("count", ch), columns[3 + ch]);
        if (!word) {
            return failed<Sample>(word.error);
        }
        sample.counts[ch] = *word;
    }
    // The volts are checked so that a damaged row is noticed, but they are not stored: the sample
    // takes its channel values from the counts.
    for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
        const std::string_view volts = columns[3 + RECORDING_CHANNELS + ch];
        if (!is_decimal(volts)) {
            return failed<Sample>(column_name("volts", ch) + " " + quoted(volts) +
                                  " is not a number");
        }
    }
    const std::string_view degc = columns.back();
    // An empty column stands for no temperature, as null does in JSONL.
    if (!degc.empty() && !is_decimal(degc)) {
        return failed<Sample>("degC " + quoted(degc) + " is neither a number nor empty");
    }
    return good(sample);
}

// ---- JSONL ---------------------------------------------------------------

// One value of the flat objects a recording holds: a string, a number (its
// text), null, true, false, or an array of those scalars.
struct JsonValue {
    // Tells which of the other members means anything. For a boolean neither does: whether it was
    // true or false is not kept.
    enum class Kind { string, number, null, boolean, array } kind = Kind::null;
    std::string text;             // string: its characters; number: as written
    std::vector<JsonValue> items; // array
};

// A cursor over one line, used for one call of object(). The helpers answer false when the text
// does not fit and may leave the cursor in the middle of a value, which does no harm since
// object() gives up at the first failure. Objects within the object and arrays within arrays are
// refused, so nesting never goes deeper than one array. The text is viewed, not copied, and must
// outlive the parser.
class FlatJson
{
  public:
    explicit FlatJson(std::string_view text) : text_(text) {}

    // Parses the whole text as one object; calls `member(key, value)` for
    // each member, which returns an error text or empty.  Gives the first
    // error, or empty when the object was read whole.
    template <typename Member> std::string object(Member member)
    {
        skip_space();
        if (!take('{')) {
            return "is not a JSON object";
        }
        skip_space();
        // "{}" is read as a whole object; it is for the caller to miss members in it.
        if (!take('}')) {
            while (true) {
                // Also reached after a comma, so a name has to follow one, and {"a":1,} is refused
                // here.
                skip_space();
                std::string key;
                if (!string_value(key)) {
                    return "has no member name where one belongs";
                }
                skip_space();
                if (!take(':')) {
                    return "has no ':' after \"" + key + "\"";
                }
                JsonValue value;
                if (!scalar_or_array(value)) {
                    return "has a value of \"" + key + "\" that is not a flat JSON value";
                }
                // The member's own complaint ends the parse and is passed on unchanged.
                if (std::string problem = member(key, value); !problem.empty()) {
                    return problem;
                }
                skip_space();
                if (take('}')) {
                    break;
                }
                if (!take(',')) {
                    return "has no ',' or '}' after the value of \"" + key + "\"";
                }
            }
        }
        skip_space();
        if (at_ != text_.size()) {
            return "has more after its closing '}'";
        }
        return {};
    }

  private:
    // Moves on only when the character matches. Callers can thus try for an optional one and
    // ignore the answer.
    bool take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Does not look at what comes after the word: for "nullx" it succeeds, and the leftover x
    // fails where a ',' or a closing bracket is expected. The cursor never passes the end of the
    // text, which substr() needs.
    bool take_word(std::string_view word)
    {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    void skip_space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }

    // A string with the escapes JSON defines; \u only for ASCII, which is
    // all a recording's strings hold.
    bool string_value(std::string &out)
    {
        // Appends to out, so callers hand in an empty string.
        if (!take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            // JSON wants control characters escaped. The cast matters where char is signed:
            // without it the bytes of a UTF-8 letter would be negative and be refused as well.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                const std::string_view hex = text_.substr(at_, 4);
                const auto [ptr, ec] =
                    std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                if (hex.size() != 4 || ec != std::errc() || ptr != hex.data() + 4 || code > 0x7F) {
                    return false;
                }
                out += static_cast<char>(code);
                at_ += 4;
                break;
            }
            default:
                return false;
            }
        }
        // The text ran out before the closing quote.
        return false;
    }

    // The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number_value(std::string &out)
    {
        const std::size_t start = at_;
        take('-');
        // Nothing more to take: after a leading 0 the whole part is over. In "012" the 12 is left
        // behind and fails as something that is no comma or bracket.
        if (take('0')) {
        } else if (at_ < text_.size() && text_[at_] >= '1' && text_[at_] <= '9') {
            skip_digits();
        } else {
            return false;
        }
        // A point needs a digit after it, so "1." is refused, while a number without a point goes
        // on.
        if (take('.') && !skip_digits()) {
            return false;
        }
        if (take('e') || take('E')) {
            // At most one sign: '-' is tried only when there was no '+'.
            if (!take('+')) {
                take('-');
            }
            if (!skip_digits()) {
                return false;
            }
        }
        // The number stays as written, so that the caller can ask for a whole or a decimal one
        // without a detour through a rounded double.
        out = std::string(text_.substr(start, at_ - start));
        return true;
    }

    // True only if there was at least one digit.
    bool skip_digits()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    bool scalar(JsonValue &value)
    {
        skip_space();
        // Only looks at the quote, because string_value() takes it itself.
        if (at_ < text_.size() && text_[at_] == '"') {
            value.kind = JsonValue::Kind::string;
            return string_value(value.text);
        }
        if (take_word("null")) {
            value.kind = JsonValue::Kind::null;
            return true;
        }
        if (take_word("true") || take_word("false")) {
            value.kind = JsonValue::Kind::boolean;
            return true;
        }
        // Whatever is left has to be a number. A '{', or a '[' inside an array, ends up here too
        // and is refused for not starting like one.
        value.kind = JsonValue::Kind::number;
        return number_value(value.text);
    }

    bool scalar_or_array(JsonValue &value)
    {
        skip_space();
        if (!take('[')) {
            return scalar(value);
        }
        value.kind = JsonValue::Kind::array;
        skip_space();
        // An empty array is settled here, since the loop wants a value first. That is also why
        // "[1,]" is refused.
        if (take(']')) {
            return true;
        }
        while (true) {
            JsonValue item;
            if (!scalar(item)) {
                return false;
            }
            value.items.push_back(std::move(item));
            skip_space();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// How a value of the wrong kind appears in a message. A string keeps its double quotes, so "12"
// can be told from the number 12.
std::string json_shown(const JsonValue &value)
{
    switch (value.kind) {
    case JsonValue::Kind::string:
        return quoted("\"" + value.text + "\"");
    case JsonValue::Kind::number:
        return quoted(value.text);
    case JsonValue::Kind::null:
        return "null";
    case JsonValue::Kind::boolean:
        return "a true/false value";
    case JsonValue::Kind::array:
        return "an array";
    }
    return "a value";
}

std::optional<long long> json_whole(const JsonValue &value)
{
    // A string of digits does not count as a number.
    if (value.kind != JsonValue::Kind::number) {
        return std::nullopt;
    }
    return whole_number(value.text);
}

// Members may come in any order. The callback checks and stores each as it is read and marks it in
// seen; only after the whole object was read can it be said which are missing.
Parsed<Sample> jsonl_sample(std::string_view line)
{
    Sample sample;
    // One bit a member, so that a single word holds the set: after time and relays it is 1 + 4 =
    // 5.
    enum Seen : unsigned { TIME = 1, INPUTS = 2, RELAYS = 4, COUNTS = 8, VOLTS = 16, DEGC = 32 };
    unsigned seen = 0;
    // Marks the member and returns an empty text the first time, an error the second. Without it a
    // later duplicate would silently replace the first value.
    const auto once = [&seen](unsigned bit, const std::string &key) -> std::string {
        if (seen & bit) {
            return "the sample has \"" + key + "\" twice";
        }
        seen |= bit;
        return {};
    };
    FlatJson json(line);
    bool in_member = false; // a member's own message names what it is about
    std::string problem = json.object([&](const std::string &key,
                                          const JsonValue &value) -> std::string {
        // Cleared again only when the callback ends without an error. After a failure it therefore
        // tells a member's complaint, which is complete, from one of FlatJson's, such as "is not a
        // JSON object", which needs "the sample " in front.
        in_member = true;
        if (key == "time") {
            if (std::string twice = once(TIME, key); !twice.empty()) {
                return twice;
            }
            if (value.kind != JsonValue::Kind::string) {
                return "time " + json_shown(value) + " is not a string";
            }
            const auto time = parse_recording_time(value.text);
            if (!time) {
                return time.error;
            }
            sample.time_ns = *time;
        } else if (key == "inputs") {
            if (std::string twice = once(INPUTS, key); !twice.empty()) {
                return twice;
            }
            const auto word = json_whole(value);
            // Compared as long long, so that 4294967296 is refused here and not cut down to 0 by
            // the cast.
            if (!word || *word < 0 || *word > 0xFFFFFFFFLL) {
                return "inputs " + json_shown(value) + " is not a 32-bit word 0..4294967295";
            }
            sample.inputs = static_cast<std::uint32_t>(*word);
        } else if (key == "relays") {
            if (std::string twice = once(RELAYS, key); !twice.empty()) {
                return twice;
            }
            const auto word = json_whole(value);
            if (!word) {
                return "relays " + json_shown(value) + " is not a whole number";
            }
            const auto bits = relay_bits(*word, value.text);
            if (!bits) {
                return bits.error;
            }
            sample.relays = *bits;
        } else if (key == "counts" || key == "volts") {
            // Both members are arrays of the same length and share that check. Only counts are
            // stored; volts are checked and passed by.
            const bool counts = key == "counts";
            if (std::string twice = once(counts ? COUNTS : VOLTS, key); !twice.empty()) {
                return twice;
            }
            // With the length settled here, the loop can index items by channel.
            if (value.kind != JsonValue::Kind::array || value.items.size() != RECORDING_CHANNELS) {
                const std::string what = value.kind == JsonValue::Kind::array
                                             ? std::to_string(value.items.size()) + " entries"
                                             : json_shown(value);
                return key + " has " + what + " where a sample has an array of " +
                       std::to_string(RECORDING_CHANNELS);
            }
            for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
                const JsonValue &item = value.items[ch];
                if (!counts) {
                    if (item.kind != JsonValue::Kind::number || !is_decimal(item.text)) {
                        return column_name("volts", ch) + " " + json_shown(item) +
                               " is not a number";
                    }
                    continue;
                }
                // The kind has to be tested first: count_word() sees only the text, and would take
                // the string "5" for the number 5.
                if (item.kind != JsonValue::Kind::number) {
                    return column_name("count", ch) + " " + json_shown(item) +
                           " is not a whole number";
                }
                const auto word = count_word(column_name("count", ch), item.text);
                if (!word) {
                    return word.error;
                }
                sample.counts[ch] = *word;
            }
        } else if (key == "degC") {
            if (std::string twice = once(DEGC, key); !twice.empty()) {
                return twice;
            }
            if (value.kind != JsonValue::Kind::null &&
                (value.kind != JsonValue::Kind::number || !is_decimal(value.text))) {
                return "degC " + json_shown(value) + " is neither a number nor null";
            }
        }
        // Other members are no part of version 1 and are passed over.
        in_member = false;
        return {};
    });
    if (!problem.empty()) {
        return failed<Sample>(in_member ? problem : "the sample " + problem);
    }
    // The order decides which member is named when several are missing.
    static constexpr std::pair<unsigned, const char *> REQUIRED[] = {
        {TIME, "time"},     {INPUTS, "inputs"}, {RELAYS, "relays"},
        {COUNTS, "counts"}, {VOLTS, "volts"},   {DEGC, "degC"}};
    for (const auto &[bit, name] : REQUIRED) {
        if (!(seen & bit)) {
            return failed<Sample>(std::string("the sample has no \"") + name + "\"");
        }
    }
    return good(sample);
}

std::string other_version(std::string_view version)
{
    return "a tovrik-log version " + std::string(version) +
           " recording; this tovrik-sim plays version " + std::to_string(RECORDING_VERSION);
}

} // namespace

// Takes the whole text or nothing, and is also what both sample readers use for their time.
Parsed<std::int64_t> parse_recording_time(std::string_view text)
{
    const auto ns = time_ns(text);
    if (!ns) {
        return failed<std::int64_t>("time " + quoted(text) + " is not an ISO-8601 time like " +
                                    std::string(TIME_EXAMPLE));
    }
    return good(*ns);
}

// Tries the exact version 1 header first, then a CSV header that only starts like one, then JSON.
// The later steps mostly serve to give a more telling error than "not a recording".
Parsed<RecordingFormat> recording_format(std::string_view first_line)
{
    const std::string_view line = without_line_end(first_line);
    if (line == CSV_HEADER_V1) {
        return good(RecordingFormat::csv);
    }
    if (line.starts_with(CSV_HEADER_START)) {
        const std::string_view rest = line.substr(CSV_HEADER_START.size());
        const std::size_t close = rest.find(')');
        const std::string_view version = rest.substr(0, close);
        // "time (tovrik-log 2),..." gives the version "2" and the message about another version.
        // Without a ')' or a whole number, or with the right version but other columns, the
        // general message below applies.
        if (close != std::string_view::npos && whole_number(version) &&
            *whole_number(version) != RECORDING_VERSION) {
            return failed<RecordingFormat>(other_version(version));
        }
        return failed<RecordingFormat>(
            "not a recording: the header starts as a tovrik-log CSV header but does not name the "
            "columns of version 1");
    }
    std::string format_name;
    std::string version;
    bool json_ok = false;
    if (line.starts_with("{")) {
        FlatJson json(line);
        // The callback never refuses a member, so an error can only come from the JSON itself. A
        // format or version of the wrong kind leaves its string empty and is treated as missing.
        json_ok = json.object([&](const std::string &key, const JsonValue &value) -> std::string {
                          if (key == "format" && value.kind == JsonValue::Kind::string) {
                              format_name = value.text;
                          } else if (key == "version" && value.kind == JsonValue::Kind::number) {
                              version = value.text;
                          }
                          return {};
                      })
                      .empty();
    }
    if (json_ok && format_name == "tovrik-log") {
        // Compared as the text written in the header.
        if (version == std::to_string(RECORDING_VERSION)) {
            return good(RecordingFormat::jsonl);
        }
        if (!version.empty()) {
            return failed<RecordingFormat>(other_version(version));
        }
    }
    return failed<RecordingFormat>("not a recording: the first line is neither a tovrik-log CSV "
                                   "header nor a tovrik-log JSONL header");
}

Parsed<Sample> parse_sample(RecordingFormat format, std::string_view line)
{
    const std::string_view text = without_line_end(line);
    // A blank line is an error and not skipped, even at the end of the file.
    if (text.empty()) {
        return failed<Sample>("the line is empty where a sample belongs");
    }
    return format == RecordingFormat::csv ? csv_sample(text) : jsonl_sample(text);
}

} // namespace simtool
