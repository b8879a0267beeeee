/*
 * Turns one list of users into two forms: a line for people, shortened to a width in whole users,
 * and a JSON array that keeps every user.
 */
#include "tools/common/board_users.h"

#include "tools/common/tool_text.h"

namespace tools_common
{

namespace
{

std::string shown(const UserShown &user)
{
    return std::to_string(user.pid) + " (" + escaped(user.name) +
           (user.elsewhere ? ", in another pid namespace)" : ")");
}

} // namespace

std::string users_text(const std::vector<UserShown> &users, std::size_t width)
{
    if (users.empty()) {
        return "nobody";
    }
    std::string out;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::string next = (i ? ", " : "") + shown(users[i]);
        const std::size_t left = users.size() - i - 1;
        const std::string more = left ? ", +" + std::to_string(left) + " more" : "";
        // The tail is counted before a user is added, so a later cut still has room for it: of
        // three users, if the second does not fit, ", +2 more" follows the first. The first user
        // is shown whatever its length.
        if (i > 0 && out.size() + next.size() + more.size() > width) {
            return out + ", +" + std::to_string(users.size() - i) + " more";
        }
        out += next;
    }
    return out;
}

Json users_json(const std::vector<UserShown> &users)
{
    Json list = Json::array();
    for (const UserShown &user : users) {
        Json entry = {{"pid", user.pid}, {"name", user.name}};
        if (user.elsewhere) {
            entry["elsewhere"] = true;
        }
        list.push_back(entry);
    }
    return list;
}

} // namespace tools_common
