/*
 * Checks that a recording in CSV or JSON lines is recognised, read and written as the same
 * samples, and that bad input is refused with a message naming the fault. A recording's first line
 * goes to recording_format, and the format it gives is passed to parse_sample with a sample's
 * line; both return a Parsed, which holds a value or an error. The good rows and expected_sample
 * describe one sample, so the bad cases are made by editing those rows and a change to one must be
 * carried to the others. Later tests run the header and row writers into the reader, so both sides
 * have to agree on layout, names and times.
 */
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"
#include "tools/common/recording/reader.h"
#include "tools/common/recording/time.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace recording;

// 26 columns: the time, two words, 11 counts, 11 voltages and degC. There is no line end here, so
// a test can add "\r\n" or a further column itself.
constexpr const char *CSV_HEADER =
    "time (tovrik-log 1),inputs,relays,count0,count1,count2,count3,count4,count5,count6,count7,"
    "count8,count9,count10,volts0,volts1,volts2,volts3,volts4,volts5,volts6,volts7,volts8,volts9,"
    "volts10,degC";
constexpr const char *JSONL_HEADER = R"({"format":"tovrik-log","version":1})";

// One sample as each format writes it: inputs 0x0000FFFF, relay 12 on,
// channel 0 at 2048, channel 3 at -1, channel 9 at 65535 (taken as -1's
// word too), channel 10 at 1379 (25.00 degC).
constexpr const char *CSV_ROW =
    "2026-12-22T21:30:00.123+01:00,0x0000FFFF,0x01000,2048,0,0,-1,0,0,0,0,0,65535,1379,"
    "2.501,0.000,0.000,-0.001,0.000,0.000,0.000,0.000,0.000,80.019,1.684,25.00";
// The same sample as CSV_ROW: 65535 is 0x0000FFFF, and 4096 is 0x01000, which is bit 12 alone.
// JSON has no hex numbers, so the words stand in decimal here.
constexpr const char *JSONL_ROW =
    R"({"time":"2026-12-22T21:30:00.123+01:00","inputs":65535,"relays":4096,)"
    R"("counts":[2048,0,0,-1,0,0,0,0,0,65535,1379],)"
    R"("volts":[2.501,0.0,0.0,-0.001,0.0,0.0,0.0,0.0,0.0,80.019,1.684],"degC":25.0})";

std::int64_t instant(const char *text)
{
    // A failed parse is reported by the EXPECT and the test goes on with -1. That value is also a
    // real instant, one nanosecond before 1970, so the recorded failure is what tells the two
    // apart.
    const Parsed<std::int64_t> time = parse_recording_time(text);
    EXPECT_TRUE(time) << text << ": " << time.error;
    return time ? *time : -1;
}

Sample expected_sample()
{
    Sample sample;
    // Written in UTC while the rows say 21:30 at +01:00, so a reader that dropped the offset would
    // be an hour out and fail the comparison.
    sample.time_ns = instant("2026-12-22T20:30:00.123Z");
    sample.inputs = 0x0000FFFF;
    sample.relays = 1u << 12;
    // Counts are held as 16-bit words, so channel 3's -1 and channel 9's 65535 both end up as
    // 0xFFFF; the sign survives only in the voltages.
    sample.counts = {2048, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0xFFFF, 1379};
    sample.volts = {2.501, 0, 0, -0.001, 0, 0, 0, 0, 0, 80.019, 1.684};
    sample.celsius = 25.0;
    return sample;
}

