/*
 * Turns the text of a bench file, written in TOML, into a BenchFile: names for relays, inputs and
 * channels, limits for channels, and the simulated answers of inputs and channels. read_bench
 * fetches the bytes from disk and hands them to parse_bench, which checks size, encoding and
 * nesting before the TOML parser runs and then lets BenchReader walk the parsed tables. Reading
 * ends in a complete bench or in one message, with an errno-style code beside it for callers that
 * ask. BenchReader keeps the first mistake it meets, and names must be read before the simulation
 * that refers to them.
 */
#include "tools/common/bench/bench_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "os/message_text.h"
#include "os/unique_fd.h"

#include "bench_units.h"
#include "toml_depth.h"
#include "tools/common/line_words.h"
#include "tools/common/tool_text.h"

namespace bench
{
namespace
{

using tools_common::escaped;
using tools_common::escaped_path;

// Within what the converter can give (-32768..32767 counts), in whole volts.
constexpr double LOWEST_VOLTS = -40.0;
// The assertion below ties this limit to the converter: at full scale, volts times COUNTS_PER_VOLT
// must still fit in 32767, so raising either number too far stops the build.
constexpr double HIGHEST_VOLTS = 40.0;
static_assert(HIGHEST_VOLTS * double{COUNTS_PER_VOLT} <= 32767.0);
constexpr double LONGEST_DELAY_SECONDS = 60.0;
constexpr double LONGEST_RAMP_SECONDS = 3600.0;
constexpr double LARGEST_NOISE_VOLTS = 5.0;
// Limits on the thermistor channel may sit at -40 itself, while simulated temperatures must lie
// above it; heat_answer asks for that with the `above` argument of celsius().
constexpr double COLDEST_CELSIUS = -40.0;
constexpr double HOTTEST_CELSIUS = 125.0;
constexpr double FASTEST_HEATING = 100.0; // degC/s
constexpr std::size_t LONGEST_NAME = 32;

// A mistake found in the file: its line and what is wrong.
struct Mistake {
    // Zero until set. Lines count from 1 as in the TOML source, and parse_bench puts this number
    // after the path in the message.
    long line = 0;
    std::string what;
};

// Shortest form with up to six significant digits, so a limit of -40.0 reads "-40" in a message.
// The longest result of %g for a double is far shorter than the buffer.
std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Line of a value. Mistakes about what was written as a value point here, which can differ from
// the key's line.
long line_of(const toml::node &node)
{
    return static_cast<long>(node.source().begin.line);
}

// Line of a key, used for mistakes about a name or about something absent from its table, where
// there is no value to point at.
long line_of(const toml::key &key)
{
    return static_cast<long>(key.source().begin.line);
}

// The entries of a table in the order the file gives them (toml++ keeps
// them sorted by key).
std::vector<std::pair<const toml::key *, const toml::node *>>
in_file_order(const toml::table &table)
{
    // The pointers refer into `table`, which must outlive the result. Reading in file order makes
    // the reported mistake the earliest one within a table, and makes the later of two clashing
    // names the one that is refused.
    std::vector<std::pair<const toml::key *, const toml::node *>> entries;
    for (const auto &[key, node] : table) {
        entries.emplace_back(&key, &node);
    }
    // Columns break the tie for keys that share a line, as in an inline table { min = ..., max =
    // ... }.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return line_of(*a.first) < line_of(*b.first) ||
               (line_of(*a.first) == line_of(*b.first) &&
                a.first->source().begin.column < b.first->source().begin.column);
    });
    return entries;
}

// Fills the BenchFile it is given from a parsed TOML root. Methods don't return messages: they
// call fail(), which records a mistake, and their callers stop at the next check of mistake_.
// After a mistake the bench may be half filled, so it is to be used only when read() returns
// nothing.
class BenchReader
{
  public:
    // Holds a reference, so the bench must outlive the reader. It should arrive without names,
    // since find() on it decides whether a name is already taken.
    explicit BenchReader(BenchFile &bench) : bench_(bench) {}

