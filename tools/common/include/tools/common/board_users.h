// The programs using a board, as both tools show them: one line for people
// and one JSON array for scripts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/json_value.h"

namespace tools_common
{

struct UserShown {
    long pid = 0;
    std::string name; // command name
};

// "4242 (tovrik-test-sim), 4250 (tovrik-io-sim)", or "nobody".  Longer than
// `width` columns, the line ends with as many users as fit and
// "+N more".  Names are shown escaped (escaped(), the rule of every message).
std::string users_text(const std::vector<UserShown> &users, std::size_t width = 1000);

// [{"pid":4242,"name":"tovrik-test-sim"}, ...]
Json users_json(const std::vector<UserShown> &users);

} // namespace tools_common
