// libtovrik-bench's C calls beside the table of mistakes: a good file as
// JSON, the file's own errno when it cannot be read, the board's facts, and
// the caller's buffer for the reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <tovrik_bench.h>

#include "support/temp_dir.h"

namespace
{

using nlohmann::json;

// Leaves out `off`, `from`, the supply's delay and the rate of fall, so the expected JSON below
// shows the values filled in for them: 0 V, 25 degC, 0 us, and a fall equal to the rise of 0.5.
constexpr const char *GOOD = R"([relays]
uut_power = 5
uut_load = 6
[inputs]
uut_ready = 3
[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
vref = 2
case_temp = { channel = 10, max = "60 degC" }
[simulate.inputs]
uut_ready = { follows = "uut_power and not uut_load", delay = "50 ms" }
[simulate.channels]
vsupply = { when = "uut_power", on = "2.5 V", ramp = "20 ms", noise = "10 mV" }
case_temp = { heats = "uut_power", rise = "0.5 degC/s", up_to = "45 degC" }
)";

// Returns a null JSON value after a refusal, so the caller's comparison fails with a readable
// message instead of parsing a null pointer. The library's text is freed here once json::parse has
// built its own value from it.
json parsed(const char *text, const char *path)
{
    char why[256] = "";
    char *got = tovrik_bench_parse(text, std::strlen(text), path, why, sizeof why);
    // An ASSERT would not compile here: it returns without a value, which only a void function
    // allows.
    EXPECT_NE(got, nullptr) << why;
    const json bench = got != nullptr ? json::parse(got) : json();
    tovrik_bench_free(got);
    return bench;
}

TEST(BenchCalls, GoodFileComesBackAsJson)
{
    // Compared as values, so the order of keys in an object does not matter, but the order of
    // array entries does. vref has no limits and so no entry under limits, and case_temp has no
    // min key.
    const json expected = json::parse(R"({
      "path": "bench.toml",
      "relays": {"uut_power": 5, "uut_load": 6}, "inputs": {"uut_ready": 3},
      "channels": {"vref": 2, "vsupply": 4, "case_temp": 10},
      "limits": [{"channel": 4, "unit": "V", "min": 2.4, "max": 2.6},
                 {"channel": 10, "unit": "degC", "max": 60.0}],
      "simulate": {
        "inputs": [{"input": 3, "follows": "uut_power and not uut_load", "delay_us": 50000}],
        "channels": [{"channel": 4, "when": "uut_power", "on_volts": 2.5, "off_volts": 0.0,
                      "delay_us": 0, "ramp_us": 20000, "noise_volts": 0.01}],
        "heat": {"channel": 10, "heats": "uut_power", "from_degc": 25.0,
                 "rise_degc_per_s": 0.5, "fall_degc_per_s": 0.5, "up_to_degc": 45.0}}})");
    EXPECT_EQ(parsed(GOOD, "bench.toml"), expected);
    // Empty text is a valid bench: the parts are still present, as an empty object, an empty array
    // and a null heat, so a reader need not test for missing keys.
    const json empty = parsed("", "empty.toml");
    EXPECT_EQ(empty["relays"], json::object());
    EXPECT_EQ(empty["limits"], json::array());
    EXPECT_TRUE(empty["simulate"]["heat"].is_null());
}

