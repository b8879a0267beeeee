/*
 * Reads the board's two rings one look at a time and lays the lines out in columns of times,
 * numbers and text. TraceReader::begin gives the first batch and look each later one; begin comes
 * first, since it sets where following starts and how gaps are worded afterwards. Reading moves
 * the ring positions on, while the decoder and pending_ carry unfinished or early transfers to the
 * next look. lay_out keeps the column widths and the highest number in TraceColumns, so that
 * batches line up and a gap between two of them is noticed.
 */
#include "trace_listing.h"

#include <algorithm>
#include <cstdio>

namespace tovrik_sim
{
namespace
{

int digits(std::uint64_t number)
{
    // The count starts at 1 so that 0 has one digit too; 1000 is divided three times and gives 4.
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

std::string numbered(int width, std::uint64_t number, const std::string &text)
{
    char column[32];
    std::snprintf(column, sizeof column, "%*llu  ", width, static_cast<unsigned long long>(number));
    return column + text;
}

// The width of a wall clock time: "2026-12-22T21:30:00.123456+01:00".
constexpr std::size_t WALL_WIDTH = 32;

std::string times(const TraceColumns &columns, const TraceLine &line)
{
    if (!line.mono_ns) {
        // As wide as a filled-in pair of times with its two gaps: 12 + 2 + 32 + 2 = 48 blanks at
        // the starting width, so the numbers stay in their column.
        return std::string(static_cast<std::size_t>(columns.time_width) + 2 + WALL_WIDTH + 2, ' ');
    }
    std::string mono = monotonic_text(*line.mono_ns);
    // The difference is taken as int and held at 0 before the cast; a negative one would become a
    // huge count of blanks.
    mono.insert(0, static_cast<std::size_t>(std::max(0, columns.time_width - int(mono.size()))),
                ' ');
    return mono + "  " + wall_text(*line.mono_ns, columns.wall_offset_ns) + "  ";
}

std::string skipped_note(const TraceColumns &columns, std::uint64_t count)
{
    const std::string what = columns.last == 0 ? " earlier accesses " : " accesses ";
    return "(" + std::to_string(count) + what + columns.skipped + ")";
}

} // namespace

std::vector<std::string> lay_out(const std::vector<TraceLine> &lines, TraceColumns &columns)
{
    // The widths are settled over the whole batch before any line is built, or early lines would
    // be narrower than later ones.
    for (const TraceLine &line : lines) {
        if (line.kind != TraceLine::Kind::note) {
            columns.width = std::max(columns.width, digits(line.sequence));
        }
        if (line.mono_ns) {
            columns.time_width = std::max(columns.time_width,
                                          static_cast<int>(monotonic_text(*line.mono_ns).size()));
        }
    }
    std::vector<std::string> out;
    const TraceLine *previous = nullptr;
    for (const TraceLine &line : lines) {
        if (line.kind == TraceLine::Kind::note) {
            out.push_back(line.text);
            previous = &line;
            continue;
        }
        // With `last` at 10 and a line numbered 14, accesses 11 to 13 are missing and the note
        // says 3. A summary that shares the number of the access before it opens no gap.
        if (columns.note_skips && line.sequence > columns.last + 1) {
            out.push_back(skipped_note(columns, line.sequence - columns.last - 1));
        }
        // The number is left out only when the line directly above is the completing access.
        // `previous` starts empty in each batch, so a summary that opens a batch shows its number.
        const bool after_its_access =
            line.kind == TraceLine::Kind::transfer && previous != nullptr &&
            previous->kind == TraceLine::Kind::access && previous->sequence == line.sequence;
        const std::string when = times(columns, line);
        if (after_its_access) {
            // The two blanks before "=" match the two that numbered() puts after a number, so both
            // kinds of summary start in the same column.
            out.push_back(when + std::string(static_cast<std::size_t>(columns.width), ' ') +
                          "  = " + line.text);
        } else if (line.kind == TraceLine::Kind::transfer) {
            out.push_back(when + numbered(columns.width, line.sequence, "= " + line.text));
        } else {
            out.push_back(when + numbered(columns.width, line.sequence, line.text));
        }
        columns.last = std::max(columns.last, line.sequence);
        previous = &line;
    }
    return out;
}

std::vector<TraceLine> last_lines(const std::vector<TraceLine> &lines, std::size_t count)
{
    std::size_t start = lines.size();
    // Walks back from the end; the decrement also runs for the last line counted, so `start` ends
    // on that line. For access, note, access, access a count of 2 gives the last two lines, and 3
    // gives all four with the note between them. A count of 0 gives nothing.
    for (std::size_t kept = 0; start > 0 && kept < count; --start) {
        if (lines[start - 1].kind != TraceLine::Kind::note) {
            ++kept;
        }
    }
    return {lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end()};
}

TraceReader::TraceReader(const sim::SimBoard &board, const TraceRequest &request)
    : board_(board), request_(request)
{
    columns_.wall_offset_ns = wall_clock_offset_ns();
    // Relay writes are numbered among all accesses, so skipped numbers say
    // nothing when only the relay port is listed; its notes count relay
    // writes instead.
    columns_.note_skips = !request.relays_only;
}

std::vector<std::string> TraceReader::begin()
{
    if (request_.follow && !request_.last) {
        skip_to_now();
        return {following_note()};
    }
    bool busy = false;
    std::vector<TraceLine> lines = read(true, busy);
    // read() leaves transfers that complete beyond the accesses it listed in pending_. When
    // following, look() picks them up; otherwise there is no further read, so they are flushed
    // below.
    if (!request_.follow) {
        // The transfers the listing of all accesses does not reach yet.
        const std::vector<TraceLine> rest = merge_trace({}, pending_, UINT64_MAX);
        lines.insert(lines.end(), rest.begin(), rest.end());
    }
    if (request_.last) {
        const std::size_t held = lines.size();
        lines = last_lines(lines, *request_.last);
        // When lines were dropped, the first one kept is not a note and has a number: from 50,
        // `last` becomes 49 and lay_out sees no gap. When nothing was dropped, `last` stays as it
        // is and the note on accesses no longer held still appears.
        if (lines.size() < held && !lines.empty()) {
            // What went before was left out on request: no note for it.
            columns_.last = lines.front().sequence - 1;
        }
    }
    std::vector<std::string> out = lay_out(lines, columns_);
    // Changed only after the layout: gaps in the first batch are accesses the ring had already
    // lost, later ones were missed between two looks.
    columns_.skipped = "went by unseen";
    if (request_.follow) {
        out.push_back(following_note());
    }
    return out;
}

std::string TraceReader::following_note() const
{
    return request_.relays_only ? "(following new relay transfers; Ctrl-C stops)"
                                : "(following new accesses; Ctrl-C stops)";
}

std::vector<std::string> TraceReader::look(bool &busy)
{
    return lay_out(read(false, busy), columns_);
}

// Starts after the last access the board has made: the relay writes held so
// far only bring the decoder up to date, so that a transfer under way is
// summarised whole when it ends.
void TraceReader::skip_to_now()
{
    const sim::TraceRead relays = board_.relay_trace_from(relay_next_);
    relay_next_ = relays.next;
    // The missed writes are older than the entries just read, so the decoder must hear of the gap
    // before it is fed those.
    if (relays.missed > 0) {
        decoder_.note_gap();
    }
    decode_transfers(relays.entries, decoder_);
    next_ = board_.trace_from(next_).next;
    // The next access then counts as the direct successor: with next_ at 101, `last` is 100 and
    // access 101 gets no note.
    columns_.last = next_ - 1;
    // Room for the numbers to grow tenfold before the column widens.
    columns_.width = std::max(columns_.width, digits(next_) + 1);
    columns_.skipped = "went by unseen";
}

std::vector<TraceLine> TraceReader::read(bool first, bool &busy)
{
    // In this mode the ring of all accesses is not read, so next_ and pending_ stay untouched and
    // decode_trace places the summaries itself.
    if (request_.relays_only) {
        const sim::TraceRead relays = board_.relay_trace_from(relay_next_);
        relay_next_ = relays.next;
        std::vector<TraceLine> lines;
        if (relays.missed > 0) {
            const std::string count = std::to_string(relays.missed);
            lines.push_back({.kind = TraceLine::Kind::note,
                             .text = first ? "(" + count + " earlier relay writes no longer held)"
                                           : "(" + count + " relay writes went by unseen)"});
            decoder_.note_gap();
        }
        const std::vector<TraceLine> decoded = decode_trace(
            relays.entries, decoder_, {.relays_only = true, .relay_writes = request_.relay_writes});
        lines.insert(lines.end(), decoded.begin(), decoded.end());
        // Judged by the writes read and not by the lines made: a transfer under way may give no
        // line yet but still counts as activity.
        busy = !relays.entries.empty();
        return lines;
    }
    // All accesses first, then the relay ring, which then reaches at least
    // as far: a transfer the listing does not reach yet waits for it.
    const sim::TraceRead all = board_.trace_from(next_);
    next_ = all.next;
    const sim::TraceRead relays = board_.relay_trace_from(relay_next_);
    relay_next_ = relays.next;
    if (relays.missed > 0) {
        decoder_.note_gap();
    }
    std::deque<RelayTransfer> done = decode_transfers(relays.entries, decoder_);
    pending_.insert(pending_.end(), done.begin(), done.end());
    busy = !all.entries.empty();
    // next_ is the limit up to which accesses have been listed. If the list ends at 100 and the
    // relay ring already holds a transfer completed by 104, that summary waits in pending_ until a
    // later read has gone past 104.
    return merge_trace(all.entries, pending_, next_);
}

} // namespace tovrik_sim
