/*
 * Reads one JSON object whose values are scalars or arrays of scalars, and passes them on as they
 * are parsed, without building a tree. read_flat_object runs nlohmann's SAX parser over the text
 * with a FlatHandler, which follows its place in the object and calls the FlatMembers given by the
 * caller. A non-empty answer from FlatMembers stops the parser and becomes the result. Syntax
 * errors are reworded from the handler's place and the parser's message.
 */
#include "flat_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "os/message_text.h"
#include "tools/common/tool_text.h"

namespace recording
{
namespace
{

using Json = nlohmann::json;

// nlohmann's code for a number too large for a double.
constexpr int NUMBER_OVERFLOW = 406;
// How much of the line a message shows on either side of the byte the
// parser stopped at.
constexpr std::size_t SHOWN_BYTES = 16;

// The bytes around `at`, up to SHOWN_BYTES on either side, cut between
// characters: so that what a message shows escaped is only what the file
// holds that is not UTF-8, with the text around it that says where.
std::string_view piece_around(std::string_view text, std::size_t at)
{
    // For `at` 40 the piece starts at byte 24 and ends no later than byte 56. A UTF-8 character
    // has at most three continuation bytes, so three steps back reach its first byte.
    std::size_t start = at > SHOWN_BYTES ? at - SHOWN_BYTES : 0;
    for (int back = 0; back < 3 && start > 0 && start < text.size() &&
                       (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
         ++back) {
        --start; // not from inside a character
    }
    std::size_t end = start;
    while (end < text.size()) {
        std::uint32_t code = 0;
        const std::size_t length = utf8_character(text.data() + end, text.size() - end, &code);
        // A byte that begins no valid character counts as one, so the walk moves on through broken
        // text.
        const std::size_t step = length == 0 ? 1 : length;
        if (end + step > at + SHOWN_BYTES) {
            break;
        }
        end += step;
    }
    return text.substr(start, end - start);
}

// Where in the object the parser is: what it has met last.
enum class Place { before, opened, key, value, array, closed };

// Turns parser events into calls on FlatMembers. For "a":[1,2] these are member() with an array
// value, item() with index 0 and 1, then array_end() with 2. Returning false from an event stops
// the parser. The text and the subject are held as views and must outlive the handler.
class FlatHandler final : public nlohmann::json_sax<Json>
{
  public:
    FlatHandler(std::string_view text, FlatMembers &members, std::string_view subject)
        : text_(text), members_(members), subject_(subject)
    {
    }

    const std::string &problem() const { return problem_; }

    bool null() override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::null;
        return scalar(value);
    }

    bool boolean(bool) override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::boolean;
        return scalar(value);
    }

    // nlohmann reports negative whole numbers here and the others through number_unsigned.
    bool number_integer(number_integer_t number) override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::number;
        value.whole = true;
        value.whole_value = number;
        value.number = static_cast<double>(number);
        return scalar(value);
    }

