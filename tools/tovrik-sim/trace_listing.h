// A trace as tovrik-sim prints it: the lines the board's rings give, laid
// out with their times and numbers in columns and a note wherever numbers
// were skipped, and the reader that takes the rings one look at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "trace_decode.h"
#include "trace_times.h"

namespace tovrik_sim
{

// The layout carried from one batch of lines to the next.
struct TraceColumns {
    // The times come first: the monotonic one right-aligned in a column
    // that only ever grows, then the wall clock (a fixed width), each line's
    // own or blank when not known.
    int time_width = 12;
    std::int64_t wall_offset_ns = 0; // wall clock - monotonic (wall_clock_offset_ns)
    int width = 8;                   // of the number column; it only ever grows
    std::uint64_t last = 0;          // the highest number laid out so far (0: none yet)
    // Numbers skipped between two lines get a note with these words, e.g.
    // "(54 accesses no longer held)"; before the first line "(N earlier
    // accesses ...)", so N is always one less than the first number listed.
    bool note_skips = true;
    std::string skipped = "no longer held";
};

// Lays out a batch: each line's times, then numbers right-aligned in a
// column wide enough for the largest of them, a summary straight after the
// access that completed it under "=" with no number of its own; notes as
// they are, without times.
std::vector<std::string> lay_out(const std::vector<TraceLine> &lines, TraceColumns &columns);

// The last `count` lines that are not notes, with the notes among them.
std::vector<TraceLine> last_lines(const std::vector<TraceLine> &lines, std::size_t count);

struct TraceRequest {
    bool follow = false;             // keep reading new accesses
    bool relays_only = false;        // one summary line a relay transfer
    bool relay_writes = false;       // with relays_only: each relay write too
    std::optional<std::size_t> last; // only the last N lines of what is held
};

// Reads the board's rings for one trace command.
class TraceReader
{
  public:
    TraceReader(const sim::SimBoard &board, const TraceRequest &request);

    // The listing a trace begins with: everything the rings hold, or its last
    // N lines; nothing when following without -n, which starts from now.
    // When following, it ends with a line saying from which access on.
    std::vector<std::string> begin();

    // What the rings gained since the last look; `busy` tells whether any
    // access came at all.
    std::vector<std::string> look(bool &busy);

  private:
    std::vector<TraceLine> read(bool first, bool &busy);
    void skip_to_now();
    std::string following_note() const;

    const sim::SimBoard &board_;
    TraceRequest request_;
    std::uint64_t next_ = 1;
    std::uint64_t relay_next_ = 1;
    RelayTransferDecoder decoder_;
    std::deque<RelayTransfer> pending_;
    TraceColumns columns_;
};

} // namespace tovrik_sim
