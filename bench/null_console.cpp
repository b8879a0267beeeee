// The null console: formats into a buffer on the stack, counts, drops.  No
// key is ever waiting.
#include "null_console.h"

#include "console_services.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>

namespace
{

ConsoleCount counted{};

void count_text(const char *text, int length)
{
    // An empty text still counts as a call, though it adds no bytes.
    ++counted.calls;
    for (int i = 0; i < length; ++i) {
        counted.bytes += text[i] == '\n' ? 2u : 1u;
    }
}

} // namespace

ConsoleCount null_console_count(void)
{
    return counted;
}

void console_open(const char *) {}

bool console_screen_size(int *, int *)
{
    return false;
}

bool console_screen_changed(void)
{
    return false;
}

void console_printf(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    benchmark::DoNotOptimize(text);
    // vsnprintf returns the full length even when the text is cut: for 300 characters it stores
    // 255, and 255 are counted. A failed or empty format leaves both counters alone.
    if (length > 0) {
        count_text(text, length < static_cast<int>(sizeof text) ? length : sizeof text - 1);
    }
}

void console_line(const char *text)
{
    int length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    // Text and line end are counted separately, so "ab" adds two calls and four bytes: two for the
    // letters, two for the newline.
    count_text(text, length);
    count_text("\n", 1);
}

void console_direct_char(char c)
{
    benchmark::DoNotOptimize(c);
    count_text(&c, 1);
}

bool console_key_waiting(void)
{
    return false;
}

unsigned char console_key_read(void)
{
    return 0;
}

int console_end(int status)
{
    return status;
}