    // Walks the top-level parts in file order and stops after the first part with a mistake. A
    // part that is absent is simply not read and leaves its share of the bench as it was.
    std::optional<Mistake> read(const toml::table &root)
    {
        for (const auto &[key, node] : in_file_order(root)) {
            const std::string part(key->str());
            if (part == "relays") {
                names(*key, *node, LineKind::relay, RELAY_COUNT);
            } else if (part == "inputs") {
                names(*key, *node, LineKind::input, DIGITAL_INPUTS);
            } else if (part == "channels") {
                channels(*key, *node);
            } else if (part != "simulate") {
                // "simulate" passes through the chain without being read here; the lookup after
                // the loop handles it.
                fail(line_of(*key),
                     "unknown part '" + escaped(part) +
                         "': a bench file has relays, inputs, channels and simulate");
            }
            if (mistake_) {
                return mistake_;
            }
        }
        // The simulation names lines, so it is read once every name is known.
        if (const toml::node *simulate = root.get("simulate")) {
            // Relay expressions and simulated lines are resolved through bench_.find(), so reading
            // this part in file order would refuse a file that puts simulate above relays.
            simulation(*simulate);
        }
        return mistake_;
    }

  private:
    // Keeps the first mistake and ignores later ones. That lets a method go on with fallback
    // values after a failed step, since a follow-up mistake can't replace the real one.
    void fail(long line, const std::string &what)
    {
        if (!mistake_) {
            mistake_ = Mistake{line, what};
        }
    }

    // Null means the value is not a table and the mistake is already recorded; the caller just
    // returns.
    const toml::table *table_of(const toml::key &key, const toml::node &node, const char *what)
    {
        const toml::table *table = node.as_table();
        if (!table) {
            fail(line_of(key), std::string(what) + " '" + escaped(key.str()) + "' must be a table");
        }
        return table;
    }

    // Accepts a key as a name for a line: allowed characters, length, not a word of the tools, and
    // not yet used. Must run before give_name(), because afterwards the name would be found as its
    // own duplicate.
    bool good_name(const toml::key &key)
    {
        // The casts to unsigned char matter: the ctype functions are undefined for negative
        // values, which a plain char can hold for bytes of 0x80 and above.
        const std::string_view name = key.str();
        const bool first_ok =
            !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        const bool rest_ok = std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
        if (!first_ok || !rest_ok || name.size() > LONGEST_NAME) {
            fail(line_of(key), "name '" + escaped(name) +
                                   "' must start with a letter and hold only letters, digits, "
                                   "'_' and '-' (at most 32)");
            return false;
        }
        // From here the name is known to consist of letters, digits, '_' and '-', so this message
        // can quote it without escaping.
        if (tools_common::grammar_word(name)) {
            fail(line_of(key), "name '" + std::string(name) +
                                   "' is a word of the tools' own (all, none, on, off, high, "
                                   "low, and, or, not)");
            return false;
        }
        // A name is unique across the three kinds, not just within its own: a relay and an input
        // can't both be called "pump". The message gives the line where the name was first used.
        for (const LineKind kind : {LineKind::relay, LineKind::input, LineKind::channel}) {
            if (const auto taken = bench_.find(kind, name)) {
                fail(line_of(key), "name '" + escaped(name) + "' already names " + line_word(kind) +
                                       " " + std::to_string(*taken) + " (line " +
                                       std::to_string(named_line(kind, *taken)) + ")");
                return false;
            }
        }
        return true;
    }

    // Line of the file where a relay, input or channel got its name, or 0 when give_name() has
    // recorded none for it.
    long named_line(LineKind kind, unsigned number) const
    {
        const auto found = lines_.find({kind, number});
        return found == lines_.end() ? 0 : found->second;
    }

    // A line's number: a TOML integer 0..count-1.
    std::optional<unsigned> number(const toml::node &node, LineKind kind, unsigned count,
                                   const std::string &name)
    {
        // value_exact takes a TOML integer only, so 3.0 or "3" gets the "needs a number" message
        // instead of being converted.
        const auto value = node.value_exact<std::int64_t>();
        const std::string range = "0.." + std::to_string(count - 1);
        if (!value) {
            fail(line_of(node),
                 std::string(line_word(kind)) + " '" + escaped(name) + "' needs a number " + range);
            return std::nullopt;
        }
        // Compared while still 64 bits wide and signed. Casting first would let a value such as
        // 4294967296 wrap to 0 and pass as a valid line.
        if (*value < 0 || *value >= count) {
            fail(line_of(node), std::string(line_word(kind)) + " " + std::to_string(*value) +
                                    " is out of range " + range);
            return std::nullopt;
        }
        return static_cast<unsigned>(*value);
    }

