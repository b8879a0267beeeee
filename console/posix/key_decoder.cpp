// The decoder: a small state machine over the ECMA-48 shape of a sequence
// (ESC [ or ESC O, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
// one final byte 0x40-0x7E), so that a sequence it does not know still ends
// where the terminal meant it to end.
#include "posix/key_decoder.h"

namespace
{

constexpr unsigned char ESC = 27;

// Numbers above this in the first parameter name no key; stop counting there.
constexpr std::uint16_t LARGEST_KEY_NUMBER = 999;

// ESC [ n ~ (and rxvt's $ ^ @ forms): the key for each number n, 0 for none.
constexpr unsigned char numbered_keys[25] = {
    0,           // 0
    SCAN_HOME,   // 1   Home (Linux console, tmux)
    SCAN_INS,    // 2
    SCAN_DEL,    // 3
    SCAN_END,    // 4   End (Linux console, tmux)
    SCAN_PGUP,   // 5
    SCAN_PGDN,   // 6
    SCAN_HOME,   // 7   Home (rxvt)
    SCAN_END,    // 8   End (rxvt)
    0,           // 9
    0,           // 10
    SCAN_F1,     // 11  F1
    SCAN_F1 + 1, // 12  F2
    SCAN_F1 + 2, // 13  F3
    SCAN_F1 + 3, // 14  F4
    SCAN_F1 + 4, // 15  F5
    0,           // 16
    SCAN_F1 + 5, // 17  F6
    SCAN_F1 + 6, // 18  F7
    SCAN_F1 + 7, // 19  F8
    SCAN_F1 + 8, // 20  F9
    SCAN_F1 + 9, // 21  F10
    0,           // 22
    SCAN_F11,    // 23
    SCAN_F12,    // 24
};

void emit(KeyDecoder *decoder, unsigned char code)
{
    decoder->codes[(decoder->code_head + decoder->code_count) % sizeof decoder->codes] = code;
    decoder->code_count++;
}

void emit_key(KeyDecoder *decoder, unsigned char scan)
{
    if (scan == 0) {
        emit(decoder, KEY_UNKNOWN_SEQUENCE);
        return;
    }
    emit(decoder, 0);
    emit(decoder, scan);
}

void start_sequence(KeyDecoder *decoder, DecoderPhase phase)
{
    decoder->phase = phase;
    decoder->has_parameters = false;
    decoder->first_done = false;
    decoder->unusable = false;
    decoder->first_value = 0;
}

// The letter-final keys shared by both forms; modifiers (ESC [ 1 ; 5 A) are
// ignored, so Ctrl-Up is Up.
unsigned char letter_key(unsigned char final)
{
    switch (final) {
    case 'A':
        return SCAN_UP;
    case 'B':
        return SCAN_DOWN;
    case 'C':
        return SCAN_RIGHT;
    case 'D':
        return SCAN_LEFT;
    case 'H':
        return SCAN_HOME;
    case 'F':
        return SCAN_END;
    case 'P':
        return SCAN_F1;
    case 'Q':
        return SCAN_F1 + 1;
    case 'R':
        return SCAN_F1 + 2;
    case 'S':
        return SCAN_F1 + 3;
    default:
        return 0;
    }
}

// The first parameter may be absent or 1 in the letter forms.
bool plain_first_parameter(const KeyDecoder *decoder)
{
    return decoder->first_value == 0 || decoder->first_value == 1;
}

void finish_csi(KeyDecoder *decoder, unsigned char final)
{
    unsigned char scan = 0;
    if (!decoder->unusable) {
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            if (decoder->has_parameters && decoder->first_value < sizeof numbered_keys) {
                scan = numbered_keys[decoder->first_value];
            }
        } else if (plain_first_parameter(decoder)) {
            scan = letter_key(final);
        }
    }
    emit_key(decoder, scan);
}

void finish_ss3(KeyDecoder *decoder, unsigned char final)
{
    if (decoder->unusable) {
        emit(decoder, KEY_UNKNOWN_SEQUENCE);
        return;
    }
    // The numeric keypad in application mode sends its digits and Enter this
    // way; they are the keys the technician typed.
    if (final >= 'p' && final <= 'y' && !decoder->has_parameters) {
        emit(decoder, static_cast<unsigned char>('0' + (final - 'p')));
        return;
    }
    if (final == 'M' && !decoder->has_parameters) {
        emit(decoder, 13);
        return;
    }
    emit_key(decoder, plain_first_parameter(decoder) ? letter_key(final) : 0);
}

void ground_byte(KeyDecoder *decoder, unsigned char byte)
{
    if (byte == ESC) {
        decoder->phase = DecoderPhase::escape;
        return;
    }
    emit(decoder, byte);
}

