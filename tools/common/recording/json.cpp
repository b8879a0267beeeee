/*
 * Turns samples and bench names into JSON lines and reads such lines back. Writing builds a JSON
 * value and lets json_line make the text. Reading runs read_flat_object over one line with a
 * collector that takes the members as they come: a lenient one for headers, which passes over what
 * it does not know, and a strict one for samples, whose first complaint ends the read. What only
 * the whole line can show, such as a missing member, is checked once the parser has returned. Each
 * read makes its own collector, so no state lasts from one line to the next.
 */
#include "tools/common/recording/json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "fields.h"
#include "flat_json.h"
#include "tools/common/json_value.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/time.h"
#include "tools/common/tool_text.h"

namespace recording
{

std::string jsonl_header(const HeaderNames &names)
{
    // Generic because the three name arrays differ in length and so in type. An entry's place is
    // its line number, so a line without a name must still push its empty text.
    const auto list = [](const auto &lines) {
        tools_common::Json array = tools_common::Json::array();
        for (const std::string &name : lines) {
            array.push_back(name);
        }
        return array;
    };
    const tools_common::Json header = {{"format", "tovrik-log"},
                                       {"version", RECORDING_VERSION},
                                       {"input_names", list(names.inputs)},
                                       {"relay_names", list(names.relays)},
                                       {"channel_names", list(names.channels)}};
    return tools_common::json_line(header);
}

std::string json_sample(const std::string &time, const Sample &sample)
{
    using tools_common::Json;
    using tools_common::json_rounded;
    Json counts = Json::array();
    Json volts = Json::array();
    for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
        // The converter word goes out in its signed reading: 0xFFFF is written as -1, where the
        // unsigned field itself would give 65535.
        counts.push_back(static_cast<std::int16_t>(sample.counts[channel]));
        volts.push_back(json_rounded(sample.volts[channel], 3));
    }
    // A temperature outside the table is written as null, so that the marker value never looks
    // like a reading; SampleMembers::celsius turns null back into the marker.
    Json line = {
        {"time", time},
        {"inputs", sample.inputs},
        {"relays", sample.relays},
        {"counts", counts},
        {"volts", volts},
        {"degC", celsius_valid(sample.celsius) ? json_rounded(sample.celsius, 2) : Json(nullptr)}};
    std::string text = tools_common::json_line(line);
    text.pop_back(); // the caller ends the line
    return text;
}

namespace
{

// What a header line holds that a reader needs: the names and anything else
// are passed over.
class HeaderMembers final : public FlatMembers
{
  public:
    // Format and version stay empty when absent or of the wrong type; the names stay blank until
    // copy_names() has run.
    JsonlHeader header;

    // Each kind of line by the word its keys start with.
    std::array<std::pair<std::string_view, std::vector<std::string> *>, 3> kinds()
    {
        // Pointers into this object, so that member() and item() write in place. Vectors give
        // three lists of different lengths one type, which lets a single loop serve them all.
        return {{{"input", &inputs_}, {"relay", &relays_}, {"channel", &channels_}}};
    }
    // Must run after the parse and before the header is handed out. The copies fit because each
    // vector has the size of its target array and is never resized.
    void copy_names()
    {
        std::copy(inputs_.begin(), inputs_.end(), header.names.inputs.begin());
        std::copy(relays_.begin(), relays_.end(), header.names.relays.begin());
        std::copy(channels_.begin(), channels_.end(), header.names.channels.begin());
    }

  private:
    std::vector<std::string> inputs_ = std::vector<std::string>(DIGITAL_INPUTS);
    std::vector<std::string> relays_ = std::vector<std::string>(RELAY_COUNT);
    std::vector<std::string> channels_ = std::vector<std::string>(RECORDING_CHANNELS);

