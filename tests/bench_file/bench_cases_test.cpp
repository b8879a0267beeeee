// The table of bench files with a mistake (bench_cases.json, which Python's
// tests read too) through the C calls of libtovrik-bench: each file is
// refused with its one line, from memory and from a file alike, with errno
// EINVAL; a file the table takes comes back as JSON.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tovrik_bench.h>

#include "support/temp_dir.h"

namespace
{

struct BenchCase {
    std::string name;
    std::string text;
    std::optional<std::string> line; // empty: the file is taken
};

// The table's start, for a failure and for ctest's list.
void PrintTo(const BenchCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string from_hex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<BenchCase> cases()
{
    std::ifstream file(BENCH_CASES);
    const nlohmann::json table = nlohmann::json::parse(file, nullptr, false);
    std::vector<BenchCase> found;
    if (table.is_discarded()) {
        return found;
    }
    for (const auto &entry : table["cases"]) {
        BenchCase c{entry["case"], "", std::nullopt};
        if (entry.contains("hex")) {
            c.text = from_hex(entry["hex"]);
        } else {
            for (const auto &line : entry["lines"]) {
                c.text += line.get<std::string>() + "\n";
            }
        }
        if (!entry["line"].is_null()) {
            c.line = entry["line"];
        }
        found.push_back(c);
    }
    return found;
}

// What a call answered: the JSON, or the line and errno of its refusal.
struct Answer {
    std::optional<std::string> json;
    std::string why;
    int error = 0;
};

template <typename Call> Answer answer(Call call)
{
    char why[1024] = "untouched";
    errno = 0;
    char *json = call(why, sizeof why);
    Answer got{std::nullopt, why, errno};
    if (json != nullptr) {
        got.json = json;
        tovrik_bench_free(json);
    }
    return got;
}

TEST(BenchCases, TheTableIsRead)
{
    EXPECT_GT(cases().size(), 40u) << BENCH_CASES;
}

class BenchCaseTest : public ::testing::TestWithParam<BenchCase>
{
};

TEST_P(BenchCaseTest, EachCallGivesTheTablesLine)
{
    const BenchCase &c = GetParam();
    const Answer parsed = answer([&](char *why, size_t size) {
        return tovrik_bench_parse(c.text.data(), c.text.size(), "b.toml", why, size);
    });
    test_support::TempDir dir;
    const std::string path = dir.file("b.toml");
    std::ofstream(path, std::ios::binary) << c.text;
    const Answer read =
        answer([&](char *why, size_t size) { return tovrik_bench_read(path.c_str(), why, size); });
    if (!c.line) {
        ASSERT_TRUE(parsed.json) << parsed.why;
        ASSERT_TRUE(read.json) << read.why;
        EXPECT_TRUE(nlohmann::json::parse(*parsed.json).is_object());
        return;
    }
    EXPECT_FALSE(parsed.json);
    EXPECT_EQ(parsed.why, *c.line);
    EXPECT_EQ(parsed.error, EINVAL);
    EXPECT_FALSE(read.json);
    EXPECT_EQ(read.why, dir.path() + "/" + *c.line);
    EXPECT_EQ(read.error, EINVAL);
}

INSTANTIATE_TEST_SUITE_P(Table, BenchCaseTest, ::testing::ValuesIn(cases()), [](const auto &test) {
    std::string name;
    for (const char c : test.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

} // namespace