void parameter_byte(KeyDecoder *decoder, unsigned char byte)
{
    decoder->has_parameters = true;
    if (byte >= '0' && byte <= '9') {
        if (!decoder->first_done) {
            unsigned value = decoder->first_value * 10u + static_cast<unsigned>(byte - '0');
            if (value > LARGEST_KEY_NUMBER) {
                decoder->unusable = true;
                value = LARGEST_KEY_NUMBER;
            }
            decoder->first_value = static_cast<std::uint16_t>(value);
        }
    } else if (byte == ';' || byte == ':') {
        decoder->first_done = true;
    } else {
        decoder->unusable = true; // private markers < = > ?
    }
}

// A byte that cannot stand inside a sequence cuts it off; the cut-off part
// counts as an unknown sequence and the byte is decoded as a key of its own.
void cut_off(KeyDecoder *decoder, unsigned char byte)
{
    emit(decoder, KEY_UNKNOWN_SEQUENCE);
    decoder->phase = DecoderPhase::ground;
    ground_byte(decoder, byte);
}

void sequence_byte(KeyDecoder *decoder, unsigned char byte)
{
    if (byte >= 0x30 && byte <= 0x3F) {
        parameter_byte(decoder, byte);
    } else if (byte == '$' && decoder->phase == DecoderPhase::csi && decoder->has_parameters) {
        // rxvt ends its shifted numbered keys with '$', which would otherwise
        // be an intermediate byte and swallow the next key as the final.
        finish_csi(decoder, byte);
        decoder->phase = DecoderPhase::ground;
    } else if (byte >= 0x20 && byte <= 0x2F) {
        decoder->unusable = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        if (decoder->phase == DecoderPhase::csi && byte == '[' && !decoder->has_parameters &&
            !decoder->unusable) {
            decoder->phase = DecoderPhase::linux_fkey;
            return;
        }
        if (decoder->phase == DecoderPhase::csi) {
            finish_csi(decoder, byte);
        } else {
            finish_ss3(decoder, byte);
        }
        decoder->phase = DecoderPhase::ground;
    } else {
        cut_off(decoder, byte);
    }
}

} // namespace

void key_decoder_init(KeyDecoder *decoder)
{
    *decoder = KeyDecoder{};
    decoder->phase = DecoderPhase::ground;
}

void key_decoder_feed(KeyDecoder *decoder, unsigned char byte)
{
    switch (decoder->phase) {
    case DecoderPhase::ground:
        ground_byte(decoder, byte);
        break;
    case DecoderPhase::escape:
        if (byte == '[') {
            start_sequence(decoder, DecoderPhase::csi);
        } else if (byte == 'O') {
            start_sequence(decoder, DecoderPhase::ss3);
        } else {
            // Esc and then another key (also how terminals send Alt-key).
            emit(decoder, ESC);
            decoder->phase = DecoderPhase::ground;
            ground_byte(decoder, byte);
        }
        break;
    case DecoderPhase::csi:
    case DecoderPhase::ss3:
        sequence_byte(decoder, byte);
        break;
    case DecoderPhase::linux_fkey:
        if (byte >= 'A' && byte <= 'E') {
            emit_key(decoder, static_cast<unsigned char>(SCAN_F1 + (byte - 'A')));
            decoder->phase = DecoderPhase::ground;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            emit(decoder, KEY_UNKNOWN_SEQUENCE);
            decoder->phase = DecoderPhase::ground;
        } else {
            cut_off(decoder, byte);
        }
        break;
    }
}

void key_decoder_time_passed(KeyDecoder *decoder)
{
    if (decoder->phase == DecoderPhase::ground) {
        return;
    }
    // A held Esc is the Esc key; anything longer is a sequence cut short.
    emit(decoder, decoder->phase == DecoderPhase::escape ? ESC : KEY_UNKNOWN_SEQUENCE);
    decoder->phase = DecoderPhase::ground;
}

bool key_decoder_in_sequence(const KeyDecoder *decoder)
{
    return decoder->phase != DecoderPhase::ground;
}

bool key_decoder_has_code(const KeyDecoder *decoder)
{
    return decoder->code_count != 0;
}

unsigned char key_decoder_peek(const KeyDecoder *decoder)
{
    return decoder->codes[decoder->code_head];
}

unsigned char key_decoder_take(KeyDecoder *decoder)
{
    unsigned char code = decoder->codes[decoder->code_head];
    decoder->code_head =
        static_cast<std::uint8_t>((decoder->code_head + 1) % sizeof decoder->codes);
    decoder->code_count--;
    return code;
}
