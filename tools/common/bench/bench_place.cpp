/*
 * Picks the bench file for a run, keeps the loaded bench for the whole process, and translates
 * between line numbers and names with it. The bench and its source live in two function-local
 * statics, which load_bench() resets and then fills together. The lookups and text helpers read
 * the bench through current(), so their answers depend on load_bench() or set_current() having run
 * first. Before that they see an empty bench, and lines go by number alone. An empty path is the
 * sign of "no bench" throughout.
 */
#include "tools/common/bench/bench_place.h"

#include <cstdlib>
#include <sys/stat.h>

#include "tools/common/json_value.h"
#include "tools/common/tool_text.h"

namespace bench
{
namespace
{

BenchFile &run_bench()
{
    // Built on first use, so a call made during another file's static initialisation still finds a
    // constructed bench.
    static BenchFile bench;
    return bench;
}

BenchSource &run_source()
{
    static BenchSource source = BenchSource::none;
    return source;
}

unsigned line_count(LineKind kind)
{
    switch (kind) {
    case LineKind::relay:
        return RELAY_COUNT;
    case LineKind::input:
        return DIGITAL_INPUTS;
    case LineKind::channel:
        break;
    }
    return ANALOG_CHANNELS;
}

} // namespace

BenchChoice bench_choice(const std::string &option, bool no_bench)
{
    // Tested first, so no_bench wins even over a file named by the option.
    if (no_bench) {
        return {};
    }
    if (!option.empty()) {
        return {option, BenchSource::option};
    }
    if (const char *variable = std::getenv("TOVRIK_BENCH"); variable && *variable) {
        return {variable, BenchSource::variable};
    }
    struct stat info {
    };
    // Only asks whether the name exists. A directory called bench.toml is chosen too; read_bench()
    // then refuses it, and load_bench() turns that into the warning.
    if (::stat(DEFAULT_BENCH_FILE, &info) == 0) {
        return {DEFAULT_BENCH_FILE, BenchSource::found};
    }
    return {};
}

const char *source_text(BenchSource source)
{
    switch (source) {
    case BenchSource::option:
        return "--bench";
    case BenchSource::variable:
        return "TOVRIK_BENCH";
    case BenchSource::found:
        return "working directory";
    case BenchSource::none:
        break;
    }
    return "";
}

tools_common::Parsed<bool> load_bench(const std::string &option, bool no_bench,
                                      std::string &warning)
{
    // All three are cleared before anything can fail, so a refused second load leaves no bench
    // rather than the names and limits of the first.
    warning.clear();
    set_current({});
    run_source() = BenchSource::none;
    const BenchChoice choice = bench_choice(option, no_bench);
    if (choice.path.empty()) {
        return {true, {}};
    }
    auto bench = read_bench(choice.path);
    if (!bench) {
        // Only a file nobody asked for is let off with a warning. One named by the option or the
        // variable returns its error, since going on would silently drop limits the user expects.
        if (choice.source == BenchSource::found) {
            warning = "warning: ./" + std::string(DEFAULT_BENCH_FILE) + " not used (" +
                      bench.error +
                      "); lines are taken by number and all (--no-bench skips the file)";
            return {true, {}};
        }
        return {std::nullopt, bench.error};
    }
    set_current(*bench.value);
    run_source() = choice.source;
    return {true, {}};
}

BenchSource current_source()
{
    return run_source();
}

const BenchFile &current()
{
    return run_bench();
}

void set_current(BenchFile bench)
{
    // Replaces the contents of the one shared object, so references from current() see the new
    // bench. The source is not touched here, which is why load_bench() sets it separately.
    run_bench() = std::move(bench);
}

tools_common::Parsed<unsigned> line_number(std::string_view word, LineKind kind)
{
    const unsigned count = line_count(kind);
    const std::string what = line_word(kind);
    // A word made only of digits is always taken as a number and never looked up as a name. A sign
    // makes it a non-number: "+5" goes to the name lookup.
    const bool digits =
        !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
        // Past the last line the number stays out of range, however long.
        unsigned long value = 0;
        for (const char c : word) {
            // Stopping once the value reaches count keeps the multiplication from overflowing.
            // With 20 relays "99999999999" stops at 99, while "007" gives 7.
            if (value >= count) {
                break;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        // Needed after the loop as well, because the last digit can take the value past the end:
        // "25" goes from 2 to 25 with no further turn to notice it.
        if (value >= count) {
            return {std::nullopt, tools_common::out_of_range(
                                      what + " " + tools_common::escaped(word), 0, count - 1)};
        }
        return {static_cast<unsigned>(value), {}};
    }
    if (const auto named = current().find(kind, word)) {
        return {*named, {}};
    }
    const std::string message = what + " '" + tools_common::escaped(word) + "' is not a number " +
                                tools_common::range_text(0, count - 1);
    if (current().path.empty()) {
        return {std::nullopt, message};
    }
    return {std::nullopt,
            message + " or a " + what + "'s name in " + tools_common::escaped_path(current().path)};
}

std::string labelled(LineKind kind, unsigned number)
{
    const std::string &name = current().name_of(kind, number);
    return name.empty() ? std::to_string(number) : std::to_string(number) + " " + name;
}

std::string labelled_bits(LineKind kind, std::uint32_t bits, int count)
{
    std::string text;
    for (int bit = 0; bit < count; ++bit) {
        if ((bits >> bit) & 1u) {
            const std::string &name = current().name_of(kind, static_cast<unsigned>(bit));
            text +=
                (text.empty() ? "" : " ") + std::to_string(bit) + (name.empty() ? "" : "=" + name);
        }
    }
    return text;
}

tools_common::Json name_json(LineKind kind, unsigned number)
{
    const std::string &name = current().name_of(kind, number);
    return name.empty() ? tools_common::Json() : tools_common::Json(name);
}

tools_common::Json names_json()
{
    // Null tells "no bench" apart from a bench that names nothing, which gives three empty
    // objects.
    if (current().path.empty()) {
        return nullptr;
    }
    // A generic lambda, because the three name arrays differ in length and so in type.
    const auto part = [](const auto &names) {
        tools_common::Json object = tools_common::Json::object();
        for (unsigned i = 0; i < names.size(); ++i) {
            if (!names[i].empty()) {
                object[std::to_string(i)] = names[i];
            }
        }
        return object;
    };
    return {{"relays", part(current().relay_names)},
            {"inputs", part(current().input_names)},
            {"channels", part(current().channel_names)}};
}

} // namespace bench
