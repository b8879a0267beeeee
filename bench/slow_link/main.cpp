// The slow-link meter: how soon a changed input shows, and what the screen
// costs at rest and with one noisy channel, for the live view
// (tovrik-io-sim watch) and the console (tovrik-test-sim), each on a
// pseudo-terminal read through a link of 50 KB/s, 200 KB/s, 1 MB/s and as
// fast as the reader can.  The change is made by `tovrik-sim input N 1` on
// a board of the meter's own; it counts as seen when the terminal emulator
// at the far end shows the input's 1.  Figures are printed, never checked.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_control.h"
#include "slow_link/linked_program.h"

namespace
{

using namespace std::chrono_literals;
using slow_link::Clock;
using slow_link::LinkedProgram;

constexpr int RUNS = 20;      // changes timed on each link
constexpr unsigned INPUT = 7; // the input that changes
constexpr std::uint64_t LINKS[] = {50'000, 200'000, 1'000'000, 0};

struct Program {
    const char *name;
    std::vector<std::string> argv;
    int rows;
    int row; // where INPUT's digit stands
    int column;
};

const Program WATCH{"watch", {TOVRIK_IO_SIM, "watch"}, 24, 6, 10 + 31 - static_cast<int>(INPUT)};
const Program CONSOLE{"console", {TOVRIK_TEST_SIM}, 25, 10, 32 - static_cast<int>(INPUT)};

std::string link_name(std::uint64_t rate)
{
    if (rate == 0) {
        return "unlimited";
    }
    return rate >= 1'000'000 ? std::to_string(rate / 1'000'000) + " MB/s"
                             : std::to_string(rate / 1000) + " KB/s";
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class Meter
{
  public:
    Meter()
        : dir_(std::filesystem::temp_directory_path() /
               ("tovrik-slow-link-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(dir_);
        state_ = (dir_ / "board.state").string();
        const sim::SimStatus opened = board_.open(state_, sim::OpenMode::create);
        if (!opened.ok()) {
            std::fprintf(stderr, "tovrik-slow-link: %s\n", opened.message.c_str());
            std::exit(1);
        }
    }
    ~Meter() { std::filesystem::remove_all(dir_); }

    std::unique_ptr<LinkedProgram> start(const Program &program, std::uint64_t rate)
    {
        board_.reset();
        auto run = std::make_unique<LinkedProgram>(program.argv, env(), program.rows, 80, rate);
        if (!run->pump_until([&] { return shows(*run, program, '0'); }, 10s)) {
            std::fprintf(stderr, "tovrik-slow-link: %s never showed the board\n", program.name);
            std::exit(1);
        }
        run->pump_for(300ms);
        return run;
    }

    // Latencies of RUNS changes of INPUT, in ms, from the start of the
    // tovrik-sim that makes the change until the far screen shows it.
    std::vector<double> latencies(const Program &program, std::uint64_t rate)
    {
        auto run = start(program, rate);
        std::mt19937 random(7);
        std::vector<double> seen;
        for (int n = 0; n < RUNS; ++n) {
            // A while at rest, a different part of a redraw period each time.
            run->pump_for(std::chrono::microseconds(20'000 + random() % 40'000));
            const Clock::time_point changed = Clock::now();
            input(1);
            if (!run->pump_until([&] { return shows(*run, program, '1'); }, 10s)) {
                std::fprintf(stderr, "tovrik-slow-link: %s never showed the change\n",
                             program.name);
                std::exit(1);
            }
            seen.push_back(ms(Clock::now() - changed));
            input(0);
            run->pump_until([&] { return shows(*run, program, '0'); }, 10s);
        }
        return seen;
    }

    struct Cost {
        double bytes_per_second;
        double cpu_share; // of one core
    };

    // What the program sends and spends over `how_long` once settled, read
    // as fast as the reader can; with `noise`, channel 3 takes a new count
    // every 200 us meanwhile.
    Cost cost(const Program &program, Clock::duration how_long, bool noise)
    {
        auto run = start(program, 0);
        first_screen_ = run->bytes_read();
        std::atomic<bool> stop{false};
        std::thread noisy;
        if (noise) {
            noisy = std::thread([&] {
                std::mt19937 random(3);
                while (!stop) {
                    board_.set_count(3, static_cast<std::uint16_t>(1000 + random() % 200));
                    std::this_thread::sleep_for(200us);
                }
            });
        }
        run->pump_for(1500ms); // marks of the start run out
        const std::uint64_t bytes = run->bytes_read();
        const auto cpu = run->cpu_time();
        const Clock::time_point from = Clock::now();
        run->pump_for(how_long);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        const Cost cost{static_cast<double>(run->bytes_read() - bytes) / seconds,
                        (run->cpu_time() - cpu).count() / seconds};
        stop = true;
        if (noisy.joinable()) {
            noisy.join();
        }
        return cost;
    }

    // What the program sent up to the cost's start: its first screen.
    std::uint64_t first_screen() const { return first_screen_; }

    // How long one `tovrik-sim input N 1` takes, start to end (ms, median).
    double tool_time()
    {
        std::vector<double> times;
        for (int n = 0; n < 10; ++n) {
            const Clock::time_point start = Clock::now();
            input(n % 2);
            times.push_back(ms(Clock::now() - start));
        }
        return percentile(times, 0.5);
    }

  private:
    std::vector<std::pair<std::string, std::string>> env() const
    {
        return {{"TOVRIK_SIM_STATE", state_}, {"TERM", "xterm"}};
    }

    static bool shows(const LinkedProgram &run, const Program &program, char digit)
    {
        return run.cell(program.row, program.column) == digit;
    }

    void input(int level)
    {
        slow_link::run_quietly(
            {TOVRIK_SIM_TOOL, "input", std::to_string(INPUT), std::to_string(level)}, env());
    }

    std::filesystem::path dir_;
    std::string state_;
    sim::SimBoard board_;
    std::uint64_t first_screen_ = 0;
};

} // namespace

int main()
{
    Meter meter;
    std::printf("A changed input until the far screen shows it (%d changes a link; from the\n"
                "start of tovrik-sim input, which itself takes %.1f ms):\n\n",
                RUNS, meter.tool_time());
    std::printf("| Link | watch: median | watch: p95 | console: median | console: p95 |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const std::uint64_t rate : LINKS) {
        const std::vector<double> watch = meter.latencies(WATCH, rate);
        const std::vector<double> console = meter.latencies(CONSOLE, rate);
        std::printf("| %s | %.1f ms | %.1f ms | %.1f ms | %.1f ms |\n", link_name(rate).c_str(),
                    percentile(watch, 0.5), percentile(watch, 0.95), percentile(console, 0.5),
                    percentile(console, 0.95));
        std::fflush(stdout);
    }

    std::printf("\nCost, read as fast as the reader can (3 s after 1.5 s settling):\n\n");
    std::printf("| Program, board | Output | CPU (share of one core) |\n");
    std::printf("|---|---|---|\n");
    const struct {
        const Program *program;
        const char *board;
        bool noise;
    } costs[] = {{&WATCH, "at rest", false},
                 {&WATCH, "channel 3 new in every sample", true},
                 {&CONSOLE, "at rest", false},
                 {&CONSOLE, "channel 3 new in every sample", true}};
    std::uint64_t first_watch_screen = 0;
    for (const auto &c : costs) {
        const Meter::Cost cost = meter.cost(*c.program, 3s, c.noise);
        std::printf("| %s, %s | %.0f bytes/s | %.1f %% |\n", c.program->name, c.board,
                    cost.bytes_per_second, 100.0 * cost.cpu_share);
        if (c.program == &WATCH && !c.noise) {
            first_watch_screen = meter.first_screen();
        }
        std::fflush(stdout);
    }
    std::printf("\nThe view's first screen: %llu bytes.\n",
                static_cast<unsigned long long>(first_watch_screen));
    return 0;
}