TEST(BenchCalls, AFileThatCannotBeReadKeepsItsErrno)
{
    test_support::TempDir dir;
    char why[256] = "";
    errno = 0;
    EXPECT_EQ(tovrik_bench_read(dir.file("none.toml").c_str(), why, sizeof why), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::string(why),
              "bench file '" + dir.file("none.toml") + "': No such file or directory");
    // errno still holds ENOENT from the call above, so the EINVAL expected next must come from
    // this one.
    EXPECT_EQ(tovrik_bench_read(nullptr, why, sizeof why), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// Only a regular file is read, and only up to the largest a bench file may
// be: a directory, a FIFO (whose open would wait for a writer) and a device
// that never ends (/dev/zero) are refused without a read, and so is a file
// of 100 MB, made sparse so that nothing is written.
TEST(BenchCalls, WhatIsNoBenchFileIsRefusedWithoutReadingIt)
{
    test_support::TempDir dir;
    const std::string fifo = dir.file("fifo.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big.toml");
    std::ofstream(big) << "[relays]\n";
    std::filesystem::resize_file(big, 100u << 20);
    const std::string largest =
        "bench file '" + big + "' is larger than 256 KiB, the most a bench file may hold";
    // errno alone does not tell a FIFO from a device, as both give EINVAL; only the text does. A
    // directory and an oversized file have codes of their own.
    const struct {
        std::string path;
        int error;
        std::string why;
    } refusals[] = {
        {dir.path(), EISDIR, "bench file '" + dir.path() + "': a directory, not a regular file"},
        {fifo, EINVAL, "bench file '" + fifo + "': a FIFO, not a regular file"},
        {"/dev/zero", EINVAL, "bench file '/dev/zero': a character device, not a regular file"},
        {big, EFBIG, largest},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        char why[512] = "";
        // Two neighbouring rows expect EINVAL; without this reset the second could pass on the
        // value left by the first.
        errno = 0;
        EXPECT_EQ(tovrik_bench_read(refusal.path.c_str(), why, sizeof why), nullptr);
        EXPECT_EQ(errno, refusal.error);
        EXPECT_EQ(std::string(why), refusal.why);
    }
    // The same limit for text in memory: one byte past it.
    const std::string text = "[relays]\n" + std::string(256 * 1024 - 9 + 1, '#');
    char why[512] = "";
    EXPECT_EQ(tovrik_bench_parse(text.data(), text.size(), "b.toml", why, sizeof why), nullptr);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(std::string(why),
              "bench file 'b.toml' is larger than 256 KiB, the most a bench file may hold");
    // One '#' less gives exactly 262,144 bytes, which is accepted: the limit itself is still
    // allowed.
    const std::string at_limit = text.substr(0, text.size() - 1);
    char *taken = tovrik_bench_parse(at_limit.data(), at_limit.size(), "b.toml", why, sizeof why);
    EXPECT_NE(taken, nullptr) << why;
    tovrik_bench_free(taken);
}

TEST(BenchCalls, TheReasonIsCutToTheCallersBuffer)
{
    const char *text = "[relays]\nfan = 25\n";
    // Room for 11 characters and the terminator, which is exactly the "b.toml:2: r" expected
    // below.
    char why[12];
    // Filled with 'x' so that the terminator must be written by the call and cannot be there by
    // chance.
    std::memset(why, 'x', sizeof why);
    EXPECT_EQ(tovrik_bench_parse(text, std::strlen(text), "b.toml", why, sizeof why), nullptr);
    EXPECT_STREQ(why, "b.toml:2: r");
    std::memset(why, 'x', sizeof why);
    // With size 0 nothing may be written, not even a terminator, so the first 'x' has to survive.
    // The null result still reports the refusal.
    EXPECT_EQ(tovrik_bench_parse(text, std::strlen(text), "b.toml", why, 0), nullptr);
    EXPECT_EQ(why[0], 'x');
    // A caller who wants no reason may pass a null buffer, even with a size that is not 0; the
    // result and errno still tell of the mistake.
    EXPECT_EQ(tovrik_bench_parse(text, std::strlen(text), "b.toml", nullptr, 64), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(BenchCalls, BoardFactsAreTheHeaders)
{
    const json facts = json::parse(tovrik_bench_board());
    EXPECT_EQ(facts, json({{"relays", RELAY_COUNT},
                           {"inputs", DIGITAL_INPUTS},
                           {"channels", ANALOG_CHANNELS},
                           {"thermistor_channel", ANALOG_CHANNELS - 1},
                           {"counts_per_volt", 819},
                           {"temp_invalid", static_cast<double>(TOVRIK_TEMP_INVALID)}}));
    // EXPECT_EQ on two C strings compares the pointers, not the characters, so this checks that
    // both calls return the same storage.
    EXPECT_EQ(tovrik_bench_board(), tovrik_bench_board()) << "one text, never freed";
}

} // namespace