    // Gives a line its name and remembers where. A line takes one name only: a second name for the
    // same number is refused, and the first stays in place. Together with good_name() this makes
    // names and lines match one to one.
    void give_name(const toml::key &key, LineKind kind, unsigned line)
    {
        std::string &name = name_slot(kind, line);
        if (!name.empty()) {
            fail(line_of(key), std::string(line_word(kind)) + " " + std::to_string(line) +
                                   " already has the name '" + escaped(name) + "' (line " +
                                   std::to_string(named_line(kind, line)) + ")");
            return;
        }
        name = std::string(key.str());
        // Recorded together with the name, so that the duplicate messages here and in good_name()
        // can point to the earlier line.
        lines_[{kind, line}] = line_of(key);
    }

    // Reference to the stored name, for reading and writing. The index isn't checked here, so
    // `line` must come from number(), which has held it against the count of that kind.
    std::string &name_slot(LineKind kind, unsigned line)
    {
        switch (kind) {
        case LineKind::relay:
            return bench_.relay_names[line];
        case LineKind::input:
            return bench_.input_names[line];
        case LineKind::channel:
            break;
        }
        // Channels are handled after the switch, so that every path returns a reference.
        return bench_.channel_names[line];
    }

    // Reads the relays or inputs part, a table of name = number. The name is judged before its
    // number, and reading ends at the first mistake.
    void names(const toml::key &part, const toml::node &node, LineKind kind, unsigned count)
    {
        const toml::table *table = table_of(part, node, "part");
        if (!table) {
            return;
        }
        for (const auto &[key, value] : in_file_order(*table)) {
            if (!good_name(*key)) {
                return;
            }
            const auto line = number(*value, kind, count, std::string(key->str()));
            if (!line) {
                return;
            }
            give_name(*key, kind, *line);
            if (mistake_) {
                return;
            }
        }
    }

    // Within lowest..highest; with `above`, above lowest (not at it) up to
    // highest.
    std::optional<double> quantity(const toml::node &node, const char *what, Quantity quantity,
                                   double lowest, double highest, bool above = false)
    {
        // Quantities are strings because the unit is part of the value; a bare TOML number is
        // refused, and the message shows the unit to write.
        const auto text = node.value_exact<std::string>();
        if (!text) {
            fail(line_of(node), std::string(what) + " must be a string with its unit, as \"1 " +
                                    unit_word(quantity) + "\"");
            return std::nullopt;
        }
        // An empty result carries the parser's own explanation in `error`, which is put after the
        // name of the entry and key.
        const auto value = parse_quantity(*text, quantity);
        if (!value) {
            fail(line_of(node), std::string(what) + " " + value.error);
            return std::nullopt;
        }
        // Both ends belong to the range unless `above` is set, which shuts out the lowest value:
        // with it, -40 degC is refused and -39.9 is taken.
        if (*value < lowest || (above && *value == lowest) || *value > highest) {
            // Durations are held in seconds but shown in milliseconds, so the 60 s limit on a
            // delay reads "0..60000 ms". Other quantities are shown in the unit they are held in.
            const double scale = quantity == Quantity::duration ? 1000.0 : 1.0;
            const char *unit = quantity == Quantity::duration ? "ms" : unit_word(quantity);
            const std::string range = above ? ": above " + number_text(lowest * scale) + " up to "
                                            : " " + number_text(lowest * scale) + "..";
            fail(line_of(node), std::string(what) + " '" + escaped(*text) + "' is out of range" +
                                    range + number_text(highest * scale) + " " + unit);
            return std::nullopt;
        }
        return value.value;
    }

    // Keys of an entry's table: only those in `known`.
    bool known_keys(const toml::table &table, std::initializer_list<const char *> known,
                    const std::string &entry)
    {
        // Checking every key first means a misspelt optional key is reported instead of silently
        // leaving its default in force.
        for (const auto &[key, node] : in_file_order(table)) {
            (void)node;
            // A structured binding cannot be captured by every compiler we build with.
            const auto *const name = key;
            if (std::none_of(known.begin(), known.end(),
                             [&](const char *word) { return name->str() == word; })) {
                // Lists the accepted keys in the order the caller gave them, for example "channel,
                // min, max".
                std::string list;
                for (const char *word : known) {
                    list += (list.empty() ? "" : ", ") + std::string(word);
                }
                fail(line_of(*key), "unknown key '" + escaped(key->str()) + "' for " + entry +
                                        " (it takes " + list + ")");
                return false;
            }
        }
        return true;
    }

