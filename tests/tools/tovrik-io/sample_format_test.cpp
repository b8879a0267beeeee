// The recording format of tovrik-io log (format version 1) and the pieces
// the other commands print.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sample_format.h"
#include "support/time_zone.h"
#include "tools/common/json_value.h"

namespace
{

using namespace tovrik_io;
using tools_common::Json;
using tools_common::json_line;

// Builds one fixed sample: inputs 0 to 15 on, relay 12 on, and counts on channels 3 and 10 alone.
// The arguments are unsigned so that a test can pass a raw pattern such as 0xFFFF, which the row
// then shows as the signed count -1.
BoardSample sample_with(std::uint16_t count3, std::uint16_t count10)
{
    BoardSample sample;
    sample.inputs = 0x0000FFFF;
    sample.relays = 0x01000;
    sample.counts[3] = count3;
    sample.counts[10] = count10;
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        sample.volts[channel] = tovrik_volts(sample.counts[channel]);
    }
    // Channel 10 gives both a voltage and the temperature: count 1379 comes out as 1.684 V and
    // 25.00 degrees.
    sample.celsius = tovrik_celsius(count10);
    return sample;
}

TEST(SampleFormat, CsvHeaderAndRows)
{
    EXPECT_EQ(
        csv_header(),
        "time (tovrik-log 1),inputs,relays,count0,count1,count2,count3,count4,count5,count6,"
        "count7,count8,count9,count10,volts0,volts1,volts2,volts3,volts4,volts5,volts6,volts7,"
        "volts8,volts9,volts10,degC\n"
        "names,,,,,,,,,,,,,,,,,,,,,,,,,\n");
    const std::string time = "2026-12-22T21:30:00.123+01:00";
    EXPECT_EQ(csv_row(time, sample_with(2048, 1379)),
              "2026-12-22T21:30:00.123+01:00,0x0000FFFF,0x01000,0,0,0,2048,0,0,0,0,0,0,1379,"
              "0.000,0.000,0.000,2.501,0.000,0.000,0.000,0.000,0.000,0.000,1.684,25.00\n");
    // 0x8000 is -32768 as a signed count, or -40.0098 V, which three decimals show as -40.010. The
    // comma before the empty degC stays, so the row keeps its number of columns.
    EXPECT_EQ(csv_row(time, sample_with(0xFFFF, 0x8000)),
              "2026-12-22T21:30:00.123+01:00,0x0000FFFF,0x01000,0,0,0,-1,0,0,0,0,0,0,-32768,"
              "0.000,0.000,0.000,-0.001,0.000,0.000,0.000,0.000,0.000,0.000,-40.010,\n")
        << "signed counts; degC empty outside the table";
}

