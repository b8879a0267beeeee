// info: what the board is and who uses it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "board/board_facts.h"
#include "board_session.h"
#include "board_wait.h"
#include "commands/commands.h"
#include "os/message_text.h"
#include "platform_info.h"
#include "sample_format.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/board_users.h"
#include "tools/common/json_value.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{
namespace
{

struct InfoArgs {
    bool json = false;
};

// The version number holds the major part in its tens and the minor part in its ones: 12 becomes
// "1.2", and 100 becomes "10.0".
std::string driver_version()
{
    const unsigned version = io_version(0);
    return std::to_string(version / 10) + "." + std::to_string(version % 10);
}

std::string port_range()
{
    // Each port is padded to at least three hex digits, so 0x2F would read 0x02F. snprintf keeps
    // the text within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);
    return text;
}

// The programs using the board, this one among them.
std::vector<tools_common::UserShown> board_users()
{
    // Room for 64 programs. The loop below stops at the returned count or at the size of the list,
    // whichever is smaller, so a larger count does not read past the end.
    std::vector<tovrik_user> listed(64);
    const std::size_t count = tovrik_users(listed.data(), listed.size());
    std::vector<tools_common::UserShown> users;
    for (std::size_t i = 0; i < count && i < listed.size(); ++i) {
        users.push_back({listed[i].pid, listed[i].name});
    }
    return users;
}

// Who holds relay control, when another program does: "process 1234 (name)".
std::string control_holder()
{
    char why[MESSAGE_SIZE] = "";
    const long pid = tovrik_control_holder(why, sizeof why);
    if (pid <= 0) { // nobody else, or no board to look at
        return {};
    }
    const std::string said = why;
    // Cuts the holder out of the message: from "held by process 1234 (name); wait" it takes
    // "process 1234 (name)". Without a semicolon, end is npos and substr runs to the end of the
    // text; without "process " the bare pid is returned instead.
    const std::size_t at = said.find("process ");
    const std::size_t end = said.find(';');
    return at == std::string::npos ? std::to_string(pid) : said.substr(at, end - at);
}

// The same finding in both output forms. A null json goes with the text "unknown".
struct LockSeen {
    std::string text; // "free", "held by process 1234 (python3), stopped"
    tools_common::Json json;
};

// Asks who holds the board's lock. A call that fails gives "unknown" instead of ending the
// command, so info can still print the rest.
LockSeen lock_holder()
{
    tovrik_holder holder{};
    if (tovrik_lock_holder(&holder) != 0) {
        return {"unknown", tools_common::Json()};
    }
    // Indexed by holder.state, so the order must follow the values of the TOVRIK_LOCK_ constants,
    // with "ended" last. A state outside that range reads "unknown" instead of indexing past the
    // array.
    static const char *const STATES[] = {"free", "running", "stopped", "in another pid namespace",
                                         "ended"};
    const char *state =
        holder.state >= 0 && holder.state <= TOVRIK_LOCK_ENDED ? STATES[holder.state] : "unknown";
    // A free lock has no holder to describe, so its JSON has the state alone, without pid and
    // name.
    if (holder.state == TOVRIK_LOCK_FREE) {
        return {"free", tools_common::Json{{"state", "free"}}};
    }
    std::string who = "process " + std::to_string(holder.pid);
    // The name can be empty, and then the pid stands alone without brackets. It is escaped for the
    // text only; the JSON gets it as it is.
    if (holder.name[0] != '\0') {
        who += " (" + tools_common::escaped(holder.name) + ")";
    }
    return {"held by " + who + ", " + state,
            tools_common::Json{{"state", state}, {"pid", holder.pid}, {"name", holder.name}}};
}

// info answers at once: a board held for longer (its holder stopped inside
// an operation) leaves the relays unknown.
constexpr std::chrono::milliseconds LONGEST_LOCK_WAIT{1000};

// The bench file in use and where it came from: "bench.toml (working
// directory)", or "none".
std::string bench_text()
{
    if (bench::current().path.empty()) {
        return "none";
    }
    return tools_common::escaped_path(bench::current().path) + " (" +
           bench::source_text(bench::current_source()) + ")";
}

// Null when no bench file is in use, where the text form says "none".
tools_common::Json bench_json()
{
    if (bench::current().path.empty()) {
        return nullptr;
    }
    return {{"path", bench::current().path}, {"from", bench::source_text(bench::current_source())}};
}

// Gathers all it can and prints it even when the board cannot be opened: what needs the board is
// then "unknown" in the text or null in the JSON.
int run_info(const InfoArgs &args)
{
    BoardSession board;
    // try_open leaves the refusal to the caller, which reports it at the end, after the output.
    const bool open = board.try_open(BoardSetup::none);
    const LockSeen lock = open ? lock_holder() : LockSeen{"unknown", tools_common::Json()};
    // The deadline is a point in time, so it is set right before the relay read it is meant to
    // bound. Set earlier, the steps in between would use up part of the second.
    board_wait_deadline(std::chrono::steady_clock::now() + LONGEST_LOCK_WAIT);
    const std::uint32_t read_relays = open ? tovrik_relays() : 0;
    // A read whose wait was given up answers 0, which looks the same as all relays off. Asking
    // afterwards whether the wait gave up tells the two apart, so this must come after the read.
    const bool relays_known = open && !board_wait_gave_up();
    const std::uint32_t relays = relays_known ? read_relays : 0;
    const std::vector<tools_common::UserShown> users =
        open ? board_users() : std::vector<tools_common::UserShown>{};
    const std::string control = open ? control_holder() : "";
    const PlatformInfo platform = platform_info();

    std::string text;
    if (args.json) {
        using tools_common::Json;
        Json info = {{"driver", driver_version()},
                     {"platform", platform.name},
                     {"where", platform.where},
                     {"ports", port_range()}};
        // This key is left out when there is nothing to say, unlike the ones below, which stay and
        // become null.
        if (!platform.places.empty()) {
            info["places"] = platform.places;
        }
        info["users"] = open ? tools_common::users_json(users) : Json();
        // Null stands both for no other program holding control and for a board that did not open;
        // the text form keeps these apart as "free" and "unknown".
        info["control"] = control.empty() ? Json() : Json(control);
        info["lock"] = lock.json;
        info["relays"] = relays_known ? Json(relays) : Json();
        info["relays_on"] =
            relays_known ? tools_common::json_set_bits(relays, RELAY_COUNT) : Json();
        info["bench"] = bench_json();
        text = tools_common::json_line(info);
    } else {
        // An empty list means no relay is on and is shown as "none", but only when the relays are
        // known.
        const std::string on = set_bits(relays, RELAY_COUNT);
        text = "driver    " + driver_version() + "\n" + "platform  " + platform.name + ", " +
               tools_common::escaped_path(platform.where) + "\n" + "ports     " + port_range() +
               "\n" +
               (platform.places.empty()
                    ? ""
                    : "places    " + tools_common::escaped_message(platform.places) + "\n") +
               "users     " + (open ? tools_common::users_text(users) : "unknown") + "\n" +
               "control   " +
               (!open             ? "unknown"
                : control.empty() ? "free"
                                  : tools_common::escaped_message(control)) +
               "\n" + "lock      " + lock.text + "\n" + "relays    " +
               (relays_known ? (on.empty() ? "none" : on) : "unknown") + "\n" + "bench     " +
               bench_text() + "\n";
    }
    // The answer goes out before the refusal is reported. With the board not open the status is
    // EXIT_FAILED, whatever print returned.
    const int printed = print(text);
    if (!open) {
        report(board.refusal());
        return EXIT_FAILED;
    }
    return printed;
}

} // namespace

Command add_info(CLI::App &tool)
{
    auto args = std::make_shared<InfoArgs>();
    CLI::App *line =
        tool.add_subcommand("info", "driver version, platform, port range, the programs using "
                                    "the\nboard, relay control, the relays on and the bench file");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_info(*args); }};
}

} // namespace tovrik_io
