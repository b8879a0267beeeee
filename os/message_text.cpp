/*
 * Turns arbitrary bytes into bounded text for one line. message_escape_bytes splits its input at
 * spaces, measures each word with shown_length and hands it to put_word, which cuts it if need be
 * and sends it on character by character through put_character. Each piece ends in put, which
 * appends it whole or marks the output full. shown_length repeats the choices of put_character
 * without writing, so a change to what is escaped, or how wide, belongs in both.
 */
#include "os/message_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

// Needs at least one byte. The lead byte gives the length and the first bits, and each later byte
// adds six: E2 82 AC goes 0x2, 0x82, 0x20AC and returns 3. When it returns 0, the code may hold a
// partial value.
std::size_t utf8_sequence(const unsigned char *text, std::size_t length, std::uint32_t *code)
{
    const unsigned char lead = text[0];
    std::size_t count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only spell characters below 0x80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        *code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        *code = lead & 0x0Fu;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate (U+D800 on).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        *code = lead & 0x07u;
        // After F0, a second byte below 90 would encode less than U+10000; after F4, one above 8F
        // would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (count > length) {
        return 0;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const unsigned char next = text[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        *code = (*code << 6) | (next & 0x3Fu);
    }
    return count;
}

// Characters that are valid text yet move the cursor, break the line or turn
// what follows around on a terminal.
bool hidden_character(std::uint32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The length leaves out the NUL and stays below size; full, once set, is not cleared.
struct Output {
    char *out;
    std::size_t size;
    std::size_t length;
    bool full;
};

void put(Output *output, const char *piece, std::size_t piece_length)
{
    // Using >= keeps a byte for the NUL: with size 8 and length 5, a piece of 2 fits and a piece
    // of 3 does not. After one refusal, shorter pieces are refused too, so the result is a plain
    // beginning of the text with no holes.
    if (output->full || output->length + piece_length >= output->size) {
        output->full = true;
        return;
    }
    std::memcpy(output->out + output->length, piece, piece_length);
    output->length += piece_length;
}

void put_byte_escaped(Output *output, unsigned char byte)
{
    char piece[5];
    std::snprintf(piece, sizeof piece, "\\x%02x", byte);
    put(output, piece, 4);
}

// Escapes the character at `text` and returns how many bytes it took.
std::size_t put_character(Output *output, const unsigned char *text, std::size_t length)
{
    std::uint32_t code = 0;
    const std::size_t count = utf8_sequence(text, length, &code);
    if (count == 0) {
        put_byte_escaped(output, text[0]);
        return 1;
    }
    if (code == '\n') {
        put(output, "\\n", 2);
    } else if (code == '\r') {
        put(output, "\\r", 2);
    } else if (code == '\t') {
        put(output, "\\t", 2);
    } else if (code < 0x20 || code == 0x7F || hidden_character(code)) {
        // Every byte is escaped by itself, so U+2028 (E2 80 A8) becomes 12 characters.
        for (std::size_t i = 0; i < count; ++i) {
            put_byte_escaped(output, text[i]);
        }
    } else {
        put(output, reinterpret_cast<const char *>(text), count);
    }
    return count;
}

// How long `text` is once escaped.
std::size_t shown_length(const unsigned char *text, std::size_t length)
{
    std::size_t shown = 0;
    for (std::size_t at = 0; at < length;) {
        std::uint32_t code = 0;
        const std::size_t count = utf8_sequence(text + at, length - at, &code);
        if (count == 0) {
            // An invalid byte shows as four characters, so a letter, a line feed and a stray 9B
            // measure 1 + 2 + 4 = 7.
            shown += 4;
            ++at;
            continue;
        }
        if (code == '\n' || code == '\r' || code == '\t') {
            shown += 2;
        } else if (code < 0x20 || code == 0x7F || hidden_character(code)) {
            shown += 4 * count;
        } else {
            shown += count;
        }
        at += count;
    }
    return shown;
}

// The longest start of `text` within `limit` bytes that ends on a character
// boundary (an invalid byte counts as one character).
std::size_t whole_characters(const unsigned char *text, std::size_t length, std::size_t limit)
{
    std::size_t at = 0;
    while (at < length) {
        std::uint32_t code = 0;
        std::size_t count = utf8_sequence(text + at, length - at, &code);
        count = count == 0 ? 1 : count;
        if (at + count > limit) {
            break;
        }
        at += count;
    }
    return at;
}

void put_word(Output *output, const unsigned char *text, std::size_t length, std::size_t shown)
{
    // The limit counts bytes before escaping. With 64 allowed, a word of three-byte characters
    // keeps 21 of them, 63 bytes, as the next would end at 66.
    const std::size_t kept = length > shown ? whole_characters(text, length, shown) : length;
    for (std::size_t at = 0; at < kept;) {
        at += put_character(output, text + at, kept - at);
    }
    if (kept < length) {
        char said[48];
        // Even a 20-digit length makes only 32 characters, so nothing is cut and the returned
        // length is what the buffer holds.
        const int said_length = std::snprintf(said, sizeof said, "... (%zu bytes)", length);
        put(output, said, static_cast<std::size_t>(said_length));
    }
}

std::size_t finish(Output *output)
{
    output->out[output->length] = '\0';
    return output->length;
}

} // namespace

std::size_t message_escape_bytes(const char *text, std::size_t length, char *out, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    Output output{out, size, 0, false};
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    std::size_t at = 0;
    while (at < length && !output.full) {
        if (bytes[at] == ' ') {
            put(&output, " ", 1);
            ++at;
            continue;
        }
        // The byte at this position is not a space, so the word has at least one byte and the loop
        // moves on.
        const auto *space =
            static_cast<const unsigned char *>(std::memchr(bytes + at, ' ', length - at));
        const std::size_t word_end =
            space != nullptr ? static_cast<std::size_t>(space - bytes) : length;
        // Measured as shown, so that a message escaped twice (a path escaped
        // for a message, the message escaped as it is printed) keeps it.
        const std::size_t word_length = word_end - at;
        // 5000 plain letters measure 5000, below the limit of 16384, and stay whole; 5000 escape
        // bytes measure 20000, so only the first 64 are shown, as 256 characters, before the note
        // of the length.
        const bool too_long = shown_length(bytes + at, word_length) > MESSAGE_WORD_SHOWN_MAX;
        put_word(&output, bytes + at, word_length, too_long ? MESSAGE_WORD_SHOWN : word_length);
        at = word_end;
    }
    return finish(&output);
}

std::size_t utf8_character(const char *text, std::size_t length, std::uint32_t *code)
{
    return length == 0 ? 0
                       : utf8_sequence(reinterpret_cast<const unsigned char *>(text), length, code);
}

std::size_t message_escape(const char *text, char *out, std::size_t size)
{
    return message_escape_bytes(text, std::strlen(text), out, size);
}

// Spaces do not split anything here: the whole length is one word, cut by its raw size, not its
// escaped one.
std::size_t message_escape_word(const char *text, std::size_t length, std::size_t shown, char *out,
                                std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    Output output{out, size, 0, false};
    put_word(&output, reinterpret_cast<const unsigned char *>(text), length, shown);
    return finish(&output);
}

int message_fail(int code, char *message, std::size_t size, const char *format, ...)
{
    if (message != nullptr && size > 0) {
        va_list arguments;
        va_start(arguments, format);
        // Text that does not fit is cut to size - 1 bytes and a NUL; nothing is escaped at this
        // point.
        std::vsnprintf(message, size, format, arguments);
        va_end(arguments);
    }
    return code;
}
