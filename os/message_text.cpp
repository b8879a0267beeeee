#include "os/message_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::size_t message_escape(const char *text, char *out, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::size_t length = 0;
    for (const char *next = text; *next != '\0'; ++next) {
        const auto byte = static_cast<unsigned char>(*next);
        char piece[5] = {static_cast<char>(byte), '\0'};
        if (byte == '\n') {
            std::memcpy(piece, "\\n", 3);
        } else if (byte == '\r') {
            std::memcpy(piece, "\\r", 3);
        } else if (byte == '\t') {
            std::memcpy(piece, "\\t", 3);
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02x", byte);
        }
        const std::size_t piece_length = std::strlen(piece);
        if (length + piece_length >= size) {
            break;
        }
        std::memcpy(out + length, piece, piece_length);
        length += piece_length;
    }
    out[length] = '\0';
    return length;
}

int message_fail(int code, char *message, std::size_t size, const char *format, ...)
{
    if (message != nullptr && size > 0) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message, size, format, arguments);
        va_end(arguments);
    }
    return code;
}
