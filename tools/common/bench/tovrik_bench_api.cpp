// The C calls of tovrik_bench.h over the tools' own reader: the bench file
// checked by parse_bench and read_bench, handed back as JSON text.  Nothing
// thrown gets past a call: each ends in a NULL with errno.
#include <tovrik_bench.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench_json.h"
#include "os/message_text.h"
#include "tools/common/bench/bench_file.h"

namespace
{

// The JSON text in memory from malloc, for the caller to give back with
// tovrik_bench_free; NULL with errno ENOMEM when there is no room.
char *refused(int code, const std::string &reason, char *why, size_t size)
{
    errno = message_fail(code, why, size, "%s", reason.c_str());
    return nullptr;
}

char *no_memory(char *why, size_t size)
{
    return refused(ENOMEM, "no memory for the bench file", why, size);
}

char *handed_back(const tools_common::Json &json, char *why, size_t size)
{
    // A path that is not UTF-8 is shown with U+FFFD rather than refused.
    const std::string text =
        json.dump(-1, ' ', false, tools_common::Json::error_handler_t::replace);
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return no_memory(why, size);
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The bench that `read` gives (a bench::read_bench or parse_bench call
// filling in its errno) handed back as JSON, or refused with its errno and
// line; no exception leaves the C call.
template <typename Read> char *answered(Read read, char *why, size_t size)
{
    try {
        int error = 0;
        const auto bench = read(error);
        if (!bench) {
            return refused(error, bench.error, why, size);
        }
        return handed_back(bench::bench_json(*bench), why, size);
    } catch (const std::bad_alloc &) {
        return no_memory(why, size);
    } catch (...) {
        return refused(EINVAL, "the bench file cannot be read", why, size);
    }
}

} // namespace

extern "C" char *tovrik_bench_read(const char *path, char *why, size_t size)
{
    if (path == nullptr) {
        return refused(EINVAL, "no bench file named", why, size);
    }
    return answered([&](int &error) { return bench::read_bench(path, error); }, why, size);
}

extern "C" char *tovrik_bench_parse(const char *text, size_t length, const char *path, char *why,
                                    size_t size)
{
    if ((text == nullptr && length > 0) || path == nullptr) {
        return refused(EINVAL, "no bench file given", why, size);
    }
    const std::string_view bytes(text == nullptr ? "" : text, length);
    return answered([&](int &error) { return bench::parse_bench(bytes, path, error); }, why, size);
}

extern "C" void tovrik_bench_free(char *json)
{
    std::free(json);
}

extern "C" const char *tovrik_bench_board(void)
{
    // Made once, before any caller can see it; never freed.
    static const std::string facts = bench::board_facts_json().dump();
    return facts.c_str();
}