TEST(RecordingReader, FormatIsKnownFromTheFirstLine)
{
    struct Case {
        std::string line;
        bool ok;
        RecordingFormat format; // when ok
        const char *error_part; // when not
    };
    // The version is judged before the columns: the version 2 header names just three columns and
    // is still refused for its version. A version has to be written as a plain 1, so 1.0 is
    // refused and quoted as written. In JSON the order of members and the spaces do not matter,
    // but text after the closing brace does.
    const Case cases[] = {
        {CSV_HEADER, true, RecordingFormat::csv, ""},
        {std::string(CSV_HEADER) + "\r\n", true, RecordingFormat::csv, ""},
        {JSONL_HEADER, true, RecordingFormat::jsonl, ""},
        {R"({ "version" : 1, "format" : "tovrik-log" })"
         "\n",
         true, RecordingFormat::jsonl, ""},
        {"time (tovrik-log 2),inputs,relays",
         false,
         {},
         "a tovrik-log version 2 recording; this tovrik-sim plays version 1"},
        {R"({"format":"tovrik-log","version":3})", false, {}, "version 3 recording"},
        {std::string(CSV_HEADER) + ",extra", false, {}, "does not name the columns of version 1"},
        {"time,inputs,relays", false, {}, "not a recording"},
        {R"({"format":"other-log","version":1})", false, {}, "not a recording"},
        {R"({"format":"tovrik-log"})", false, {}, "not a recording"},
        {"\x7f"
         "ELF\x02\x01",
         false,
         {},
         "not a recording"},
        {"", false, {}, "not a recording"},
        {R"({"format":"tovrik-log","version":1.0})", false, {}, "version 1.0 recording"},
        {R"({"format":"tovrik-log","version":1,"input3":["a",["b"]]})",
         false,
         {},
         "not a recording"},
        {R"({"format":"tovrik-log","version":1}x)", false, {}, "not a recording"},
    };
    for (const Case &c : cases) {
        const Parsed<RecordingFormat> format = recording_format(c.line);
        // Has to stop the test on a mismatch, because the branches below take the value or the
        // error according to what the case expects, not what came back.
        ASSERT_EQ(static_cast<bool>(format), c.ok) << c.line << ": " << format.error;
        if (c.ok) {
            EXPECT_EQ(*format, c.format) << c.line;
        } else {
            // Only a part is looked for, so a message may say more around it.
            EXPECT_NE(format.error.find(c.error_part), std::string::npos)
                << c.line << ": " << format.error;
        }
    }
}

TEST(RecordingReader, BothFormatsGiveTheSameSample)
{
    const Parsed<Sample> csv = parse_sample(RecordingFormat::csv, CSV_ROW);
    ASSERT_TRUE(csv) << csv.error;
    EXPECT_EQ(*csv, expected_sample());
    const Parsed<Sample> crlf = parse_sample(RecordingFormat::csv, std::string(CSV_ROW) + "\r\n");
    ASSERT_TRUE(crlf) << crlf.error;
    EXPECT_EQ(*crlf, expected_sample());

    const Parsed<Sample> jsonl = parse_sample(RecordingFormat::jsonl, JSONL_ROW);
    ASSERT_TRUE(jsonl) << jsonl.error;
    EXPECT_EQ(*jsonl, expected_sample());

    // Out of the thermistor's table degC is empty in CSV and null in JSONL;
    // members in another order, spaces, and members of no meaning here are fine.
    std::string csv_no_degc = CSV_ROW;
    // The last comma is kept, so the row still has 26 columns with degC empty; without the + 1 it
    // would have 25 and be refused for that instead.
    csv_no_degc.erase(csv_no_degc.rfind(',') + 1);
    EXPECT_TRUE(parse_sample(RecordingFormat::csv, csv_no_degc));
    // Besides the order, this row writes numbers in other ways: -1e-3 has to equal -0.001, and a
    // voltage may be 0 without a fraction.
    const Parsed<Sample> reordered = parse_sample(
        RecordingFormat::jsonl,
        R"( { "degC" : null, "counts" : [ 2048, 0, 0, -1, 0, 0, 0, 0, 0, 65535, 1379 ], "note": "x", )"
        R"("volts":[2.501,0,0,-1e-3,0,0,0,0,0,80.019,1.684], "relays":4096, "inputs":65535, )"
        R"("time":"2026-12-22T21:30:00.123+01:00" } )");
    ASSERT_TRUE(reordered) << reordered.error;
    Sample outside_table = expected_sample();
    // A null temperature is a value of its own in the sample, so the row is accepted and the other
    // fields must still match exactly.
    outside_table.celsius = TOVRIK_TEMP_INVALID;
    EXPECT_EQ(*reordered, outside_table);
}