  public:
    // Never ends the read: an unknown key or a value of the wrong type leaves the header as it
    // was. A repeated "format" or "version" takes the last value, unlike a sample's members, which
    // may not repeat.
    std::string member(std::string_view key, const FlatValue &value) override
    {
        if (key == "format" && value.kind == FlatValue::Kind::string) {
            header.format = value.text;
        } else if (key == "version" && value.kind == FlatValue::Kind::number) {
            header.version = number_text(value);
        } else if (value.kind == FlatValue::Kind::string) {
            // An earlier build's names: "relay5":"uut_power".
            for (const auto &[what, lines] : kinds()) {
                if (key.starts_with(what)) {
                    // What follows the word must be a line number within the list: "relay5" leaves
                    // "5" and sets relay entry 5, while a number past the end is dropped.
                    const auto line = tools_common::whole_number(key.substr(what.size()));
                    if (line && *line >= 0 && static_cast<std::size_t>(*line) < lines->size()) {
                        (*lines)[static_cast<std::size_t>(*line)] = std::string(value.text);
                    }
                }
            }
        }
        return {};
    }
    std::string item(std::string_view key, std::size_t index, const FlatValue &value) override
    {
        for (const auto &[what, lines] : kinds()) {
            // The length test leaves no room between the word and "_names": "input_names" has 5 +
            // 6 = 11 characters, so "input_x_names" does not match. An entry that is no string is
            // skipped but still uses up its index, so later names do not shift.
            if (key.size() == what.size() + 6 && key.starts_with(what) && key.ends_with("_names") &&
                index < lines->size() && value.kind == FlatValue::Kind::string) {
                (*lines)[index] = std::string(value.text);
            }
        }
        return {};
    }
    std::string array_end(std::string_view, std::size_t) override { return {}; }
};

// The members of version 1, each a bit of what a sample has been given.
enum Member : unsigned {
    // Powers of two, so that one word holds any set of them: after time and counts, `seen` is 1 |
    // 8 = 9. NONE has no bit and marks a key outside version 1.
    NONE = 0,
    TIME = 1,
    INPUTS = 2,
    RELAYS = 4,
    COUNTS = 8,
    VOLTS = 16,
    DEGC = 32
};

struct MemberName {
    Member member;
    const char *key;
};
// Each key listed here is required in a sample, and the order decides which missing one
// parse_jsonl_sample reports.
constexpr MemberName MEMBERS[] = {{TIME, "time"},     {INPUTS, "inputs"}, {RELAYS, "relays"},
                                  {COUNTS, "counts"}, {VOLTS, "volts"},   {DEGC, "degC"}};

Member member_of(std::string_view key)
{
    for (const MemberName &name : MEMBERS) {
        if (key == name.key) {
            return name.member;
        }
    }
    return NONE;
}

// Serves both a value that is no array and an array of the wrong length, for which `what` is a
// text such as "10 entries".
std::string no_array(std::string_view key, const std::string &what)
{
    return std::string(key) + " has " + what + " where a sample has an array of " +
           std::to_string(RECORDING_CHANNELS);
}

// A sample's members, checked one by one as the line is read.  Integers are
// taken as the whole numbers the parser read, never through a double; a
// number written with a fraction or an exponent (2.0, 1e3) is no whole
// number, as in the CSV form.
class SampleMembers final : public FlatMembers
{
  public:
    Sample sample;
    // The Member bits met so far. The sample's fields have defaults, so only this tells a missing
    // "inputs" from one given as 0.
    unsigned seen = 0;

    std::string member(std::string_view key, const FlatValue &value) override
    {
        const Member which = member_of(key);
        if (which == NONE) {
            return {}; // other members are no part of version 1 and are passed over
        }
        // Tested before the value is looked at, so a repeat is refused even when both values
        // agree.
        if (seen & which) {
            return "the sample has \"" + std::string(key) + "\" twice";
        }
        seen |= which;
        switch (which) {
        case TIME:
            return time(value);
        case INPUTS:
            return inputs(value);
        case RELAYS:
            return relays(value);
        case COUNTS:
        case VOLTS:
            // Only the array's start is known here; its entries follow through item() and its
            // length is judged in array_end().
            return value.kind == FlatValue::Kind::array ? std::string()
                                                        : no_array(key, shown(value));
        case DEGC:
            return celsius(value);
        case NONE:
            break;
        }
        return {};
    }

    std::string item(std::string_view key, std::size_t index, const FlatValue &value) override
    {
        // Keeps writes inside the sample's fixed arrays: of 12 entries, 0 to 10 are stored and the
        // last is passed over, then array_end() refuses the line with the true total.
        if (index >= RECORDING_CHANNELS) {
            return {}; // array_end says how many there are
        }
        switch (member_of(key)) {
        case COUNTS:
            return count(index, value);
        case VOLTS:
            return volts(index, value);
        // Entries under an unknown key. An array under "time", "inputs", "relays" or "degC" was
        // already refused by member().
        default:
            return {};
        }
    }