    // A channel is given either as name = number, which stores no limits, or as a table with its
    // number and optional limits, which channel_entry() reads.
    void channels(const toml::key &part, const toml::node &node)
    {
        const toml::table *table = table_of(part, node, "part");
        if (!table) {
            return;
        }
        for (const auto &[key, value] : in_file_order(*table)) {
            if (!good_name(*key)) {
                return;
            }
            const std::string name(key->str());
            if (!value->is_table()) {
                if (const auto line = number(*value, LineKind::channel, ANALOG_CHANNELS, name)) {
                    give_name(*key, LineKind::channel, *line);
                }
            } else {
                channel_entry(*key, *value->as_table(), name);
            }
            if (mistake_) {
                return;
            }
        }
    }

    // Reads a channel written as a table: its number, its name, then the limits. The number has to
    // come first, since it decides whether degC is possible at all and which slot of bench_.limits
    // is filled.
    void channel_entry(const toml::key &key, const toml::table &entry, const std::string &name)
    {
        const std::string what = "channel '" + escaped(name) + "'";
        if (!known_keys(entry, {"channel", "min", "max"}, what)) {
            return;
        }
        // Reported at the name's line, as there is no value to point at.
        const toml::node *number_node = entry.get("channel");
        if (!number_node) {
            fail(line_of(key),
                 what + " needs its number: channel = 0.." + std::to_string(ANALOG_CHANNELS - 1));
            return;
        }
        const auto line = number(*number_node, LineKind::channel, ANALOG_CHANNELS, name);
        if (!line) {
            return;
        }
        give_name(key, LineKind::channel, *line);
        Limits limits;
        // One choice of unit for both limits. Unit and range then follow from it together:
        // -40..125 for degC, -40..40 for volts. On channels other than THERMISTOR_CHANNEL the
        // limits are in volts.
        limits.celsius = *line == THERMISTOR_CHANNEL && in_celsius(entry);
        const Quantity unit = limits.celsius ? Quantity::celsius : Quantity::volts;
        const double lowest = limits.celsius ? COLDEST_CELSIUS : LOWEST_VOLTS;
        const double highest = limits.celsius ? HOTTEST_CELSIUS : HIGHEST_VOLTS;
        if (const toml::node *low = entry.get("min")) {
            limits.low = quantity(*low, (what + " min").c_str(), unit, lowest, highest);
        }
        if (const toml::node *high = entry.get("max")) {
            limits.high = quantity(*high, (what + " max").c_str(), unit, lowest, highest);
        }
        // Equal limits pass. The test needs both, so a channel with only min or only max is fine
        // and leaves the other side unset.
        if (!mistake_ && limits.low && limits.high && *limits.low > *limits.high) {
            fail(line_of(key), what + " min lies above its max");
        }
        bench_.limits[*line] = limits;
    }

