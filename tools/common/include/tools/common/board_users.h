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
    // Runs in another pid namespace (a container): `pid` is its own
    // namespace's number, which means another process or none here.
    bool elsewhere = false;
};

// "4242 (tovrik-test-sim), 4250 (tovrik-io-sim)", or "nobody"; a user in
// another pid namespace as "1 (python3, in another pid namespace)".  Longer than
// `width` columns, the line ends with as many users as fit and
// "+N more".  Names are shown escaped (escaped(), the rule of every message).
std::string users_text(const std::vector<UserShown> &users, std::size_t width = 1000);

// [{"pid":4242,"name":"tovrik-test-sim"}, ...], with "elsewhere":true on a
// user in another pid namespace.
Json users_json(const std::vector<UserShown> &users);

} // namespace tools_common
