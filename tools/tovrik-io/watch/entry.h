// The relay command line of the live view: S or C, a relay number 0..19 and
// Enter, as the console takes them (flags and digits in any order, a
// repeated flag changing nothing, leading zeros adding nothing, S and C
// together switching the relay on and then off).  Unlike the console it
// shows what is typed, lets Backspace take back one character, and says in
// one line why a command was dropped; a number is never wrapped, and a
// command needs one.  Pure: the caller switches the relays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovrik_io
{

struct RelayCommand {
    std::uint16_t relay = 0;
    bool set = false;   // relay_set first
    bool clear = false; // then relay_clear
    friend bool operator==(const RelayCommand &, const RelayCommand &) = default;
};

// What a key means to the entry (keys.h turns bytes into these).
struct EntryKey {
    enum Kind { character, enter, backspace, escape, other } kind = character;
    char ch = 0; // for character: the byte typed
};

class RelayEntry
{
  public:
    // Longest entry kept; a longer one is dropped.
    static constexpr std::size_t MOST_TYPED = 16;

    // Takes one key.  Enter on a good command hands it back (the entry is
    // then empty and message() says what it does); every other key
    // hands back nothing.
    std::optional<RelayCommand> key(const EntryKey &key);

    const std::string &typed() const { return typed_; }
    // The outcome of the last command, or why it was dropped; empty while a
    // new one is typed.
    const std::string &message() const { return message_; }
    // The command handed back could not be carried out: message() says why.
    void refused(const std::string &why) { message_ = "command dropped: " + why; }

  private:
    std::optional<RelayCommand> enter();
    void drop(std::string why);

    std::string typed_;
    std::string message_;
};

} // namespace tovrik_io
