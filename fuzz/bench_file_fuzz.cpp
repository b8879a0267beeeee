// Any bytes as a bench file, through the whole reader (the TOML, the
// parts, names, numbers, units, limits, relay expressions): either a bench
// whose every name and limit holds what the format promises, or one
// printable line naming the file, never a crash, a hang or a deep stack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tools/common/bench/bench_file.h"
#include "utf8_check.h"

namespace
{

using bench::LineKind;

template <typename Names>
void names_hold(const bench::BenchFile &file, const Names &names, LineKind kind)
{
    for (unsigned line = 0; line < names.size(); ++line) {
        if (names[line].empty()) {
            continue;
        }
        FUZZ_CHECK(names[line].size() <= 32);
        FUZZ_CHECK(file.find(kind, names[line]) == line);
        FUZZ_CHECK(file.name_of(kind, line) == names[line]);
    }
}

void expression_holds(const bench::RelayExpression &expression)
{
    FUZZ_CHECK(!expression.steps.empty());
    for (const auto &step : expression.steps) {
        FUZZ_CHECK(step.op != bench::RelayExpression::Op::relay || step.relay < RELAY_COUNT);
    }
    // Worked out against a few relay words: all off, all on, alternate.
    for (const std::uint32_t relays : {0u, 0xFFFFFu, 0x55555u, 0xAAAAAu}) {
        (void)expression.holds(relays);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto read = bench::parse_bench(text, "b.toml");
    FUZZ_CHECK(read.value.has_value() == read.error.empty());
    if (!read) {
        FUZZ_CHECK(printable_utf8(read.error));
        FUZZ_CHECK(read.error.starts_with("b.toml:") ||
                   read.error.starts_with("bench file 'b.toml'"));
        return 0;
    }
    const bench::BenchFile &file = *read.value;
    names_hold(file, file.relay_names, LineKind::relay);
    names_hold(file, file.input_names, LineKind::input);
    names_hold(file, file.channel_names, LineKind::channel);
    for (const bench::Limits &limits : file.limits) {
        FUZZ_CHECK(!limits.low || !limits.high || *limits.low <= *limits.high);
    }
    for (const auto &answer : file.input_answers) {
        FUZZ_CHECK(answer.input < DIGITAL_INPUTS);
        FUZZ_CHECK(answer.delay.count() >= 0);
        expression_holds(answer.follows);
    }
    for (const auto &answer : file.channel_answers) {
        FUZZ_CHECK(answer.channel < ANALOG_CHANNELS);
        FUZZ_CHECK(answer.on_volts >= -40.0 && answer.on_volts <= 40.0);
        FUZZ_CHECK(answer.noise_volts >= 0.0 && answer.noise_volts <= 5.0);
        expression_holds(answer.when);
    }
    if (file.heat) {
        FUZZ_CHECK(file.heat->ambient_celsius > -40.0 && file.heat->ambient_celsius <= 125.0);
        FUZZ_CHECK(file.heat->highest_celsius >= file.heat->ambient_celsius);
        expression_holds(file.heat->heats);
    }
    return 0;
}
