// Turns the bytes a terminal sends into the key codes of a PC keyboard.
// Plain characters pass through as their own code.  Keys without a character
// (arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12), which terminals send as
// escape sequences in their CSI (ESC [) or SS3 (ESC O) forms, come out as
// two codes: 0, then the PC scan code.  A sequence the console does not know
// is consumed whole and comes out as the single code 27, which the relay
// entry treats as a reset, so none of its digits or letters ever reach it.
//
// A lone Esc cannot be told from the start of a sequence by its byte alone:
// the decoder holds it until the next byte, or until the caller says that the
// wait for one has run out (key_decoder_time_passed).  Pure: no I/O, no clock.
#pragma once

#include <cstdint>

// The single code an unknown sequence delivers (the entry resets on it).
inline constexpr unsigned char KEY_UNKNOWN_SEQUENCE = 27;

// PC scan codes delivered after the 0.
inline constexpr unsigned char SCAN_HOME = 71;
inline constexpr unsigned char SCAN_UP = 72;
inline constexpr unsigned char SCAN_PGUP = 73;
inline constexpr unsigned char SCAN_LEFT = 75;
inline constexpr unsigned char SCAN_RIGHT = 77;
inline constexpr unsigned char SCAN_END = 79;
inline constexpr unsigned char SCAN_DOWN = 80;
inline constexpr unsigned char SCAN_PGDN = 81;
inline constexpr unsigned char SCAN_INS = 82;
inline constexpr unsigned char SCAN_DEL = 83;
inline constexpr unsigned char SCAN_F1 = 59; // F1..F10 are 59..68
inline constexpr unsigned char SCAN_F11 = 133;
inline constexpr unsigned char SCAN_F12 = 134;

// Where the decoder stands in a sequence.
enum class DecoderPhase : std::uint8_t {
    ground,     // between keys
    escape,     // ESC seen
    csi,        // ESC [ seen, reading parameters
    ss3,        // ESC O seen, reading parameters
    linux_fkey, // ESC [ [ seen (the Linux console's F1-F5)
};

struct KeyDecoder {
    DecoderPhase phase;
    bool has_parameters;       // a parameter byte came after ESC [ or ESC O
    bool first_done;           // the first parameter has ended (';' seen)
    bool unusable;             // private marker, intermediate byte or huge number
    std::uint16_t first_value; // value of the first numeric parameter
    unsigned char codes[4];    // codes ready for the caller, oldest first
    std::uint8_t code_head;
    std::uint8_t code_count;
};

void key_decoder_init(KeyDecoder *decoder);

// Feeds one byte.  Feed only while key_decoder_has_code is false: one byte
// makes at most two codes, and the queue holds exactly what one byte makes.
void key_decoder_feed(KeyDecoder *decoder, unsigned char byte);

// The wait for a following byte ran out: a held Esc comes out as 27, a cut-off
// sequence as KEY_UNKNOWN_SEQUENCE.  Does nothing between keys.
void key_decoder_time_passed(KeyDecoder *decoder);

// True while an Esc or the start of a sequence is held, waiting for more.
bool key_decoder_in_sequence(const KeyDecoder *decoder);

bool key_decoder_has_code(const KeyDecoder *decoder);

// The oldest ready code, left in place; only when key_decoder_has_code is true.
unsigned char key_decoder_peek(const KeyDecoder *decoder);

// Takes the oldest ready code; only when key_decoder_has_code is true.
unsigned char key_decoder_take(KeyDecoder *decoder);
