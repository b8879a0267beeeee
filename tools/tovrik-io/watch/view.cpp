/*
 * Composes the whole screen afresh from one frame, keeping nothing between calls; the fixed rows
 * and columns below lay out an 80x24 screen. compose_view() turns a smaller terminal away first,
 * then the helpers write their parts into the grid. Bench names and limits come from
 * bench::current(), not from the frame. Text too long for its row is cut by ScreenGrid::put().
 */
#include "watch/view.h"

#include "tools/common/bench/bench_place.h"
#include "tools/common/bench/limit_check.h"
#include "tools/common/tool_text.h"

#include <cstdio>

#include "board/board_facts.h"

namespace tovrik_io
{
namespace
{

// Rows and columns from 0.
constexpr int TITLE_ROW = 0;
constexpr int HEAD_ROW = 2;
constexpr int LEVEL_ROW = 5;
constexpr int NAMES_ROW = 6;
constexpr int INPUT_COLUMN = 9;
// With 32 inputs in columns 9 to 40, two blank columns put the relays at 43.
constexpr int RELAY_COLUMN = INPUT_COLUMN + DIGITAL_INPUTS + 2;
constexpr int CHANNEL_HEAD_ROW = 7;
constexpr int FIRST_CHANNEL_ROW = 8;
constexpr int ENTRY_ROW = 20;
constexpr int MESSAGE_ROW = 21;
constexpr int KEYS_ROW = 23;

// The tens and units of the numbers count-1 down to 0, one a column.
void put_rulers(ScreenGrid &grid, int column, int count)
{
    std::string tens;
    std::string units;
    // Counts down so that the highest number stands on the left, as in put_levels(): for 20 relays
    // the first column reads 1 over 9.
    for (int n = count - 1; n >= 0; --n) {
        tens += static_cast<char>('0' + n / 10);
        units += static_cast<char>('0' + n % 10);
    }
    grid.put(HEAD_ROW + 1, column, tens);
    grid.put(HEAD_ROW + 2, column, units);
}

// Bits count-1 down to 0 of `bits`, each marked when its bit of `marks` is.
void put_levels(ScreenGrid &grid, int column, int count, std::uint32_t bits, std::uint32_t marks)
{
    for (int n = count - 1; n >= 0; --n, ++column) {
        grid.put(LEVEL_ROW, column, (bits >> n & 1u) != 0 ? "1" : "0", (marks >> n & 1u) != 0);
    }
}

// `format` must hold one conversion that suits the type of `value`; output beyond 63 characters is
// cut.
template <typename Value> std::string formatted(const char *format, Value value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A channel's name from the bench file, and, when it has limits and lies
// outside them, which one it broke, marked.
void put_bench(ScreenGrid &grid, int row, int column, unsigned channel, std::uint16_t word)
{
    const bench::BenchFile &file = bench::current();
    const std::string &name = file.channel_names[channel];
    if (!name.empty()) {
        grid.put(row, column + 2, name);
        // Moves past the name so that a broken limit follows it; without a name the limit takes
        // its place.
        column += 2 + static_cast<int>(name.size());
    }
    const bench::Limits &limits = file.limits[channel];
    if (!limits.any()) {
        return;
    }
    const bench::LimitReading reading = bench::judge(limits, word);
    if (reading.verdict != bench::Verdict::within) {
        // Marked for as long as the reading is outside, unlike the marks of changes, which fade
        // after MARK_TIME.
        grid.put(row, column + 2, "! " + bench::broken_limit(limits, reading), true);
    }
}

// The named inputs and relays with their levels, on the row under the levels.
std::string named_lines(const BoardSample &sample)
{
    std::string text;
    const auto add = [&text](bench::LineKind kind, int count, std::uint32_t bits) {
        for (int n = 0; n < count; ++n) {
            const std::string &name = bench::current().name_of(kind, static_cast<unsigned>(n));
            if (!name.empty()) {
                text += (text.empty() ? "" : "  ") + std::string(bench::line_word(kind)) + " " +
                        std::to_string(n) + " " + name + " " + ((bits >> n & 1u) ? "1" : "0");
            }
        }
    };
    add(bench::LineKind::input, DIGITAL_INPUTS, sample.inputs);
    add(bench::LineKind::relay, RELAY_COUNT, sample.relays);
    return text;
}

void put_channels(ScreenGrid &grid, const BoardSample &sample, std::uint32_t marks)
{
    grid.put(CHANNEL_HEAD_ROW, 0, " Ch  Counts    Volts");
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        const auto index = static_cast<std::size_t>(channel);
        const bool marked = (marks >> channel & 1u) != 0;
        const int row = FIRST_CHANNEL_ROW + channel;
        // The stored word is read as two's complement: 0xFFFF shows as -1. put_bench() gets the
        // word itself.
        const int count = static_cast<std::int16_t>(sample.counts[index]);
        grid.put(row, 0, formatted("%3d", channel));
        grid.put(row, 5, formatted("%6d", count), marked);
        grid.put(row, 13, formatted("%7.3f", sample.volts[index]), marked);
        // The volts fill columns 13 to 19, so what follows counts from 20, or from the end of the
        // degC text on the thermistor's channel.
        int end = 20;
        if (channel == THERMISTOR_CHANNEL) {
            const std::string degc = sample.celsius != TOVRIK_TEMP_INVALID
                                         ? formatted("%6.2f degC", sample.celsius)
                                         : std::string("outside the thermistor's table");
            grid.put(row, 22, degc, marked);
            end = 22 + static_cast<int>(degc.size());
        }
        put_bench(grid, row, end, static_cast<unsigned>(channel), sample.counts[index]);
    }
}

ScreenGrid too_small(int rows, int columns)
{
    ScreenGrid grid(rows, columns);
    const std::string text = tools_common::window_too_small(columns, rows, VIEW_COLUMNS, VIEW_ROWS);
    // Wrapped to the width, so that a narrow terminal shows all of it.
    const auto width = static_cast<std::size_t>(columns > 0 ? columns : 1);
    // With a width of 30, a text of 70 characters takes three rows, of 30, 30 and 10; rows below
    // the grid are dropped by put().
    for (std::size_t at = 0, row = 0; at < text.size(); at += width, ++row) {
        grid.put(static_cast<int>(row), 0, text.substr(at, width));
    }
    return grid;
}

} // namespace

// "<title>, used by 4242 (tovrik-io-sim), ..." on the title row, going on
// (indented) on the free row under it when the list is longer than the
// terminal is wide; "+N more" only for those that fit on neither.
void put_users(ScreenGrid &grid, const std::string &title,
               const std::vector<tools_common::UserShown> &users, int columns)
{
    constexpr int INDENT = 4;
    const auto width = static_cast<std::size_t>(columns);
    std::string row = title + ", used by ";
    if (users.empty()) {
        grid.put(TITLE_ROW, 0, row + tools_common::users_text(users));
        return;
    }
    std::size_t shown = 0;
    for (; shown < users.size(); ++shown) {
        // users_text() is given one user at a time so that each piece can be measured before it
        // joins the row.
        const std::string piece = (shown ? ", " : "") + tools_common::users_text({users[shown]});
        // A "," stays after the last on the row when more follow below.
        const std::size_t comma = shown + 1 < users.size() ? 1 : 0;
        // The first user goes on the title row whatever its length. With width 80, a row of 60
        // takes a piece of 19 and its comma, which makes 80, but not a piece of 20 that needs one.
        if (shown > 0 && row.size() + piece.size() + comma > width) {
            break;
        }
        row += piece;
    }
    if (shown == users.size()) {
        grid.put(TITLE_ROW, 0, row);
        return;
    }
    grid.put(TITLE_ROW, 0, row + ",");
    // `shown` is the index of the first user left over, so none is listed twice.
    const std::vector<tools_common::UserShown> rest(users.begin() + static_cast<long>(shown),
                                                    users.end());
    // The limit is the width less the indent, as the row starts at column 4.
    grid.put(TITLE_ROW + 1, INDENT, tools_common::users_text(rest, width - INDENT));
}

ScreenGrid compose_view(const WatchFrame &frame, int rows, int columns)
{
    // Past this check `columns` is at least 80, so put_users() can convert it to an unsigned width
    // and take off the indent.
    if (rows < VIEW_ROWS || columns < VIEW_COLUMNS) {
        return too_small(rows, columns);
    }
    ScreenGrid grid(rows, columns);
    if (frame.held.empty()) {
        put_users(grid, frame.title, frame.users, columns);
    } else {
        grid.put(TITLE_ROW, 0, frame.title + ", " + frame.held);
    }
    const std::string rate = "redrawn up to " + std::to_string(frame.rate) + " times a second";
    // Ends at column 79 even on a wider terminal.
    grid.put(CHANNEL_HEAD_ROW, VIEW_COLUMNS - static_cast<int>(rate.size()), rate);

    grid.put(HEAD_ROW, INPUT_COLUMN, "Inputs");
    grid.put(HEAD_ROW, RELAY_COLUMN, "Relays (the relay shadow)");
    put_rulers(grid, INPUT_COLUMN, DIGITAL_INPUTS);
    put_rulers(grid, RELAY_COLUMN, RELAY_COUNT);
    grid.put(LEVEL_ROW, 0, "Level");
    put_levels(grid, INPUT_COLUMN, DIGITAL_INPUTS, frame.sample.inputs, frame.marks.inputs);
    put_levels(grid, RELAY_COLUMN, RELAY_COUNT, frame.sample.relays, frame.marks.relays);
    if (const std::string named = named_lines(frame.sample); !named.empty()) {
        // The word and its blanks take 9 columns, so the names start under the inputs.
        grid.put(NAMES_ROW, 0, "Named    " + named);
    }

    put_channels(grid, frame.sample, frame.marks.channels);

    grid.put(ENTRY_ROW, 0, "Command: " + frame.entry.typed() + "_");
    grid.put(MESSAGE_ROW, 0, frame.entry.message());
    grid.put(KEYS_ROW, 0,
             "Sxx or Cxx and Enter: switch relay xx (0-19) on or off.  Esc clears.  q quits.");
    return grid;
}

} // namespace tovrik_io
