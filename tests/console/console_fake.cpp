/*
 * Stands in for the console's services in tests: output calls are appended to one list in the
 * order they come, and key calls walk through a script. The functions in the namespace are the
 * test's side, the console_ functions the side of the code under test, and both work on the same
 * file-level variables. These outlive a single test, so reset() has to come before a test scripts
 * its keys and window changes.
 */
#include "console/console_fake.h"

#include <cstdarg>
#include <cstdio>

#include <gtest/gtest.h>

#include "console_services.h"
#include "driver/platform/fake/recording_fake.h"

namespace console_fake
{
namespace
{

std::vector<Write> g_writes;
std::vector<int> g_keys;
std::size_t g_next_key = 0;
int g_end_status = -1;
bool g_wrote_after_end = false;
std::vector<WindowChange> g_window_changes;
std::size_t g_passes = 0;
int g_rows = 25;
int g_columns = 80;

void record(bool direct, std::string text)
{
    // Once set, the flag stays set until reset(), so a late write is still known after further
    // writes.
    g_wrote_after_end = g_wrote_after_end || g_end_status != -1;
    g_writes.push_back({direct, std::move(text), fake::accesses().size()});
}

std::string joined(bool direct)
{
    std::string out;
    for (const Write &w : g_writes) {
        if (w.direct == direct) {
            out += w.text;
        }
    }
    return out;
}

} // namespace

void reset()
{
    g_writes.clear();
    g_keys.clear();
    g_next_key = 0;
    g_end_status = -1;
    g_wrote_after_end = false;
    g_window_changes.clear();
    g_passes = 0;
    g_rows = 25;
    g_columns = 80;
}

// Replaces the whole list but leaves the pass counter alone, so before_pass counts from the last
// reset(), not from this call.
void window_changes(std::vector<WindowChange> changes)
{
    g_window_changes = std::move(changes);
}

void keys(std::vector<int> script)
{
    g_keys = std::move(script);
    g_next_key = 0;
}

const std::vector<Write> &writes()
{
    return g_writes;
}

std::string standard_output()
{
    return joined(false);
}

std::string direct_output()
{
    return joined(true);
}

int end_status()
{
    return g_end_status;
}

bool wrote_after_end()
{
    return g_wrote_after_end;
}

} // namespace console_fake

using console_fake::g_keys;
using console_fake::g_next_key;

void console_open(const char *) {}

void console_printf(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text needs, so a result of 512 or more means the text
    // was cut. The test then fails, and the cut text is recorded all the same.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    EXPECT_LT(n, static_cast<int>(sizeof text)) << "console fake buffer too small";
    console_fake::record(false, text);
}

void console_line(const char *text)
{
    console_fake::record(false, std::string(text) + "\n");
}

void console_direct_char(char c)
{
    console_fake::record(true, std::string(1, c));
}

bool console_screen_size(int *rows, int *columns)
{
    *rows = console_fake::g_rows;
    *columns = console_fake::g_columns;
    return true;
}

bool console_screen_changed(void)
{
    using namespace console_fake;
    // The number is taken before the increment, so the first call is pass 0. A change whose pass
    // has gone by is never applied, and of two for the same pass the later in the list wins.
    const std::size_t pass = g_passes++;
    bool changed = false;
    for (const WindowChange &change : g_window_changes) {
        if (change.before_pass == pass) {
            g_rows = change.rows;
            g_columns = change.columns;
            changed = true;
        }
    }
    return changed;
}

bool console_key_waiting(void)
{
    if (g_next_key >= g_keys.size()) {
        ADD_FAILURE() << "the console asked for a key after the script ran out";
        // Added to the script itself, so that the console_key_read that follows finds the q in
        // place.
        g_keys.push_back('q');
    }
    // The test uses up an IDLE but not a key: with IDLE, 'a' the answers are false, then true
    // until the key is read.
    if (g_keys[g_next_key] == console_fake::IDLE) {
        ++g_next_key;
        return false;
    }
    return true;
}

unsigned char console_key_read(void)
{
    if (g_next_key >= g_keys.size() || g_keys[g_next_key] == console_fake::IDLE) {
        ADD_FAILURE() << "key read without a key waiting";
        return 'q';
    }
    return static_cast<unsigned char>(g_keys[g_next_key++]);
}

int console_end(int status)
{
    // Only notes the status and returns, so the code under test can run on and record() can catch
    // what it writes afterwards.
    console_fake::g_end_status = status;
    return status;
}