TEST(SampleFormat, JsonLines)
{
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // other input names open.
    EXPECT_EQ(
        jsonl_header().rfind("{\"format\":\"tovrik-log\",\"version\":1,\"input_names\":[\"\",", 0),
        0u);
    const std::string time = "2026-12-22T21:30:00.123+01:00";
    EXPECT_EQ(json_sample(time, sample_with(2048, 1379)),
              "{\"time\":\"2026-12-22T21:30:00.123+01:00\",\"inputs\":65535,\"relays\":4096,"
              "\"counts\":[0,0,0,2048,0,0,0,0,0,0,1379],\"volts\":[0.0,0.0,0.0,2.501,0.0,0.0,0.0,"
              "0.0,0.0,0.0,1.684],\"degC\":25.0}");
    // Count 0 has no temperature either; JSON says null where CSV leaves the field empty.
    EXPECT_NE(json_sample(time, sample_with(0, 0)).find("\"degC\":null}"), std::string::npos);

    struct Case {
        double value;
        int decimals;
        const char *text;
    } const decimals[] = {{2.501, 3, "2.501"},     {2.5, 3, "2.5"},     {0.0, 3, "0.0"},
                          {25.0, 2, "25.0"},       {33.41, 2, "33.41"}, {-0.001, 3, "-0.001"},
                          {-40.0098, 3, "-40.01"}, {100.0, 2, "100.0"}};
    for (const Case &c : decimals) {
        // Trailing zeros go but one decimal stays: -40.0098 to three places is written -40.01, and
        // 100.0 remains 100.0.
        EXPECT_EQ(json_line(tools_common::json_rounded(c.value, c.decimals)),
                  std::string(c.text) + "\n")
            << c.value;
    }
    // Quotes and backslashes escaped, C0, DEL and C1 controls too, a byte
    // that is not UTF-8 as U+FFFD.
    EXPECT_EQ(json_line(Json("a\"b\\c\n\x01\x7f\xc2\x85\xff")),
              "\"a\\\"b\\\\c\\n\\u0001\\u007f\\u0085\xef\xbf\xbd\"\n");
    // Every C1 control, U+0080 to U+009F, and no further: U+00A0 is text.
    for (unsigned code = 0x80; code <= 0xA0; ++code) {
        SCOPED_TRACE(code);
        // In UTF-8, U+0080 to U+00BF are the byte C2 followed by the code point's own value, so
        // the loop variable serves as the second byte.
        const std::string utf8 = {'\xc2', static_cast<char>(code)};
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        EXPECT_EQ(json_line(Json(utf8)),
                  "\"" + (code < 0xA0 ? std::string(escaped) : utf8) + "\"\n");
    }
}

// The time zone is the process's: TZ set for the test, then put back.
class LocalTime : public ::testing::Test
{
  protected:
    test_support::TimeZone zone_;

    static std::string at(const char *tz, std::int64_t millis)
    {
        // Must come before the conversion, which reads the process's zone. The zone stays set
        // after the return.
        test_support::TimeZone::set(tz);
        return local_timestamp(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::milliseconds(millis))));
    }
};

TEST_F(LocalTime, IsoWithMillisecondsAndANumericOffset)
{
    // 2026-12-22T20:30:00.123Z
    const std::int64_t moment = 1797971400123;
    EXPECT_EQ(at("UTC0", moment), "2026-12-22T20:30:00.123+00:00");
    // POSIX zone strings count west as positive: CET-1 is one hour ahead of UTC, and 3:30 below is
    // three and a half hours behind.
    EXPECT_EQ(at("CET-1", moment), "2026-12-22T21:30:00.123+01:00");
    EXPECT_EQ(at("<-0330>3:30", moment), "2026-12-22T17:00:00.123-03:30");
    EXPECT_EQ(at("UTC0", moment + 877), "2026-12-22T20:30:01.000+00:00");
    // To the microsecond, as the trace lists its times; before 1970 too.
    const auto micros = [](std::int64_t ns) {
        return local_timestamp(std::chrono::system_clock::time_point(std::chrono::nanoseconds(ns)),
                               6);
    };
    // The fraction .123456789 is cut, not rounded, to .123456. These two lines rely on the UTC0
    // set by the last at() call.
    EXPECT_EQ(micros(moment * 1000000 + 456789), "2026-12-22T20:30:00.123456+00:00");
    // One nanosecond before 1970 goes down to the previous microsecond; cutting toward zero would
    // give midnight of 1970-01-01.
    EXPECT_EQ(micros(-1), "1969-12-31T23:59:59.999999+00:00");
}

TEST(SampleFormat, Pieces)
{
    EXPECT_EQ(hex_word(0xFFFF, 8), "0x0000FFFF");
    EXPECT_EQ(hex_word(0x1000, 5), "0x01000");
    EXPECT_EQ(bit_row(0x80000001u, 32), "10000000000000000000000000000001");
    // 0x1020 is 4096 + 32, so bits 12 and 5, listed lowest first, whereas bit_row starts with the
    // highest.
    EXPECT_EQ(set_bits(0x1020, 20), "5 12");
    EXPECT_EQ(set_bits(0, 20), "");
}

} // namespace
