// How deep a TOML text nests its tables and arrays, found before the TOML
// parser sees it: the parser builds and frees a dotted key or a table
// header of any depth by recursion, so a file with a key of 50,000 parts
// would end the program, not be refused.
#pragma once

#include <optional>
#include <string_view>

namespace bench
{

// The first line where `text` nests tables and arrays (a header's or a
// key's dotted parts, [ ] and { }) more than `limit` deep, or empty.  Text
// that is not TOML is counted as far as it goes; the parser refuses it.
std::optional<long> line_nested_deeper(std::string_view text, int limit);

} // namespace bench
