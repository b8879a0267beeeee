// Any bytes through the one rule of escaping: what comes out is printable
// valid UTF-8 (no control byte, no C1 control, no line or paragraph
// separator, no bidirectional override), fits the buffer, stays within its
// bounds, and escaping it again changes nothing.  JSON strings of any bytes
// are valid UTF-8 with every control escaped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "os/message_text.h"
#include "tools/common/json_value.h"
#include "tools/common/tool_text.h"
#include "utf8_check.h"

namespace
{

bool hidden_character(std::uint32_t code)
{
    return code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void check_shown(std::string_view shown)
{
    FUZZ_CHECK(printable_utf8(shown));
    for (std::size_t at = 0; at < shown.size();) {
        std::uint32_t code = 0;
        const std::size_t count = utf8_character(shown.data() + at, shown.size() - at, &code);
        FUZZ_CHECK(!hidden_character(code));
        at += count;
    }
}

// One JSON string on its line: inside the quotes only the short escapes and
// \u00XX, no control character.
void check_json_string(const std::string &line)
{
    FUZZ_CHECK(line.size() >= 3 && line.front() == '"' && line.substr(line.size() - 2) == "\"\n");
    const std::string_view inside(line.data() + 1, line.size() - 3);
    FUZZ_CHECK(printable_utf8(inside));
    for (std::size_t at = 0; at < inside.size(); ++at) {
        if (inside[at] == '"') {
            FUZZ_CHECK(false);
        }
        if (inside[at] == '\\') {
            FUZZ_CHECK(at + 1 < inside.size());
            const char next = inside[at + 1];
            FUZZ_CHECK(std::strchr("\"\\bfnrtu", next) != nullptr && next != '\0');
            if (next == 'u') {
                FUZZ_CHECK(at + 5 < inside.size() &&
                           std::strspn(std::string(inside.substr(at + 2, 4)).c_str(),
                                       "0123456789abcdef") == 4);
                at += 5;
            } else {
                ++at;
            }
        }
    }
}

} // namespace

// The first byte picks the room the message has; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t room = data[0] == 0xFF ? 4 * size + 1 : data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    std::vector<char> out(room + 1, '#');
    const std::size_t length = message_escape_bytes(text.data(), text.size(), out.data(), room);
    if (room == 0) {
        FUZZ_CHECK(length == 0 && out[0] == '#');
        return 0;
    }
    FUZZ_CHECK(length < room && out[length] == '\0' && out[room] == '#');
    const std::string_view shown(out.data(), length);
    check_shown(shown);
    FUZZ_CHECK(std::memchr(shown.data(), '\0', shown.size()) == nullptr);

    // Escaped again, nothing changes (a cut can only shorten it).
    std::vector<char> again(4 * length + 1);
    const std::size_t again_length =
        message_escape_bytes(shown.data(), shown.size(), again.data(), again.size());
    FUZZ_CHECK(std::string_view(again.data(), again_length) == shown);

    const std::string word = tools_common::escaped(text);
    check_shown(word);
    FUZZ_CHECK(word.size() <= 4 * MESSAGE_WORD_SHOWN + 32);
    if (text.size() <= MESSAGE_WORD_SHOWN) {
        FUZZ_CHECK(word == tools_common::escaped_message(text));
    }
    check_shown(tools_common::escaped_path(text));
    check_json_string(tools_common::json_line(tools_common::Json(std::string(text))));
    return 0;
}
