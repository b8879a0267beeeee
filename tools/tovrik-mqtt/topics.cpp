/*
 * Builds a bench's MQTT topics and checks the names that go into them. The constructor joins root
 * and bench into one prefix, and state() and set() append the line's kind and id() to it. Topics
 * takes both words as given; the two fault functions hold the letter rules.
 */
#include "topics.h"

#include <algorithm>

#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{
namespace
{

bool name_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

// Keeps a reference to `lines`, so the bench file must outlive this object.
Topics::Topics(const std::string &root, const std::string &bench, const bench::BenchFile &lines)
    : prefix_(root + "/" + bench), lines_(lines)
{
}

const char *kind_word(bench::LineKind kind)
{
    return bench::line_word(kind);
}

std::string Topics::id(bench::LineKind kind, unsigned number) const
{
    const std::string &name = lines_.name_of(kind, number);
    return name.empty() ? std::to_string(number) : name;
}

std::string Topics::state(bench::LineKind kind, unsigned number) const
{
    return prefix_ + "/" + kind_word(kind) + "/" + id(kind, number) + "/state";
}

std::string Topics::set(unsigned relay) const
{
    return prefix_ + "/relay/" + id(bench::LineKind::relay, relay) + "/set";
}

std::string bench_name_fault(std::string_view name)
{
    if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), name_letter)) {
        return "bench name '" + tools_common::escaped(name) +
               "' must be 1..64 letters, digits, '_' and '-'";
    }
    return "";
}

std::string topic_root_fault(std::string_view root)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = root.find('/', start);
        // On the last word slash is npos, and substr() cuts the oversized length to what is left.
        const std::string_view word = root.substr(start, slash - start);
        // An empty word is how a leading, trailing or doubled '/' shows: "a//b" fails at its
        // second word.
        if (word.empty() || !std::all_of(word.begin(), word.end(), name_letter)) {
            return "topic root '" + tools_common::escaped(root) +
                   "' must be words of letters, digits, '_' and '-' joined by '/'";
        }
        if (slash == std::string_view::npos) {
            return "";
        }
        start = slash + 1;
    }
}

} // namespace tovrik_mqtt