    bool number_unsigned(number_unsigned_t number) override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::number;
        value.number = static_cast<double>(number);
        // Up to LLONG_MAX the number is whole. From 9223372036854775808 on it does not fit a long
        // long, so `whole` stays unset and the digits go along as text, where number_text finds
        // them.
        if (number <= static_cast<number_unsigned_t>(LLONG_MAX)) {
            value.whole = true;
            value.whole_value = static_cast<long long>(number);
        } else {
            unsigned_text_ = std::to_string(number);
            value.text = unsigned_text_;
        }
        return scalar(value);
    }

    bool number_float(number_float_t number, const string_t &written) override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::number;
        // The spelling in the file is kept, so a message can show 2.50 as it was written.
        value.text = written;
        value.number = number;
        return scalar(value);
    }

    bool string(string_t &text) override
    {
        FlatValue value;
        value.kind = FlatValue::Kind::string;
        value.text = text;
        return scalar(value);
    }

    bool binary(binary_t &) override { return false; } // JSON text holds none

    bool start_object(std::size_t) override
    {
        // Only the outermost object may open; one inside it, as a value or in an array, is refused
        // under the name of the current member.
        if (place_ != Place::before) {
            return refuse(not_flat());
        }
        place_ = Place::opened;
        return true;
    }

    bool key(string_t &key) override
    {
        // Kept because the value, the items and the end of an array arrive as later events without
        // the name. A repeated name is not noticed here; it is passed on again.
        key_ = key;
        place_ = Place::key;
        return true;
    }

    bool end_object() override
    {
        // Nested objects are refused at their start, so this is the end of the outer one.
        place_ = Place::closed;
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (place_ == Place::before) {
            return refuse(std::string(subject_) + " is not a JSON object");
        }
        if (place_ == Place::array) {
            return refuse(not_flat());
        }
        FlatValue value;
        value.kind = FlatValue::Kind::array;
        // Set before member() is called, so that the scalars that follow count as items. An empty
        // array still gets member() and then array_end() with 0.
        place_ = Place::array;
        items_ = 0;
        return refuse(members_.member(key_, value));
    }

    bool end_array() override
    {
        place_ = Place::value;
        return refuse(members_.array_end(key_, items_));
    }

    bool parse_error(std::size_t position, const std::string &last_token,
                     const nlohmann::detail::exception &error) override
    {
        problem_ = parse_problem(position, last_token, error);
        return false;
    }

  private:
    // Keeps `problem` and stops the parser when there is one.
    bool refuse(std::string problem)
    {
        // An empty text means no objection, both here and in the answers of FlatMembers.
        if (problem.empty()) {
            return true;
        }
        problem_ = std::move(problem);
        return false;
    }

    bool scalar(const FlatValue &value)
    {
        switch (place_) {
        case Place::before:
            return refuse(std::string(subject_) + " is not a JSON object");
        case Place::array:
            return refuse(members_.item(key_, items_++, value));
        default:
            // In an accepted object a scalar outside an array follows a key; the place moves on to
            // after the value.
            place_ = Place::value;
            return refuse(members_.member(key_, value));
        }
    }

    std::string not_flat() const
    {
        return std::string(subject_) + " has a value of \"" + tools_common::escaped(key_) +
               "\" that is not a flat JSON value";
    }

    // The parser's `position` is the count of bytes read, the one it
    // stopped at included.
    std::string at_byte(std::size_t position) const
    {
        // At the end of input the parser's count goes one past the text: for 10 bytes it is 11.
        return position > text_.size() ? " at the end of the line"
                                       : " at byte " + std::to_string(position);
    }

    std::string parse_problem(std::size_t position, const std::string &last_token,
                              const nlohmann::detail::exception &error)
    {
        const std::string subject(subject_);
        // These two places settle the message by themselves, whatever the parser says, and come
        // first so that the cases below can assume an open object.
        if (place_ == Place::closed) {
            return subject + " has more after its closing '}'";
        }
        if (place_ == Place::before) {
            return subject + " is not a JSON object";
        }
        const std::string what = error.what();
        // The number goes to FlatMembers as HUGE_VAL with its written text, so that their own
        // message about the member wins. The general one is used only when they do not object.
        if (error.id == NUMBER_OVERFLOW) {
            // The number the parser just read, whole, as the member's value.
            FlatValue value;
            value.kind = FlatValue::Kind::number;
            value.text = last_token;
            value.number = HUGE_VAL;
            std::string problem = place_ == Place::array ? members_.item(key_, items_, value)
                                                         : members_.member(key_, value);
            if (!problem.empty()) {
                return problem;
            }
            return subject + " has a number too large to read, " + tools_common::quoted(last_token);
        }
        // A lexer's error says what it found wrong before "; last read:"
        // (the token so far, which the message shows from the file itself).
        const std::size_t reason_end = what.find("; last read: ");
        const std::size_t reason_start = what.find(" - ");
        // Takes the words between " - " and "; last read: ", such as "invalid literal". Errors
        // about a token in the wrong place lack the second mark and go on to the switch.
        if (reason_end != std::string::npos && reason_start != std::string::npos &&
            reason_start < reason_end) {
            // From a count of bytes to an index; the min below keeps it within the text when the
            // error is at its end.
            const std::size_t at = position == 0 ? 0 : position - 1;
            return subject + " is not valid JSON" + at_byte(position) + ", in " +
                   tools_common::quoted(piece_around(text_, std::min(at, text_.size()))) + ": " +
                   what.substr(reason_start + 3, reason_end - reason_start - 3);
        }
        // Matches nlohmann's wording for what it was parsing. If that wording changed, the switch
        // would fall to its more general messages.
        const auto said = [&what](const char *context) {
            return what.find(std::string("while parsing ") + context + " ") != std::string::npos;
        };
        const std::string key = "\"" + tools_common::escaped(key_) + "\"";
        switch (place_) {
        case Place::opened:
            return subject + " has no member name where one belongs" + at_byte(position);
        case Place::key:
            // {"a" 5} lacks the colon, while {"a": } has one but no value and ends in the
            // flat-value message.
            if (said("object separator")) {
                return subject + " has no ':' after " + key + at_byte(position);
            }
            return not_flat() + at_byte(position);
        case Place::value:
            // After a value, {"a":1,} fails for want of a name, {"a":1 "b":2} for want of a comma.
            if (said("object key")) {
                return subject + " has no member name where one belongs" + at_byte(position);
            }
            return subject + " has no ',' or '}' after the value of " + key + at_byte(position);
        default:
            return not_flat() + at_byte(position);
        }
    }

    std::string_view text_;
    FlatMembers &members_;
    std::string_view subject_;
    Place place_ = Place::before;
    std::string key_;
    std::size_t items_ = 0;
    std::string unsigned_text_; // a whole number beyond a long long, as written
    std::string problem_;
};

} // namespace

// `text` is used only when `whole` is unset: for fractions, exponents and numbers beyond a long
// long.
std::string number_text(const FlatValue &value)
{
    return value.whole ? std::to_string(value.whole_value) : std::string(value.text);
}

std::string shown(const FlatValue &value)
{
    switch (value.kind) {
    case FlatValue::Kind::string:
        return tools_common::quoted("\"" + std::string(value.text) + "\"");
    case FlatValue::Kind::number:
        return tools_common::quoted(number_text(value));
    case FlatValue::Kind::null:
        return "null";
    case FlatValue::Kind::boolean:
        return "a true/false value";
    case FlatValue::Kind::array:
        return "an array";
    }
    return "a value";
}

// Empty on success, otherwise the problem. Members are handed over during parsing, so after a
// problem `members` may already have received the ones before it.
std::string read_flat_object(std::string_view text, FlatMembers &members, std::string_view subject)
{
    FlatHandler handler(text, members, subject);
    bool whole = false;
    try {
        whole = Json::sax_parse(text.begin(), text.end(), &handler);
    } catch (const nlohmann::json::exception &error) {
        // The SAX parser reports its errors to the handler; this is for
        // anything it might throw all the same.
        return std::string(subject) +
               " cannot be read as JSON: " + tools_common::escaped_message(error.what());
    }
    if (whole) {
        return {};
    }
    if (!handler.problem().empty()) {
        return handler.problem();
    }
    // Reached when the parser stopped without a problem being kept, as binary() would make it do.
    return std::string(subject) + " cannot be read as JSON";
}

} // namespace recording
