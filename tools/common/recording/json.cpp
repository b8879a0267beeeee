#include "tools/common/recording/json.h"

#include <charconv>
#include <vector>

#include "tools/common/json_value.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/fields.h"
#include "tools/common/recording/time.h"
#include "tools/common/tool_text.h"

namespace recording
{
namespace
{

// One value of the flat objects a recording holds: a string, a number (its
// text), null, true, false, or an array of those scalars.
struct JsonValue {
    enum class Kind { string, number, null, boolean, array } kind = Kind::null;
    std::string text;             // string: its characters; number: as written
    std::vector<JsonValue> items; // array
};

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
        if (!take('}')) {
            while (true) {
                skip_space();
                std::string key;
                if (!string_value(key)) {
                    return "has no member name where one belongs";
                }
                skip_space();
                if (!take(':')) {
                    return "has no ':' after \"" + tools_common::escaped(key) + "\"";
                }
                JsonValue value;
                if (!scalar_or_array(value)) {
                    return "has a value of \"" + tools_common::escaped(key) +
                           "\" that is not a flat JSON value";
                }
                if (std::string problem = member(key, value); !problem.empty()) {
                    return problem;
                }
                skip_space();
                if (take('}')) {
                    break;
                }
                if (!take(',')) {
                    return "has no ',' or '}' after the value of \"" + tools_common::escaped(key) +
                           "\"";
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
    bool take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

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
        if (!take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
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
        return false;
    }

    // The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number_value(std::string &out)
    {
        const std::size_t start = at_;
        take('-');
        if (take('0')) {
        } else if (at_ < text_.size() && text_[at_] >= '1' && text_[at_] <= '9') {
            skip_digits();
        } else {
            return false;
        }
        if (take('.') && !skip_digits()) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (!skip_digits()) {
                return false;
            }
        }
        out = std::string(text_.substr(start, at_ - start));
        return true;
    }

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

std::string json_shown(const JsonValue &value)
{
    switch (value.kind) {
    case JsonValue::Kind::string:
        return recording::quoted("\"" + value.text + "\"");
    case JsonValue::Kind::number:
        return recording::quoted(value.text);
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
    if (value.kind != JsonValue::Kind::number) {
        return std::nullopt;
    }
    return tools_common::whole_number(value.text);
}

} // namespace

std::string jsonl_header(const HeaderNames &names)
{
    std::string header =
        "{\"format\":\"tovrik-log\",\"version\":" + std::to_string(RECORDING_VERSION);
    const auto add = [&header](const char *what, const auto &lines) {
        for (std::size_t line = 0; line < lines.size(); ++line) {
            if (!lines[line].empty()) {
                header += ",\"" + std::string(what) + std::to_string(line) +
                          "\":" + tools_common::json_string(lines[line]);
            }
        }
    };
    add("input", names.inputs);
    add("relay", names.relays);
    add("channel", names.channels);
    return header + "}\n";
}

std::string json_sample(const std::string &time, const Sample &sample)
{
    using tools_common::Json;
    using tools_common::json_rounded;
    Json counts = Json::array();
    Json volts = Json::array();
    for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
        counts.push_back(static_cast<std::int16_t>(sample.counts[channel]));
        volts.push_back(json_rounded(sample.volts[channel], 3));
    }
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

std::optional<JsonlHeader> read_jsonl_header(std::string_view line)
{
    JsonlHeader header;
    FlatJson json(line);
    const bool whole =
        json.object([&](const std::string &key, const JsonValue &value) -> std::string {
                if (key == "format" && value.kind == JsonValue::Kind::string) {
                    header.format = value.text;
                } else if (key == "version" && value.kind == JsonValue::Kind::number) {
                    header.version = value.text;
                }
                return {};
            })
            .empty();
    if (!whole) {
        return std::nullopt;
    }
    return header;
}

Parsed<Sample> parse_jsonl_sample(std::string_view line)
{
    Sample sample;
    enum Seen : unsigned { TIME = 1, INPUTS = 2, RELAYS = 4, COUNTS = 8, VOLTS = 16, DEGC = 32 };
    unsigned seen = 0;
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
            const bool counts = key == "counts";
            if (std::string twice = once(counts ? COUNTS : VOLTS, key); !twice.empty()) {
                return twice;
            }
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
                    sample.volts[ch] = decimal_value(item.text);
                    continue;
                }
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
            sample.celsius = value.kind == JsonValue::Kind::null ? TOVRIK_TEMP_INVALID
                                                                 : decimal_value(value.text);
        }
        // Other members are no part of version 1 and are passed over.
        in_member = false;
        return {};
    });
    if (!problem.empty()) {
        return failed<Sample>(in_member ? problem : "the sample " + problem);
    }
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

} // namespace recording