    std::string array_end(std::string_view key, std::size_t items) override
    {
        const Member which = member_of(key);
        // A short or empty array can only be caught here, since item() sees just the entries that
        // exist.
        if ((which == COUNTS || which == VOLTS) && items != RECORDING_CHANNELS) {
            return no_array(key, std::to_string(items) + " entries");
        }
        return {};
    }

  private:
    std::string time(const FlatValue &value)
    {
        if (value.kind != FlatValue::Kind::string) {
            return "time " + shown(value) + " is not a string";
        }
        const Parsed<std::int64_t> time = parse_recording_time(value.text);
        if (!time) {
            return time.error;
        }
        sample.time_ns = *time;
        return {};
    }

    std::string inputs(const FlatValue &value)
    {
        // The range is checked on the 64-bit value, before the cast, which would wrap 4294967296
        // to 0.
        if (value.kind != FlatValue::Kind::number || !value.whole || value.whole_value < 0 ||
            value.whole_value > 0xFFFFFFFFLL) {
            return "inputs " + shown(value) + " is not a 32-bit word 0..4294967295";
        }
        sample.inputs = static_cast<std::uint32_t>(value.whole_value);
        return {};
    }

    std::string relays(const FlatValue &value)
    {
        if (value.kind != FlatValue::Kind::number || !value.whole) {
            return "relays " + shown(value) + " is not a whole number";
        }
        // The value is passed on unnarrowed, and the sample changes only when relay_bits accepts
        // it.
        const Parsed<std::uint32_t> bits = relay_bits(value.whole_value, number_text(value));
        if (!bits) {
            return bits.error;
        }
        sample.relays = *bits;
        return {};
    }

    std::string count(std::size_t channel, const FlatValue &value)
    {
        if (value.kind != FlatValue::Kind::number) {
            return column_name("count", channel) + " " + shown(value) + " is not a whole number";
        }
        // The direct way for whole numbers. Anything else, such as 2.0 or a whole number that
        // count_of turns down, goes on to count_word as text, with the column's name.
        if (const auto word = value.whole ? count_of(value.whole_value) : std::nullopt) {
            sample.counts[channel] = *word;
            return {};
        }
        const Parsed<std::uint16_t> word =
            count_word(column_name("count", channel), number_text(value));
        if (!word) {
            return word.error;
        }
        sample.counts[channel] = *word;
        return {};
    }

    std::string volts(std::size_t channel, const FlatValue &value)
    {
        // A number too large for a double, such as 1e999, arrives as not finite and is refused. An
        // accepted value is stored without comparing it to the channel's count.
        if (value.kind != FlatValue::Kind::number || !std::isfinite(value.number)) {
            return column_name("volts", channel) + " " + shown(value) + " is not a number";
        }
        sample.volts[channel] = value.number;
        return {};
    }

    std::string celsius(const FlatValue &value)
    {
        if (value.kind == FlatValue::Kind::null) {
            sample.celsius = TOVRIK_TEMP_INVALID;
            return {};
        }
        if (value.kind != FlatValue::Kind::number || !std::isfinite(value.number)) {
            return "degC " + shown(value) + " is neither a number nor null";
        }
        sample.celsius = value.number;
        return {};
    }
};

} // namespace

std::optional<JsonlHeader> read_jsonl_header(std::string_view line)
{
    HeaderMembers members;
    // HeaderMembers raises no message of its own, so one here means the text is not a flat object.
    // Its wording is dropped.
    if (!read_flat_object(line, members, "the header").empty()) {
        return std::nullopt;
    }
    members.copy_names();
    return members.header;
}

Parsed<Sample> parse_jsonl_sample(std::string_view line)
{
    SampleMembers members;
    if (std::string problem = read_flat_object(line, members, "the sample"); !problem.empty()) {
        return failed<Sample>(std::move(problem));
    }
    // Members may come in any order, so absence is known only now. A line lacking both "degC" and
    // "relays" is refused for "relays", which stands first in the table.
    for (const MemberName &name : MEMBERS) {
        if (!(members.seen & name.member)) {
            return failed<Sample>(std::string("the sample has no \"") + name.key + "\"");
        }
    }
    return good(members.sample);
}

} // namespace recording
