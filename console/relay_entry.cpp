// Turns key codes into relay commands.  Bad input is dropped silently: the
// entry starts afresh and nothing is echoed.
#include "relay_entry.h"

#include <array>

#include <tovrik.h>

namespace
{

enum KeyAction : unsigned char { KEY_RESET, KEY_ENTER, KEY_DIGIT, KEY_SET_FLAG, KEY_CLEAR_FLAG };

// What each of the 256 key codes does; every code not named here resets.
constexpr std::array<KeyAction, 256> make_key_table()
{
    std::array<KeyAction, 256> table{};
    table['\n'] = KEY_ENTER;
    table['\r'] = KEY_ENTER;
    for (unsigned char c = '0'; c <= '9'; ++c) {
        table[c] = KEY_DIGIT;
    }
    table['S'] = KEY_SET_FLAG;
    table['s'] = KEY_SET_FLAG;
    table['C'] = KEY_CLEAR_FLAG;
    table['c'] = KEY_CLEAR_FLAG;
    return table;
}

constexpr std::array<KeyAction, 256> KEY_TABLE = make_key_table();

void reset_entry(ConsoleState *state)
{
    state->entry_set = false;
    state->entry_clear = false;
    state->entry_number = 0;
}

// Closes the entry.  Set and clear together switch the relay on and then off:
// two transfers to the board, the mirror bit ends at 0.
void enter(ConsoleState *state)
{
    const std::int16_t number = state->entry_number;
    if (number >= 0 && number < RELAY_COUNT) {
        const auto relay = static_cast<std::uint16_t>(number);
        const std::uint32_t bit = std::uint32_t{1} << relay;
        if (state->entry_set) {
            relay_set(relay);
            state->relay_mirror |= bit;
        }
        if (state->entry_clear) {
            relay_clear(relay);
            state->relay_mirror &= ~bit;
        }
    }
    reset_entry(state);
}

} // namespace

void entry_key(ConsoleState *state, unsigned char code)
{
    switch (KEY_TABLE[code]) {
    case KEY_DIGIT:
        // 16-bit two's complement: typing past 32767 wraps, and the range test
        // on Enter decides on the wrapped value.
        state->entry_number = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(state->entry_number * 10 + (code - '0')));
        break;
    case KEY_SET_FLAG:
        state->entry_set = true;
        break;
    case KEY_CLEAR_FLAG:
        state->entry_clear = true;
        break;
    case KEY_ENTER:
        enter(state);
        break;
    case KEY_RESET:
        reset_entry(state);
        break;
    }
}