    // On the thermistor channel the limits are in degC when either is.
    static bool in_celsius(const toml::table &entry)
    {
        for (const char *key : {"min", "max"}) {
            // A missing key, or one that isn't text, is skipped here; quantity() reports a wrong
            // type later. Without a limit in degC the answer is false and the limits are read as
            // volts.
            if (const auto text = entry[key].value<std::string>()) {
                if (parse_quantity(*text, Quantity::celsius)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Parses a text over relay names. Names are looked up among the relays only, and must already
    // be in the bench, which holds because read() leaves the simulation for last.
    std::optional<RelayExpression> expression(const toml::node &node, const std::string &what)
    {
        const auto text = node.value_exact<std::string>();
        if (!text) {
            fail(line_of(node), what + " must be a string naming relays");
            return std::nullopt;
        }
        const auto parsed = parse_relay_expression(
            *text, [this](std::string_view name) { return bench_.find(LineKind::relay, name); });
        if (!parsed) {
            fail(line_of(node), what + ": " + parsed.error);
            return std::nullopt;
        }
        return *parsed;
    }

    // Reads simulate.inputs and simulate.channels. Other keys are refused, and each entry below
    // them goes to simulated_line().
    void simulation(const toml::node &node)
    {
        const toml::table *simulate = node.as_table();
        if (!simulate) {
            fail(line_of(node), "part 'simulate' must be a table");
            return;
        }
        for (const auto &[key, part] : in_file_order(*simulate)) {
            const std::string word(key->str());
            const toml::table *table = part->as_table();
            if (word != "inputs" && word != "channels") {
                fail(line_of(*key),
                     "unknown part 'simulate." + escaped(word) + "': it has inputs and channels");
            } else if (!table) {
                // `word` is one of the two known words by now, so it needs no escaping.
                fail(line_of(*key), "part 'simulate." + word + "' must be a table");
            } else {
                for (const auto &[name, entry] : in_file_order(*table)) {
                    simulated_line(word == "inputs" ? LineKind::input : LineKind::channel, *name,
                                   *entry);
                    if (mistake_) {
                        return;
                    }
                }
            }
            if (mistake_) {
                return;
            }
        }
    }

    // Resolves the name to a line of the given kind and hands the entry to the reader for it. An
    // input named under simulate.channels isn't found, since the search covers one kind only.
    void simulated_line(LineKind kind, const toml::key &name, const toml::node &node)
    {
        const std::string what = std::string(line_word(kind)) + " '" + escaped(name.str()) + "'";
        const auto line = bench_.find(kind, name.str());
        if (!line) {
            fail(line_of(name), "'" + escaped(name.str()) + "' names no " + line_word(kind) +
                                    " of the bench (name it under [" + line_word(kind) + "s])");
            return;
        }
        const toml::table *entry = node.as_table();
        if (!entry) {
            fail(line_of(name), what + " must be a table");
            return;
        }
        // Three sorts of answer: an input follows relays, the thermistor channel is described by
        // heating in degC, and the remaining channels by voltages.
        if (kind == LineKind::input) {
            input_answer(*line, name, *entry, what);
        } else if (*line == THERMISTOR_CHANNEL) {
            heat_answer(name, *entry, what);
        } else {
            channel_answer(*line, name, *entry, what);
        }
    }

    // A key that must be there.
    const toml::node *needed(const toml::key &name, const toml::table &entry, const char *key,
                             const std::string &what)
    {
        // Only presence is tested here; whether the value has the right type is left to whoever
        // reads it. The mistake points to the entry's name.
        const toml::node *node = entry.get(key);
        if (!node) {
            fail(line_of(name), what + " needs '" + key + "'");
        }
        return node;
    }

    // Optional duration from 0 up to `longest` seconds. An absent key gives zero; so does a bad
    // value, but that has recorded a mistake and the bench won't be used.
    std::chrono::microseconds duration(const toml::table &entry, const char *key,
                                       const std::string &what, double longest)
    {
        const toml::node *node = entry.get(key);
        if (!node) {
            return std::chrono::microseconds(0);
        }
        const auto seconds =
            quantity(*node, (what + " " + key).c_str(), Quantity::duration, 0.0, longest);
        return seconds ? to_microseconds(*seconds) : std::chrono::microseconds(0);
    }

    // An input's simulated state: the relay expression it follows, required, and an optional delay
    // that is zero by default.
    void input_answer(unsigned input, const toml::key &name, const toml::table &entry,
                      const std::string &what)
    {
        if (!known_keys(entry, {"follows", "delay"}, what)) {
            return;
        }
        const toml::node *follows = needed(name, entry, "follows", what);
        if (!follows) {
            return;
        }
        InputAnswer answer;
        answer.input = input;
        if (const auto parsed = expression(*follows, what + " follows")) {
            answer.follows = *parsed;
        }
        answer.delay = duration(entry, "delay", what, LONGEST_DELAY_SECONDS);
        // Reached even when the expression or delay was wrong. The recorded mistake makes
        // parse_bench() drop the whole bench, so the incomplete answer goes nowhere.
        bench_.input_answers.push_back(answer);
    }

    // A voltage that is 0 V when the key is absent. A key that must be present has to be checked
    // with needed() beforehand, as channel_answer() does for "on"; otherwise its absence would
    // pass as 0 V.
    double volts(const toml::table &entry, const char *key, const std::string &what, double lowest,
                 double highest)
    {
        const toml::node *node = entry.get(key);
        if (!node) {
            return 0.0;
        }
        return quantity(*node, (what + " " + key).c_str(), Quantity::volts, lowest, highest)
            .value_or(0.0);
    }

    // A channel's simulated voltage: "when" and "on" are required, while "off", "delay", "ramp"
    // and "noise" fall back to zero.
    void channel_answer(unsigned channel, const toml::key &name, const toml::table &entry,
                        const std::string &what)
    {
        if (!known_keys(entry, {"when", "on", "off", "delay", "ramp", "noise"}, what)) {
            return;
        }
        const toml::node *when = needed(name, entry, "when", what);
        if (!when || !needed(name, entry, "on", what)) {
            return;
        }
        ChannelAnswer answer;
        answer.channel = channel;
        if (const auto parsed = expression(*when, what + " when")) {
            answer.when = *parsed;
        }
        answer.on_volts = volts(entry, "on", what, LOWEST_VOLTS, HIGHEST_VOLTS);
        answer.off_volts = volts(entry, "off", what, LOWEST_VOLTS, HIGHEST_VOLTS);
        answer.delay = duration(entry, "delay", what, LONGEST_DELAY_SECONDS);
        answer.ramp = duration(entry, "ramp", what, LONGEST_RAMP_SECONDS);
        // Starts at 0 rather than at LOWEST_VOLTS, so a negative noise is refused.
        answer.noise_volts = volts(entry, "noise", what, 0.0, LARGEST_NOISE_VOLTS);
        bench_.channel_answers.push_back(answer);
    }

    // Reads a temperature or, depending on `unit`, a rate of change. `otherwise` is returned for
    // an absent key and also after a bad value, where the mistake has been recorded.
    double celsius(const toml::table &entry, const char *key, Quantity unit, double lowest,
                   double highest, double otherwise, const std::string &what, bool above = false)
    {
        const toml::node *node = entry.get(key);
        if (!node) {
            return otherwise;
        }
        return quantity(*node, (what + " " + key).c_str(), unit, lowest, highest, above)
            .value_or(otherwise);
    }

    // Describes the thermistor channel's temperature: which relays heat it, where it starts, how
    // fast it rises and falls, and the highest value it may be given.
    void heat_answer(const toml::key &name, const toml::table &entry, const std::string &what)
    {
        if (!known_keys(entry, {"heats", "from", "rise", "fall", "up_to"}, what)) {
            return;
        }
        const toml::node *heats = needed(name, entry, "heats", what);
        if (!heats || !needed(name, entry, "rise", what) || !needed(name, entry, "up_to", what)) {
            return;
        }
        HeatAnswer answer;
        if (const auto parsed = expression(*heats, what + " heats")) {
            answer.heats = *parsed;
        }
        // The thermistor table answers temperatures above -40, not -40 itself.
        answer.ambient_celsius = celsius(entry, "from", Quantity::celsius, COLDEST_CELSIUS,
                                         HOTTEST_CELSIUS, 25.0, what, true);
        answer.rise_per_second =
            celsius(entry, "rise", Quantity::celsius_per_second, 0.0, FASTEST_HEATING, 0.0, what);
        // Read after the rise because it falls back on it: with rise at 2 degC/s and no "fall",
        // cooling also runs at 2 degC/s.
        answer.fall_per_second = celsius(entry, "fall", Quantity::celsius_per_second, 0.0,
                                         FASTEST_HEATING, answer.rise_per_second, what);
        answer.highest_celsius = celsius(entry, "up_to", Quantity::celsius, COLDEST_CELSIUS,
                                         HOTTEST_CELSIUS, 0.0, what, true);
        // The default start counts too: without "from", an up_to of 20 degC is refused because 20
        // lies below 25. Equal values pass. get("up_to") can't be null here, since needed() has
        // already found the key.
        if (!mistake_ && answer.highest_celsius < answer.ambient_celsius) {
            fail(line_of(*entry.get("up_to")), what + " up_to lies below where it starts (from)");
        }
        bench_.heat = answer;
    }

    // Filled in place; the caller owns it.
    BenchFile &bench_;
    // Empty while the file is good. The loops test it after each entry to know when to stop.
    std::optional<Mistake> mistake_;
    std::map<std::pair<LineKind, unsigned>, long> lines_; // where each line was named
};

// The first line that holds bytes that are not UTF-8, or 0 when there is
// none (the TOML parser names the wrong line for some of them).
long line_not_utf8(std::string_view text)
{
    // Walks the text one character at a time and counts newlines. Counting starts at 1, so a
    // returned 0 can't be mistaken for a line.
    long line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        // Bytes below 0x80 are whole characters. A newline is one of them and never occurs inside
        // a longer UTF-8 sequence, so counting it here is enough.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            line += text[at] == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = utf8_character(text.data() + at, text.size() - at, &code);
        // A length of zero means no valid character starts here, which also covers a sequence cut
        // off by the end of the text.
        if (length == 0) {
            return line;
        }
        at += length;
    }
    return 0;
}

// Start of a message about a place in the file, in the form "path:12: ".
std::string where(const std::string &path, long line)
{
    return escaped_path(path) + ":" + std::to_string(line) + ": ";
}

// The parser's description by the rule of every message: what it quotes
// of the file escaped, and a control character it shows as TOML writes it
// ('\u0000') shown as every other escaped byte ('\x00').
std::string parser_description(std::string_view parser_text)
{
    const std::string description = tools_common::escaped_message(parser_text);
    std::string shown;
    for (std::size_t at = 0; at < description.size(); ++at) {
        const std::string_view rest = std::string_view(description).substr(at);
        // Both backslashes are copied and passed over together. Otherwise the second one could
        // join a following "u0000" from the file's own text and be rewritten as if the parser had
        // shown a control character.
        if (rest.starts_with("\\\\")) { // an escaped backslash
            shown += rest.substr(0, 2);
            ++at;
            continue;
        }
        if (rest.size() >= 6 && rest.starts_with("\\u00") &&
            std::isxdigit(static_cast<unsigned char>(rest[4])) &&
            std::isxdigit(static_cast<unsigned char>(rest[5]))) {
            const int code = std::stoi(std::string(rest.substr(4, 2)), nullptr, 16);
            if (code < 0x20 || code == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", code);
                shown += hex;
                // Five here and one from the loop skip the six characters of the sequence.
                at += 5;
                continue;
            }
        }
        shown += description[at];
    }
    return shown;
}

// Shared by read_bench(), which refuses by the size on disk, and parse_bench(), which refuses by
// the size of the text.
std::string too_large(const std::string &path)
{
    return "bench file '" + escaped_path(path) + "' is larger than " +
           std::to_string(LARGEST_BENCH_FILE / 1024) + " KiB, the most a bench file may hold";
}

// What a path names when it is not a regular file, for the one line.
const char *file_kind(mode_t mode)
{
    // Symbolic links have no case of their own: stat() follows them, so the mode is that of the
    // target.
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return S_ISSOCK(mode) ? "a socket" : "not a file";
}

} // namespace

// The word for a kind in messages. simulated_line() adds an "s" to it to name the part of the
// file, so "relay" must stay the singular of "relays".
const char *line_word(LineKind kind)
{
    switch (kind) {
    case LineKind::relay:
        return "relay";
    case LineKind::input:
        return "input";
    case LineKind::channel:
        break;
    }
    return "channel";
}

// Number of the line with this name, or nothing. good_name() keeps names unique in a parsed bench,
// so the first match is the only one.
std::optional<unsigned> BenchFile::find(LineKind kind, std::string_view name) const
{
    const auto search = [name](const auto &names) -> std::optional<unsigned> {
        for (unsigned i = 0; i < names.size(); ++i) {
            // Lines without a name hold an empty string; skipping them keeps a search for "" from
            // matching the first unnamed line.
            if (!names[i].empty() && names[i] == name) {
                return i;
            }
        }
        return std::nullopt;
    };
    switch (kind) {
    case LineKind::relay:
        return search(relay_names);
    case LineKind::input:
        return search(input_names);
    case LineKind::channel:
        break;
    }
    return search(channel_names);
}

const std::string &BenchFile::name_of(LineKind kind, unsigned number) const
{
    // Static so that a reference to it stays valid after the call. It answers for numbers out of
    // range, which therefore look the same as a line without a name.
    static const std::string none;
    switch (kind) {
    case LineKind::relay:
        return number < relay_names.size() ? relay_names[number] : none;
    case LineKind::input:
        return number < input_names.size() ? input_names[number] : none;
    case LineKind::channel:
        break;
    }
    return number < channel_names.size() ? channel_names[number] : none;
}

// Parses text already in memory; `path` is used for messages and stored in the bench, not opened.
// `error` is 0 on success, EFBIG for too much text and EINVAL for any mistake in it.
Parsed<BenchFile> parse_bench(std::string_view text, const std::string &path, int &error)
{
    // Set in advance so that the failing returns below carry it without each one repeating it.
    error = EINVAL;
    if (text.size() > LARGEST_BENCH_FILE) {
        error = EFBIG;
        return {std::nullopt, too_large(path)};
    }
    // Comes before the parser so that the message names the right line.
    if (const long line = line_not_utf8(text)) {
        return {std::nullopt, where(path, line) + "not UTF-8 text"};
    }
    // Depth is measured on the raw text, so a file nested too deeply is turned away before the
    // parser works through it.
    if (const auto line = line_nested_deeper(text, DEEPEST_BENCH_NESTING)) {
        return {std::nullopt, where(path, *line) + "tables and arrays nested more than " +
                                  std::to_string(DEEPEST_BENCH_NESTING) + " deep"};
    }
    toml::table root;
    try {
        // Failure arrives as an exception, which is turned into an ordinary result here, with the
        // parser's line and its description in escaped form.
        root = toml::parse(text, path);
    } catch (const toml::parse_error &failed) {
        return {std::nullopt, where(path, static_cast<long>(failed.source().begin.line)) +
                                  parser_description(failed.description())};
    }
    BenchFile bench;
    bench.path = path;
    // The reader lives only for this expression. Its mistake is returned by value, so it remains
    // usable after the reader is gone.
    if (const auto mistake = BenchReader(bench).read(root)) {
        return {std::nullopt, where(path, mistake->line) + mistake->what};
    }
    error = 0;
    return {bench, {}};
}

// For callers that need only the message, not the code.
Parsed<BenchFile> parse_bench(std::string_view text, const std::string &path)
{
    int error = 0;
    return parse_bench(text, path, error);
}

// Reads a regular file and parses it. `error` gets the system's errno when a call fails, EISDIR
// for a directory, EINVAL for another kind of file, EFBIG when too large, and otherwise whatever
// parse_bench() sets.
Parsed<BenchFile> read_bench(const std::string &path, int &error)
{
    const auto refused = [&path, &error](int code, const std::string &why) -> Parsed<BenchFile> {
        error = code;
        return {std::nullopt, "bench file '" + escaped_path(path) + "': " + why};
    };
    // Looked at before it is opened: opening a device may do something, and
    // a FIFO's open waits for a writer.
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        return refused(errno, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return refused(S_ISDIR(info.st_mode) ? EISDIR : EINVAL,
                       std::string(file_kind(info.st_mode)) + ", not a regular file");
    }
    // Without blocking, and looked at again, in case another file took its
    // name in between.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        return refused(errno, std::strerror(errno));
    }
    // Asks about the open descriptor rather than the path, so the kind and size checked from here
    // on belong to the very file that is read.
    if (::fstat(file.get(), &info) != 0) {
        return refused(errno, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return refused(S_ISDIR(info.st_mode) ? EISDIR : EINVAL,
                       std::string(file_kind(info.st_mode)) + ", not a regular file");
    }
    // Refuses early by the reported size. The loop below keeps its own bound, because the size can
    // change after this check.
    if (static_cast<std::uint64_t>(info.st_size) > LARGEST_BENCH_FILE) {
        error = EFBIG;
        return {std::nullopt, too_large(path)};
    }
    // At most one byte past the limit, however the file grows meanwhile.
    std::string text;
    char block[65536];
    while (text.size() <= LARGEST_BENCH_FILE) {
        // The extra byte is what reveals a file that grew: at LARGEST_BENCH_FILE + 1 bytes the
        // loop ends and parse_bench() answers EFBIG. Stopping exactly at the limit would cut the
        // text short without notice.
        const std::size_t room = std::min(sizeof block, LARGEST_BENCH_FILE + 1 - text.size());
        const ssize_t got = ::read(file.get(), block, room);
        // A signal interrupted the read before it delivered data; trying again loses nothing.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refused(errno, std::strerror(errno));
        }
        // Zero is the end of the file. A short read isn't, so the loop goes on until it sees zero
        // or passes the limit.
        if (got == 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    return parse_bench(text, path, error);
}

// As above, for callers that need only the message.
Parsed<BenchFile> read_bench(const std::string &path)
{
    int error = 0;
    return read_bench(path, error);
}

} // namespace bench
