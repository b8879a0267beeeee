/*
 * Builds a relay command from single keys and judges it only at Enter. key() gathers flags and
 * digits in typed_; enter() then reads the whole entry and either hands back a command or drops it
 * with the reason in message_. No relay is switched here: the caller acts on what is handed back.
 */
#include "watch/entry.h"

#include "tools/common/tool_text.h"

#include <tovrik.h>

namespace tovrik_io
{
namespace
{

bool is_set_flag(char c)
{
    return c == 'S' || c == 's';
}

bool is_clear_flag(char c)
{
    return c == 'C' || c == 'c';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string key_name(const EntryKey &key)
{
    // Only visible ASCII is quoted, so a control byte never reaches the message.
    if (key.kind == EntryKey::character && key.ch >= 0x21 && key.ch <= 0x7E) {
        return std::string("'") + key.ch + "'";
    }
    if (key.kind == EntryKey::character && key.ch == ' ') {
        return "a space";
    }
    return "that key";
}

} // namespace

void RelayEntry::drop(std::string why)
{
    typed_.clear();
    message_ = std::move(why);
}

std::optional<RelayCommand> RelayEntry::key(const EntryKey &key)
{
    switch (key.kind) {
    case EntryKey::enter:
        return enter();
    case EntryKey::backspace:
        if (!typed_.empty()) {
            typed_.pop_back();
        }
        message_.clear();
        return std::nullopt;
    case EntryKey::escape:
        typed_.clear();
        message_.clear();
        return std::nullopt;
    case EntryKey::character:
        if (is_set_flag(key.ch) || is_clear_flag(key.ch) || is_digit(key.ch)) {
            // A 17th character discards the whole entry, not just itself, so Enter cannot run a
            // number cut short.
            if (typed_.size() == MOST_TYPED) {
                drop("command dropped: too long (S or C and a relay number 0-19)");
                return std::nullopt;
            }
            typed_ += key.ch;
            message_.clear();
            return std::nullopt;
        }
        break;
    case EntryKey::other:
        break;
    }
    drop(key_name(key) + " is not part of a relay command: S or C, a number 0-19, Enter");
    return std::nullopt;
}

std::optional<RelayCommand> RelayEntry::enter()
{
    if (typed_.empty()) {
        message_.clear();
        return std::nullopt;
    }
    RelayCommand command;
    std::string digits;
    for (const char c : typed_) {
        command.set = command.set || is_set_flag(c);
        command.clear = command.clear || is_clear_flag(c);
        // Zeros before the first other digit are skipped: S007 gives 7, and s01c2 gives 12 with
        // both flags set.
        if (is_digit(c) && !(digits.empty() && c == '0')) {
            digits += c;
        }
    }
    // Tells S00, which means relay 0, from a bare S: both leave digits empty.
    const bool has_digit = typed_.find_first_of("0123456789") != std::string::npos;
    const std::string what = typed_;
    if (!command.set && !command.clear) {
        drop("command " + what + " dropped: no S or C (S12 sets relay 12, C12 clears it)");
        return std::nullopt;
    }
    if (!has_digit) {
        drop("command " + what + " dropped: no relay number (0-19)");
        return std::nullopt;
    }
    const std::string number = digits.empty() ? "0" : digits;
    // The length is tested first, since 15 digits fit in an entry and would make std::stoi throw.
    if (number.size() > 2 || std::stoi(number) >= RELAY_COUNT) {
        drop(tools_common::out_of_range("relay " + number, 0, RELAY_COUNT - 1));
        return std::nullopt;
    }
    command.relay = static_cast<std::uint16_t>(std::stoi(number));
    typed_.clear();
    // Set before the caller has acted; refused() replaces it when the command is not carried out.
    message_ = "relay " + number + " switched " +
               (command.set && command.clear ? "on and off"
                : command.set                ? "on"
                                             : "off");
    return command;
}

} // namespace tovrik_io