TEST(RecordingReader, BadSamplesSayWhatIsWrong)
{
    // Each case changes one thing in a good row.
    const auto csv_with = [](const std::string &from, const std::string &to) {
        std::string row = CSV_ROW;
        // Replaces the first match only, so the text searched for must pick out its field; commas
        // are included for that. If nothing matches, find gives npos and replace throws
        // std::out_of_range, so a case left behind by a change to CSV_ROW fails and does not
        // quietly test the good row.
        row.replace(row.find(from), from.size(), to);
        return row;
    };
    const auto json_with = [](const std::string &from, const std::string &to) {
        std::string row = JSONL_ROW;
        // First match only, as for CSV: "65535," meets inputs before channel 9's count, and
        // "[2048," is held to the start of counts by its bracket.
        row.replace(row.find(from), from.size(), to);
        return row;
    };
    struct Case {
        RecordingFormat format;
        std::string line;
        std::string error_part;
    };
    // Two-byte characters, for the case on where an excerpt starts. Its bad byte is the 31st: 9
    // bytes of opening, 20 of umlauts and an x. Sixteen bytes earlier is byte 15, the second half
    // of the third umlaut, so the excerpt starts at byte 14 and shows eight whole ones.
    const auto umlauts = [](int count) {
        std::string text;
        for (int n = 0; n < count; ++n) {
            text += "\xc3\xbc";
        }
        return text;
    };
    const RecordingFormat CSV = RecordingFormat::csv;
    const RecordingFormat JSONL = RecordingFormat::jsonl;
    // Byte positions count from 1 and, for a misplaced token, give its last byte. With the colon
    // gone, 25.0 fills bytes 185 to 188 and the message says 188; a stray "x" after it fills 190
    // to 192 and gives 192. Changing the length of anything earlier in JSONL_ROW moves these
    // numbers.
    const Case cases[] = {
        {CSV, "", "empty"},
        {CSV, csv_with(",25.00", ""), "25 columns where a row has 26"},
        {CSV, csv_with(",25.00", ",25.00,1"), "27 columns where a row has 26"},
        {CSV, csv_with("2048,", "65536,"), "count0 '65536' is outside -32768..65535"},
        {CSV, csv_with(",-1,", ",-32769,"), "count3 '-32769' is outside -32768..65535"},
        {CSV, csv_with("1379,", "13.79,"), "count10 '13.79' is not a whole number"},
        {CSV, csv_with("1379,", ","), "count10 '' is not a whole number"},
        {CSV, csv_with("0x0000FFFF", "65535"), "inputs '65535' is not a hex word"},
        {CSV, csv_with("0x0000FFFF", "0x1FFFFFFFF"), "inputs"},
        // What the file holds is shown on one line, control characters escaped.
        {CSV, csv_with("0x0000FFFF", "0x\x1b[2J\r"), "inputs '0x\\x1b[2J\\r' is not a hex word"},
        {CSV, csv_with("0x01000", "0x100000"), "relays '0x100000'"},
        {CSV, csv_with("2.501", "2,501"), "27 columns"},
        {CSV, csv_with("2.501", "high"), "volts0 'high' is not a number"},
        {CSV, csv_with("25.00", "hot"), "degC 'hot' is neither a number nor empty"},
        {CSV, csv_with("+01:00", ""), "is not an ISO-8601 time"},
        {CSV, csv_with("2026-12-22", "2026-02-30"), "is not an ISO-8601 time"},
        {JSONL, json_with("[2048,", "[2048,1,"),
         "counts has 12 entries where a sample has an array of 11"},
        {JSONL, json_with(",1379]", "]"), "counts has 10 entries"},
        {JSONL, json_with(",80.019,1.684]", "]"), "volts has 9 entries"},
        {JSONL, json_with("[2048,", "[70000,"), "count0 '70000' is outside -32768..65535"},
        {JSONL, json_with("[2048,", "[\"2048\","), "count0 '\"2048\"' is not a whole number"},
        {JSONL, json_with("[2048,", "[2048.5,"), "count0 '2048.5' is not a whole number"},
        {JSONL, json_with("65535,", "-1,"), "inputs '-1' is not a 32-bit word"},
        {JSONL, json_with("4096", "1048576"), "relays '1048576' has bits beyond the 20 relays"},
        {JSONL, json_with(",\"degC\":25.0", ""), "has no \"degC\""},
        {JSONL, json_with("\"time\":\"2026-12-22T21:30:00.123+01:00\",", ""), "has no \"time\""},
        {JSONL, json_with("\"relays\":4096", "\"relays\":4096,\"relays\":4096"),
         "has \"relays\" twice"},
        {JSONL, json_with("25.0}", "\"warm\"}"), "degC '\"warm\"' is neither a number nor null"},
        {JSONL, json_with("25.0}", "25.0"), "no ',' or '}'"},
        {JSONL, json_with("25.0}", "25.0}{}"), "more after its closing"},
        {JSONL, CSV_ROW, "not a JSON object"},
        {JSONL, json_with("[2048,", "[[2048],"), "not a flat JSON value"},
        {JSONL, json_with("\"time\":\"2026-12-22T21:30:00.123+01:00\"", "\"time\":1766435400"),
         "time '1766435400' is not a string"},
        // A whole number is written as one: no fraction, no exponent, and
        // within its range however many digits it has.
        {JSONL, json_with("[2048,", "[1e3,"), "count0 '1e3' is not a whole number"},
        {JSONL, json_with("[2048,", "[2048.0,"), "count0 '2048.0' is not a whole number"},
        {JSONL, json_with("[2048,", "[9223372036854775808,"),
         "count0 '9223372036854775808' is not a whole number"},
        {JSONL, json_with("[2048,", "[null,"), "count0 null is not a whole number"},
        {JSONL, json_with("65535,", "4294967296,"), "inputs '4294967296' is not a 32-bit word"},
        {JSONL, json_with("65535,", "18446744073709551616,"),
         "inputs '18446744073709551616' is not a 32-bit word"},
        {JSONL, json_with("65535,", "65535.0,"), "inputs '65535.0' is not a 32-bit word"},
        {JSONL, json_with("4096", "4.096e3"), "relays '4.096e3' is not a whole number"},
        {JSONL, json_with("\"relays\":4096", "\"relays\":[4096]"),
         "relays an array is not a whole number"},
        // A number beyond a double is refused as its member's value.
        {JSONL, json_with("[2048,", "[1e999,"), "count0 '1e999' is not a whole number"},
        {JSONL, json_with("[2.501,", "[1e999,"), "volts0 '1e999' is not a number"},
        {JSONL, json_with("25.0}", "-1e999}"), "degC '-1e999' is neither a number nor null"},
        {JSONL, json_with("25.0}", "25.0,\"note\":1e999}"),
         "the sample has a number too large to read, '1e999'"},
        {JSONL, json_with("\"counts\":[", "\"counts\":2048,\"x\":["),
         "counts has '2048' where a sample has an array of 11"},
        {JSONL, json_with("\"volts\":", "\"counts\":[0,0,0,0,0,0,0,0,0,0,0],\"volts\":"),
         "has \"counts\" twice"},
        // Bytes that are no JSON text: where, and what the file holds there,
        // escaped as every message escapes.
        {JSONL, json_with("2026-12-22", "2026\xff-12-22"),
         "the sample is not valid JSON at byte 14, in '{\"time\":\"2026\\xff-12-22T21:30:00': "
         "invalid string: ill-formed UTF-8 byte"},
        {JSONL, json_with("2026-12-22", "2026\x1b[2J-12-22"),
         "at byte 14, in '{\"time\":\"2026\\x1b[2J-12-22T21:30': invalid string: control character "
         "U+001B"},
        {JSONL, json_with("65535,", "hello,"),
         "at byte 50, in '01:00\",\"inputs\":hello,\"relays\":4': invalid literal"},
        // The bytes around are shown from a character's start, never from inside one.
        {JSONL, "{\"note\":\"" + umlauts(10) + "x\xff\"}",
         "at byte 31, in '" + umlauts(8) + "x\\xff\"}'"},
        {JSONL, json_with("25.0}", "25.0"),
         "the sample has no ',' or '}' after the value of \"degC\" at the end of the line"},
        {JSONL, json_with("25.0}", "25.0 \"x\":1}"),
         "no ',' or '}' after the value of \"degC\" at byte 192"},
        {JSONL, json_with("25.0}", "25.0} x"), "the sample has more after its closing '}'"},
        {JSONL, json_with("\"degC\":", "\"degC\" "),
         "the sample has no ':' after \"degC\" at byte 188"},
        {JSONL, json_with(",\"degC\"", ",,\"degC\""),
         "the sample has no member name where one belongs at byte 178"},
        {JSONL, "{", "the sample has no member name where one belongs at the end of the line"},
        {JSONL, json_with("\"inputs\":65535", "\"inputs\":{}"),
         "the sample has a value of \"inputs\" that is not a flat JSON value"},
        {JSONL, "[" + std::string(JSONL_ROW) + "]", "the sample is not a JSON object"},
    };
    for (const Case &c : cases) {
        const Parsed<Sample> sample = parse_sample(c.format, c.line);
        ASSERT_FALSE(sample) << c.line;
        EXPECT_NE(sample.error.find(c.error_part), std::string::npos)
            << c.line << "\n  gave: " << sample.error << "\n  want: " << c.error_part;
        // Messages quote pieces of the line, so a line break in the input must not come through
        // unescaped and split the message.
        EXPECT_EQ(sample.error.find('\n'), std::string::npos) << sample.error;
    }
}

