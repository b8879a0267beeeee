// The flat JSON objects a recording's lines hold, read with nlohmann's SAX
// parser: one object whose members are scalars or arrays of scalars, nothing
// nested deeper, nothing after the object.  The members reach a reader one
// by one, as the parser meets them, so that a line is read without building
// a document and a line of any nesting is refused at its second level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recording
{

// One value as the parser met it.  Whole numbers stay exact: a number
// written without fraction or exponent that fits 64 bits is `whole`, and
// is never taken through a double.
struct FlatValue {
    enum class Kind { string, number, null, boolean, array } kind = Kind::null;
    std::string_view text; // string: its characters; number: as written, unless whole
    bool whole = false;    // number: written as a whole number that fits a long long
    long long whole_value = 0;
    double number = 0; // number: its value (not finite when too large for a double)
};

// A number's text as written, a whole number in its digits.
std::string number_text(const FlatValue &value);

// The value as a message shows it: '"text"', '2048', null, "an array".
std::string shown(const FlatValue &value);

// What a reader does with the members of one kind of object.  Each call
// gives an empty text to go on, or the one-line message that ends the read.
class FlatMembers
{
  public:
    virtual ~FlatMembers() = default;
    // A member's scalar value, or (kind array) the start of its array.
    virtual std::string member(std::string_view key, const FlatValue &value) = 0;
    // Each scalar of the array member `key`, then the array's end.
    virtual std::string item(std::string_view key, std::size_t index, const FlatValue &value) = 0;
    virtual std::string array_end(std::string_view key, std::size_t items) = 0;
};

// Reads `text` as one flat object, handing its members to `members`.  Empty
// when the object was read whole, else one line: a member's own message as
// it gave it, or what is wrong with the text, after `subject` ("the sample
// has no ',' or '}' after the value of \"degC\" at byte 190").
std::string read_flat_object(std::string_view text, FlatMembers &members, std::string_view subject);

} // namespace recording
