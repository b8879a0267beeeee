/*
 * Turns a message on a set topic into a mask of relays with their new states, and applies it.
 * parse_command works on its arguments alone and gives either a RelayCommand or a reason, so a
 * refusal never reaches the board; switch_relays is the one place that calls the board library.
 * Text from the broker is escaped before it goes into a reason, and long payloads are cut.
 */
#include "relay_command.h"

#include <tovrik.h>

#include "os/message_text.h"
#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{
namespace
{

using tools_common::escaped;
using tools_common::Parsed;

constexpr std::size_t LONGEST_PAYLOAD_SHOWN = 64;

Parsed<RelayCommand> refused(const std::string &why)
{
    return {std::nullopt, why};
}

// A payload of 200 bytes shows its first 64, then "..." and "(200 bytes)". It is cut before
// escaping, so the limit counts bytes received, not characters printed.
std::string shown(std::string_view payload)
{
    if (payload.size() > LONGEST_PAYLOAD_SHOWN) {
        return "'" + escaped(payload.substr(0, LONGEST_PAYLOAD_SHOWN)) + "...' (" +
               std::to_string(payload.size()) + " bytes)";
    }
    return "'" + escaped(payload) + "'";
}

// Matches these spellings exactly: "On", "true" or "ON" with a trailing space give nothing, and
// the command is refused.
std::optional<bool> switch_word(std::string_view payload)
{
    if (payload == "ON" || payload == "on" || payload == "1") {
        return true;
    }
    if (payload == "OFF" || payload == "off" || payload == "0") {
        return false;
    }
    return std::nullopt;
}

// The relay a topic's <id> names: its bench name or its number.
std::optional<unsigned> relay_of(const bench::BenchFile &lines, std::string_view id)
{
    // Names come first, so an id that is a relay's name is never read as a number.
    if (const auto named = lines.find(bench::LineKind::relay, id)) {
        return named;
    }
    // One or two digits without a leading zero: "5" and "12" pass, "05" and "+5" do not, so each
    // relay has one numeric spelling. This also keeps std::stoul from throwing, as it sees neither
    // an empty nor an overlong text.
    if (id.empty() || id.size() > 2 || id.find_first_not_of("0123456789") != std::string::npos ||
        (id.size() == 2 && id[0] == '0')) {
        return std::nullopt;
    }
    const unsigned number = static_cast<unsigned>(std::stoul(std::string(id)));
    return number < RELAY_COUNT ? std::optional<unsigned>(number) : std::nullopt;
}

} // namespace

Parsed<RelayCommand> parse_command(const Topics &topics, const bench::BenchFile &lines,
                                   std::string_view topic, std::string_view payload, bool retained)
{
    // The broker hands a retained message out again on each new subscription, so taking one would
    // repeat an old switch after a reconnect.
    if (retained) {
        return refused("a retained command is never taken: publish set commands without "
                       "retain (mosquitto_pub without -r)");
    }
    const std::string prefix = topics.prefix() + "/";
    // The length check keeps "/set" from sharing the prefix's last slash: "P/set" is too short for
    // prefix "P/", and the subtraction for path would wrap around.
    if (topic.rfind(prefix, 0) != 0 || topic.size() < prefix.size() + 4 ||
        topic.substr(topic.size() - 4) != "/set") {
        return refused("topic '" + escaped(topic) + "' is no command of this bench");
    }
    const std::string_view path = topic.substr(prefix.size(), topic.size() - prefix.size() - 4);
    if (path == "safe") {
        if (payload != "safe") {
            return refused("payload " + shown(payload) + " of safe/set is not 'safe'");
        }
        // The mask has one bit for each relay, with 20 relays 0xFFFFF, and the states are all 0.
        return {RelayCommand{(1u << RELAY_COUNT) - 1, 0, "safe: every relay off"}, ""};
    }
    const auto slash = path.find('/');
    const std::string_view kind = path.substr(0, slash);
    // Without a slash the kind is the whole path and the id is empty; "relay/set" then ends in the
    // refusal for topics that are no command.
    const std::string_view id = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    if (kind == "input" || kind == "channel") {
        return refused(std::string(kind) + " '" + escaped(id) +
                       "' cannot be set: only relays take commands");
    }
    if (kind != "relay" || slash == std::string_view::npos) {
        return refused("topic '" + escaped(topic) +
                       "' is no command: relay/<relay>/set or safe/set");
    }
    const auto relay = relay_of(lines, id);
    if (!relay) {
        return refused(
            "relay '" + escaped(id) + "' is not a number 0..19" +
            (lines.path.empty() ? std::string() : " or a relay's name in " + escaped(lines.path)));
    }
    const auto on = switch_word(payload);
    if (!on) {
        return refused("payload " + shown(payload) + " is not ON or OFF");
    }
    const std::string &name = lines.name_of(bench::LineKind::relay, *relay);
    // Relay 5 gives mask 0x20, with relays 0x20 for ON and 0 for OFF, so no bit is set outside the
    // mask.
    return {RelayCommand{1u << *relay, *on ? 1u << *relay : 0u,
                         "relay " + std::to_string(*relay) + (name.empty() ? "" : " " + name) +
                             (*on ? " ON" : " OFF")},
            ""};
}

std::string switch_relays(const RelayCommand &command)
{
    char why[MESSAGE_SIZE] = "";
    // A failure returns before any relay is touched; after a success, control must be given back,
    // or other programs stay locked out.
    if (tovrik_control(why, sizeof why) != 0) {
        return why;
    }
    tovrik_set_relays(command.mask, command.relays);
    tovrik_release_control();
    return "";
}

} // namespace tovrik_mqtt