// Integers are read as the whole numbers written, up to the ends of their
// ranges, never through a double; a member that is no part of the sample
// is passed over however often it comes.
TEST(RecordingReader, WholeNumbersReadExactlyToTheEndsOfTheirRanges)
{
    std::string row = JSONL_ROW;
    // Unlike json_with above, the edits build up in one row. Just the first "65535," is changed,
    // so inputs gets the new value and channel 9 keeps its 65535, which is checked at the end.
    const auto set = [&row](const std::string &from, const std::string &to) {
        row.replace(row.find(from), from.size(), to);
    };
    set("65535,", "4294967295,");
    set("4096", "1048575");
    set("[2048,0,", "[-32768,32767,");
    set("25.0}", "25.0,\"note\":1,\"note\":[1.5,\"x\",null]}");
    const Parsed<Sample> sample = parse_sample(RecordingFormat::jsonl, row);
    ASSERT_TRUE(sample) << sample.error;
    EXPECT_EQ(sample.value->inputs, 0xFFFFFFFFu);
    // 1048575 is 2^20 - 1, all 20 relays on; one more is the 1048576 refused among the bad
    // samples.
    EXPECT_EQ(sample.value->relays, 0xFFFFFu);
    // The low and high ends of a signed count as 16-bit words: -32768 is 0x8000 and 32767 is
    // 0x7FFF. Channel 9 covers the unsigned end, 65535.
    EXPECT_EQ(sample.value->counts[0], 0x8000u);
    EXPECT_EQ(sample.value->counts[1], 0x7FFFu);
    EXPECT_EQ(sample.value->counts[9], 0xFFFFu);
}

