// tovrik-play-timing: how far tovrik-sim play's timing strays over a long
// recording.  Writes a recording, checks it and plays it into a board of its
// own through the same reader, player and clock the tool uses, and for every
// row notes how late it was set against its deadline (start + row time /
// speed).  Prints the figures; asserts nothing.
//
//   tovrik-play-timing                 the two standard runs (about two minutes)
//   tovrik-play-timing SECONDS RATE SPEED
//                                      one run: a recording of SECONDS at RATE
//                                      rows a second, played at SPEED
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recording_file.h"
#include "replay_clock.h"
#include "replay_player.h"
#include "sim/sim_control.h"

namespace
{

using namespace tovrik_sim;

constexpr std::int64_t NS_PER_S = 1'000'000'000;

struct Run {
    double seconds; // recording length
    double rate;    // rows a second
    double speed;
};

// The logger's CSV: a row every 1/rate s from 2026-12-22T21:30:00.000+01:00,
// the inputs counting up, the counts sweeping.
void write_recording(const std::string &path, const Run &run)
{
    std::ofstream out(path);
    out << "time (tovrik-log 1),inputs,relays";
    for (const char *stem : {"count", "volts"}) {
        for (int ch = 0; ch < 11; ++ch) {
            out << "," << stem << ch;
        }
    }
    out << ",degC\n";
    const long rows = std::lround(run.seconds * run.rate) + 1;
    char line[512];
    for (long n = 0; n < rows; ++n) {
        const long ms = std::lround(static_cast<double>(n) * 1000.0 / run.rate);
        const long minutes = 21 * 60 + 30 + ms / 60000;
        int at = std::snprintf(
            line, sizeof line, "2026-12-22T%02ld:%02ld:%02ld.%03ld+01:00,0x%08lX,0x%05lX",
            minutes / 60 % 24, minutes % 60, ms / 1000 % 60, ms % 1000,
            static_cast<unsigned long>(n), static_cast<unsigned long>(n / 100 % 2));
        for (int ch = 0; ch < 11; ++ch) {
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), ",%ld",
                                (n + ch * 100) % 4096);
        }
        for (int ch = 0; ch < 11; ++ch) {
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), ",%.3f",
                                static_cast<double>((n + ch * 100) % 4096) / 819.0);
        }
        out << line << ",\n";
    }
}

// The player's clock, noting when play began (its first look at the time).
class NotingClock final : public ReplayClock
{
  public:
    std::int64_t now_ns() override
    {
        const std::int64_t now = clock_.now_ns();
        if (start_ns == 0) {
            start_ns = now;
        }
        return now;
    }
    bool wait_until(std::int64_t deadline_ns) override { return clock_.wait_until(deadline_ns); }
    bool stop_requested() override { return clock_.stop_requested(); }
    std::int64_t start_ns = 0;

  private:
    tools_common::StopSignals stop_;
    SignalClock clock_{stop_};
};

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

// Least-squares slope of lateness (us) over play time (s), in us a second.
double drift_per_second(const std::vector<double> &at_s, const std::vector<double> &late_us)
{
    const double n = static_cast<double>(at_s.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < at_s.size(); ++i) {
        sx += at_s[i];
        sy += late_us[i];
        sxx += at_s[i] * at_s[i];
        sxy += at_s[i] * late_us[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

int measure(const Run &run)
{
    char pattern[] = "/tmp/tovrik-play-timing-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    const std::string file = dir + "/bench.csv";
    write_recording(file, run);

    sim::SimBoard board;
    if (const sim::SimStatus s = board.open(dir + "/board.state", sim::OpenMode::create); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.message.c_str());
        return 1;
    }
    board.reset();

    RecordingFile recording;
    if (const std::string problem = recording.open(file); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const auto check_start = std::chrono::steady_clock::now();
    const Parsed<ReplayPlan> plan = check_recording(recording, {});
    const double check_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - check_start)
            .count();
    if (!plan) {
        std::fprintf(stderr, "%s\n", plan.error.c_str());
        return 1;
    }

    NotingClock clock;
    std::vector<double> at_s;
    std::vector<double> late_us;
    at_s.reserve(plan.value->rows);
    late_us.reserve(plan.value->rows);
    ReplayOptions options;
    options.speed = run.speed;
    const ReplayResult result = replay(recording, *plan, options, clock, [&](const Sample &sample) {
        board.set_inputs(sample.inputs);
        for (unsigned ch = 0; ch < RECORDING_CHANNELS; ++ch) {
            (void)board.set_count(ch, sample.counts[ch]);
        }
        const std::int64_t set_at = clock.now_ns();
        const double due_s =
            static_cast<double>(sample.time_ns - plan.value->first_ns) / 1e9 / run.speed;
        const double due = static_cast<double>(clock.start_ns) + due_s * 1e9;
        at_s.push_back(due_s);
        late_us.push_back((static_cast<double>(set_at) - due) / 1e3);
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto file_kib = std::filesystem::file_size(file) / 1024;
    std::filesystem::remove_all(dir);
    if (result.end != ReplayEnd::finished) {
        std::fprintf(stderr, "play did not finish: %s\n", result.error.c_str());
        return 1;
    }

    std::vector<double> sorted = late_us;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t tenth = std::max<std::size_t>(late_us.size() / 10, 1);
    double first_tenth = 0, last_tenth = 0;
    for (std::size_t i = 0; i < tenth; ++i) {
        first_tenth += late_us[i] / static_cast<double>(tenth);
        last_tenth += late_us[late_us.size() - tenth + i] / static_cast<double>(tenth);
    }
    std::printf("recording %.0f s at %.0f rows a second (%zu rows, %ju KiB), played at speed %g:\n",
                run.seconds, run.rate, late_us.size(), static_cast<std::uintmax_t>(file_kib),
                run.speed);
    std::printf("  check pass        %.1f ms (%.2f us a row); peak memory %ld KiB\n", check_ms,
                check_ms * 1e3 / static_cast<double>(late_us.size()), usage.ru_maxrss);
    std::printf("  lateness (us)     median %.0f, 99%% %.0f, 99.9%% %.0f, max %.0f, min %.0f\n",
                percentile(sorted, 0.5), percentile(sorted, 0.99), percentile(sorted, 0.999),
                sorted.back(), sorted.front());
    std::printf("  first/last tenth  mean %.0f / %.0f us late\n", first_tenth, last_tenth);
    std::printf("  trend             %+.0f us from first row to last (least-squares line)\n",
                drift_per_second(at_s, late_us) * at_s.back());
    std::printf("  last row          %.0f us late after %.1f s\n", late_us.back(), at_s.back());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4) {
        return measure({std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3])});
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: tovrik-play-timing [SECONDS RATE SPEED]\n");
        return 2;
    }
    // An hour of a bench logged ten times a second, played in a minute; then
    // a minute played as recorded.
    for (const Run &run : {Run{3600, 10, 60}, Run{60, 10, 1}}) {
        if (const int status = measure(run); status != 0) {
            return status;
        }
    }
    return 0;
}
