// The console services on a POSIX terminal: keys from standard input,
// screen through standard output and, when that is redirected, the
// controlling terminal.  All buffers are static; nothing is allocated once
// console_open has run.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console_services.h"
#include "posix/direct_output.h"
#include "posix/keyboard.h"
#include "posix/output_buffer.h"
#include "posix/text_format.h"
#include "terminal/terminal.h"

namespace
{

constexpr unsigned char CTRL_C = 3;

// Longest text one console_printf call produces; more is cut off.  The
// console's formats make a few dozen characters.
constexpr std::size_t FORMAT_CAPACITY = 1024;

OutputBuffer standard_output;
DirectOutput direct;
Keyboard keyboard;
char formatted[FORMAT_CAPACITY];
bool open_now = false;
bool exit_hook_registered = false;
bool screen_followed = false; // standard output is a terminal whose size we follow

void flush_pass()
{
    output_end_pass(&standard_output);
    direct_output_flush(&direct);
}

// Puts everything back: pending output out, terminal and signals as found.
void close_console()
{
    if (!open_now) {
        return;
    }
    output_flush(&standard_output);
    direct_output_close(&direct);
    terminal_window_unfollow();
    terminal_stop();
    open_now = false;
}

// A program that leaves through exit() without console_end still gets its
// output and its terminal back.
void close_at_exit()
{
    close_console();
}

// Ctrl-C and a hang-up end the program where they are found, as the
// signal would.
[[noreturn]] void end_like(int signal_number)
{
    end_by_signal(signal_number);
}

} // namespace

void console_open(const char *way_out)
{
    if (open_now) {
        return;
    }
    bool output_is_terminal = ::isatty(STDOUT_FILENO) != 0;
    bool input_is_terminal = ::isatty(STDIN_FILENO) != 0;

    output_init(&standard_output, STDOUT_FILENO, !output_is_terminal);
    direct_output_open(&direct, &standard_output, output_is_terminal);
    keyboard_open(&keyboard, STDIN_FILENO, input_is_terminal);
    if (input_is_terminal) {
        // The way-out text goes where the screen is; with standard output
        // redirected there is no screen of ours to put in order.
        const TerminalSetup setup{STDIN_FILENO, TerminalKeys::raw, STDOUT_FILENO, nullptr,
                                  output_is_terminal ? way_out : nullptr};
        terminal_start(&setup);
    }
    screen_followed = output_is_terminal;
    if (screen_followed) {
        terminal_window_follow();
    }
    if (!exit_hook_registered) {
        exit_hook_registered = std::atexit(close_at_exit) == 0;
    }
    open_now = true;
}

void console_printf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length;
    if (format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
        // One character, the commonest call of all.
        formatted[0] = static_cast<char>(static_cast<unsigned char>(va_arg(arguments, int)));
        length = 1;
    } else {
        va_list again;
        va_copy(again, arguments);
        length = format_text(formatted, sizeof formatted, format, arguments);
        if (length < 0) {
            length = std::vsnprintf(formatted, sizeof formatted, format, again);
        }
        va_end(again);
    }
    va_end(arguments);
    if (length <= 0) {
        return;
    }
    std::size_t size = static_cast<std::size_t>(length);
    if (size >= sizeof formatted) {
        size = sizeof formatted - 1;
    }
    output_put_text(&standard_output, formatted, size);
}

void console_line(const char *text)
{
    output_put_text(&standard_output, text, std::strlen(text));
    output_put_text(&standard_output, "\n", 1);
}

void console_direct_char(char c)
{
    direct_output_char(&direct, c);
}

bool console_key_waiting(void)
{
    flush_pass();
    KeyEvent event = keyboard_test(&keyboard);
    if (event == KeyEvent::hang_up) {
        end_like(SIGHUP);
    }
    if (event == KeyEvent::key && keyboard_peek(&keyboard) == CTRL_C) {
        end_like(SIGINT);
    }
    return event == KeyEvent::key;
}

unsigned char console_key_read(void)
{
    flush_pass();
    KeyEvent event = keyboard_wait(&keyboard);
    if (event == KeyEvent::hang_up) {
        end_like(SIGHUP);
    }
    if (event == KeyEvent::none) {
        // The redirected input has ended and no key can come: Esc, which
        // only resets the relay entry, rather than waiting for ever.
        return 27;
    }
    return keyboard_take(&keyboard);
}

bool console_screen_size(int *rows, int *columns)
{
    TerminalSize size{};
    if (::isatty(STDOUT_FILENO) == 0 || !terminal_size(STDOUT_FILENO, &size)) {
        return false;
    }
    *rows = size.rows;
    *columns = size.columns;
    return true;
}

bool console_screen_changed(void)
{
    return screen_followed && terminal_repaint_wanted();
}

int console_end(int status)
{
    terminal_mode_skip_leave_text();
    close_console();
    return status;
}