// A line nested as deep as it is long is refused at its second level, never
// followed down (the recording file takes lines of up to 64 KiB).
TEST(RecordingReader, DeepNestingIsRefusedAtOnce)
{
    // Longer than the longest line a file may have, and deep enough that a parser calling itself
    // once for each bracket could run out of stack.
    const std::string deep(100'000, '[');
    const Parsed<Sample> top = parse_sample(RecordingFormat::jsonl, deep);
    ASSERT_FALSE(top);
    EXPECT_EQ(top.error, "the sample is not a JSON object");
    // An array is the right kind of value for counts, so it is the second bracket, an array inside
    // the array, that has to be refused.
    const Parsed<Sample> member = parse_sample(RecordingFormat::jsonl, "{\"counts\":" + deep);
    ASSERT_FALSE(member);
    EXPECT_EQ(member.error, "the sample has a value of \"counts\" that is not a flat JSON value");
    // An object is refused as a value even under a name the sample does not use: unknown members
    // are passed over only when they are flat.
    const Parsed<Sample> objects =
        parse_sample(RecordingFormat::jsonl, "{\"note\":" + std::string(100'000, '{'));
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error, "the sample has a value of \"note\" that is not a flat JSON value");
    // The header goes through its own function, so it is tried with the same nesting; here it is
    // enough that it is refused.
    EXPECT_FALSE(recording_format("{\"format\":" + deep));
}

TEST(RecordingReader, TimesAreInstantsWhateverTheOffset)
{
    // The same instant written from three time zones, and across a change of
    // the clocks (a bench recorded over the night the clocks go back).
    EXPECT_EQ(instant("2026-12-22T21:30:00.123+01:00"), instant("2026-12-22T20:30:00.123Z"));
    // The sign covers the minutes of the offset too: 15:00 at -05:30 is 15:00 plus 5 h 30 min,
    // 20:30 UTC. Taking the minutes as positive would give 19:30.
    EXPECT_EQ(instant("2026-12-22T15:00:00.123-05:30"), instant("2026-12-22T20:30:00.123+00:00"));
    // 02:59:59.999 at +02:00 is 00:59:59.999 UTC, and a millisecond later is 01:00 UTC, written as
    // 02:00 at +01:00. The local time goes back an hour while the instant moves on by 1,000,000
    // ns.
    EXPECT_EQ(instant("2026-10-25T02:59:59.999+02:00") + 1'000'000,
              instant("2026-10-25T02:00:00.000+01:00"));
    EXPECT_EQ(instant("1970-01-01T00:00:00Z"), 0);
    // 2000 divides by 400 and so has a 29 February; 1 March is one day later, 86,400 seconds. The
    // year 2100 in the refused list below does not, and has none.
    EXPECT_EQ(instant("2000-03-01T00:00:00Z") - instant("2000-02-29T00:00:00Z"),
              86'400'000'000'000);
    // The digits of a fraction count from the point: .5 is 500,000,000 ns, and it takes all nine
    // digits to write a single nanosecond.
    EXPECT_EQ(instant("2026-12-22T20:30:00.5Z") - instant("2026-12-22T20:30:00Z"), 500'000'000);
    EXPECT_EQ(instant("2026-12-22T20:30:00.000000001Z") - instant("2026-12-22T20:30:00Z"), 1);
    // A leap second, as a clock that shows it writes it: read as the next
    // minute's first second, not refused.
    EXPECT_EQ(instant("2016-12-31T23:59:60.500Z"), instant("2017-01-01T00:00:00.500Z"));

    // Near misses of the accepted form, among them a blank for the T, no offset, a point with no
    // digits, ten digits of fraction, an offset without its colon and a trailing space. Second 60
    // is accepted above, but 61 is not.
    for (const char *bad :
         {"2026-12-22 21:30:00.123+01:00", "2026-12-22T21:30:00.123", "2026-12-22T21:30:00.+01:00",
          "2026-12-22T21:30:00.1234567890Z", "2026-12-22T24:00:00Z", "2026-12-32T00:00:00Z",
          "2026-13-01T00:00:00Z", "2100-02-29T00:00:00Z", "2026-12-22T21:30:00+0100",
          "2026-12-22T21:30:00Z ", "26-12-22T21:30:00Z", "2016-12-31T23:59:61Z"}) {
        const Parsed<std::int64_t> time = parse_recording_time(bad);
        EXPECT_FALSE(time) << bad;
        EXPECT_NE(time.error.find("is not an ISO-8601 time like 2026-12-22T21:30:00.123+01:00"),
                  std::string::npos)
            << time.error;
    }
}

// The nanosecond count holds 1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z: the instants at its ends read exactly,
// from any offset, and one past them (or any four-digit year beyond) is
// refused as such rather than wrapped.
TEST(RecordingReader, TimesAtTheEndsOfTheRangeReadExactlyAndNoFurther)
{
    constexpr std::int64_t EARLIEST = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t LATEST = std::numeric_limits<std::int64_t>::max();
    // The hard end: the whole second 00:12:43 is -9,223,372,037 s, which in nanoseconds lies
    // 145,224,192 below the smallest 64-bit value. Only with the fraction added does it fit, so
    // scaling the seconds first in 64 bits would overflow.
    EXPECT_EQ(instant("1677-09-21T00:12:43.145224192Z"), EARLIEST);
    EXPECT_EQ(instant("1677-09-21T01:12:43.145224192+01:00"), EARLIEST);
    EXPECT_EQ(instant("1677-09-21T00:12:44Z"), EARLIEST + 854'775'808);
    EXPECT_EQ(instant("2262-04-11T23:47:16.854775807Z"), LATEST);
    // 18:17:16 plus 5 h 30 min is 23:47:16 UTC, so the range must be judged after the offset is
    // applied.
    EXPECT_EQ(instant("2262-04-11T18:17:16.854775807-05:30"), LATEST);
    EXPECT_EQ(instant("2262-04-11T23:47:16Z"), LATEST - 854'775'807);
    // The first two are one nanosecond past each end. The third shows the earliest digits, but its
    // +00:01 puts the instant a minute before the range.
    for (const char *outside : {"1677-09-21T00:12:43.145224191Z", "2262-04-11T23:47:16.854775808Z",
                                "1677-09-21T00:12:43.145224192+00:01", "0000-01-01T00:00:00Z",
                                "9999-12-31T23:59:59.999+00:00", "1000-01-01T00:00:00Z"}) {
        const Parsed<std::int64_t> time = parse_recording_time(outside);
        EXPECT_FALSE(time) << outside << " read as " << time.value.value_or(0);
        // Compared whole, so the limits printed in the message are held to the ones tested above.
        EXPECT_EQ(time.error, "time '" + std::string(outside) +
                                  "' is outside 1677-09-21T00:12:43.145224192Z .. "
                                  "2262-04-11T23:47:16.854775807Z, the times a recording holds");
    }
}

// The writer and the reader as a pair: what one writes, the other reads back
// as the same sample, in both formats and on either side of the
// thermistor's table.
TEST(Recording, WhatIsWrittenReadsBackAsTheSameSample)
{
    // Channel 10 is the thermistor's, so its count, its voltage and the temperature are changed
    // together to keep the sample consistent.
    Sample outside_table = expected_sample();
    outside_table.counts[10] = 0;
    outside_table.volts[10] = 0;
    outside_table.celsius = TOVRIK_TEMP_INVALID;
    // The row writers take the time as text beside the sample, so this has to name the same
    // instant as the time_ns in expected_sample, 20:30:00.123 UTC, for the two samples to be
    // equal.
    const std::string time = "2026-12-22T21:30:00.123+01:00";
    for (const Sample &written : {expected_sample(), outside_table}) {
        const std::string header = csv_header();
        // csv_header gives two lines, the columns and the names, and only the first tells the
        // format.
        const Parsed<RecordingFormat> csv_format =
            recording_format(header.substr(0, header.find('\n')));
        ASSERT_TRUE(csv_format) << csv_format.error;
        EXPECT_EQ(*csv_format, RecordingFormat::csv);
        const Parsed<Sample> csv = parse_sample(*csv_format, csv_row(time, written));
        ASSERT_TRUE(csv) << csv.error;
        EXPECT_EQ(*csv, written);

        const Parsed<RecordingFormat> jsonl_format = recording_format(jsonl_header());
        ASSERT_TRUE(jsonl_format) << jsonl_format.error;
        EXPECT_EQ(*jsonl_format, RecordingFormat::jsonl);
        const Parsed<Sample> jsonl = parse_sample(*jsonl_format, json_sample(time, written));
        ASSERT_TRUE(jsonl) << jsonl.error;
        EXPECT_EQ(*jsonl, written);
    }
}

// The columns and keys never change with a bench: its names ride on the
// CSV's names line and in the JSONL header's arrays, and read back, as do
// the names of an earlier build's headers.
std::vector<std::string> header_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        // Without a last newline, find gives npos, and npos + 1 would wrap to 0 and start the text
        // over for ever, so the end is set by hand. A closing newline adds no empty line, because
        // the loop then stops at the text's size.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(Recording, NamesRideBesideTheColumnsAndReadBack)
{
    recording::HeaderNames names;
    names.relays[5] = "uut_power";
    names.inputs[3] = "uut_ready";
    names.inputs[7] = "door";
    names.channels[4] = "vsupply";
    const std::vector<std::string> bare = header_lines(csv_header());
    const std::vector<std::string> named = header_lines(csv_header(names));
    ASSERT_EQ(named.size(), 2u);
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(named[0], bare[0]) << "the header is the same with names";
    // The names line is there even with no names: "names" and 25 commas make the same 26 columns
    // as the header.
    EXPECT_EQ(bare[1], "names" + std::string(25, ','));
    // Inputs and relays have one column each for all their bits, so their names are written as
    // number=name, parted by spaces. A channel has two columns, so vsupply stands under both
    // count4 and volts4.
    EXPECT_EQ(named[1],
              "names,3=uut_ready 7=door,5=uut_power,,,,,vsupply,,,,,,,,,,,vsupply,,,,,,,");
    EXPECT_TRUE(recording::is_csv_names_line(named[1]));
    // A line after the column header may be names or already a sample, as in an earlier build's
    // recording, so a row must not be taken for names.
    EXPECT_FALSE(recording::is_csv_names_line(csv_row("2026-12-22T21:30:00.123+01:00", {})));
    // Four sources have to give the same names: the CSV names line, names inside the CSV column
    // titles, the JSONL arrays, and JSONL members such as "input3". For the second, the line after
    // the header is a sample, which must add no names.
    for (const recording::HeaderNames &read :
         {recording::csv_names(named[0], named[1]),
          // An earlier build's header, names after the columns' own.
          recording::csv_names("time (tovrik-log 1),inputs 3=uut_ready 7=door,relays 5=uut_power,"
                               "count0,count1,count2,count3,count4 vsupply,count5,count6,count7,"
                               "count8,count9,count10,volts0,volts1,volts2,volts3,volts4 vsupply,"
                               "volts5,volts6,volts7,volts8,volts9,volts10,degC",
                               "2026-12-22T21:30:00.123+01:00,0x0"),
          recording::read_jsonl_header(jsonl_header(names))->names,
          recording::read_jsonl_header("{\"format\":\"tovrik-log\",\"version\":1,"
                                       "\"input3\":\"uut_ready\",\"input7\":\"door\","
                                       "\"relay5\":\"uut_power\",\"channel4\":\"vsupply\"}")
              ->names}) {
        EXPECT_EQ(read.relays, names.relays);
        EXPECT_EQ(read.inputs, names.inputs);
        EXPECT_EQ(read.channels, names.channels);
    }
    const nlohmann::json bare_json = nlohmann::json::parse(jsonl_header());
    const nlohmann::json named_json = nlohmann::json::parse(jsonl_header(names));
    // The order of the arrays is checked in the text because nlohmann::json keeps an object's
    // members sorted by key, so the parsed header cannot show it.
    const std::string named_text = jsonl_header(names);
    EXPECT_LT(named_text.find("\"version\":1,\"input_names\":["),
              named_text.find("],\"relay_names\":["));
    EXPECT_LT(named_text.find("],\"relay_names\":["), named_text.find("],\"channel_names\":["));
    // The header has the same members with or without names, and the relay array keeps its 20
    // places even when none is named.
    EXPECT_EQ(bare_json.size(), named_json.size());
    EXPECT_EQ(named_json["channel_names"][4], "vsupply");
    EXPECT_EQ(bare_json["relay_names"].size(), 20u);
    EXPECT_TRUE(recording_format(jsonl_header(names)));
}

// A local time written now reads back as the same millisecond.
TEST(Recording, LocalTimesReadBackAsTheirInstant)
{
    using namespace std::chrono;
    // Cut to milliseconds because the text carries no more; the clock's finer digits would be lost
    // in writing and the comparison would fail.
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const Parsed<std::int64_t> read = parse_recording_time(local_timestamp(now));
    ASSERT_TRUE(read) << read.error;
    // Both sides count nanoseconds from 1970 UTC, so this holds in whatever time zone the test
    // runs.
    EXPECT_EQ(*read, duration_cast<nanoseconds>(now.time_since_epoch()).count());
}

} // namespace
