// One line on stderr that a long run rewrites in place while it works (tovrik-sim
// play, tovrik-io log --output), for a terminal: at most once a period, cut
// to the window with room for the terminal's "^C" echo, because a line that
// wrapped would leave its first part behind on every rewrite.
#pragma once

#include <chrono>
#include <string>

namespace tools_common
{

class ProgressLine
{
  public:
    explicit ProgressLine(std::chrono::milliseconds every) : every_(every) {}

    // Whether a rewrite is due: the first at once, then one a period.
    bool due() const;
    // Rewrites the line with `text` (cut to the window).
    void draw(std::string text);
    // Erases the line, for another line on stderr to take its place.
    void clear();
    // Leaves the line as it stands and ends it.
    void end();
    bool drawn() const { return drawn_; }

  private:
    std::chrono::milliseconds every_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace tools_common
