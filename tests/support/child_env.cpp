/*
 * Builds what execve takes in two steps: child_environment makes strings that own the text, and
 * exec_pointers then points into them.
 */
#include "support/child_env.h"

#include <algorithm>
#include <string_view>

extern char **environ;

namespace test_support
{

bool is_users_own(const std::string &name)
{
    return name.starts_with("TOVRIK_") || name.starts_with("XDG_");
}

std::vector<std::string> child_environment(const EnvList &set)
{
    std::vector<std::string> result;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without `=` is a name as a whole: find gives npos, and substr then takes
        // everything.
        const std::string name(text.substr(0, text.find('=')));
        const bool replaced = std::any_of(set.begin(), set.end(),
                                          [&](const auto &pair) { return pair.first == name; });
        if (!replaced && !is_users_own(name)) {
            result.emplace_back(text);
        }
    }
    for (const auto &[name, value] : set) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers hold only while `texts` lives unchanged: a short string keeps its characters inside
// itself.
std::vector<char *> exec_pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace test_support
