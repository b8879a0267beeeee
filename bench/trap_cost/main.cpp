// tovrik-trap-cost: what tovrik-sim run costs.  One trapped access (a byte
// read, a byte write and a word read of a program's own, each timed over
// many), and one pass of the real console under run beside one pass of the
// simulated console, both on a pseudo-terminal read as fast as it is
// written (the pass meter's runs, untraced).
//
//   tovrik-trap-cost [--accesses N] [--passes N] [--repeats N]
#include "pass_meter/console_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace
{

struct Options {
    long accesses = 200000;
    long passes = 2000;
    int repeats = 3;
};

// A script that starts the real console under run with the arguments given,
// so the pass meter's runs can start it as they start a console.
std::string write_wrapper(const std::string &dir)
{
    const std::string path = dir + "/tovrik-test-under-run";
    std::ofstream(path) << "#!/bin/sh\nexec '" TOVRIK_SIM_TOOL "' run -- '" TOVRIK_TEST
                           "' \"$@\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// Seconds per pass: the difference of a short and a long run, best of repeats.
double seconds_per_pass(const std::string &console, const Options &options)
{
    double best = 1e9;
    for (int r = 0; r < options.repeats; ++r) {
        ConsoleRunPlan plan;
        plan.console = console;
        plan.passes = 100;
        const double short_run = run_console(plan).seconds;
        plan.passes = 100 + options.passes;
        const double long_run = run_console(plan).seconds;
        best = std::min(best, (long_run - short_run) / static_cast<double>(options.passes));
    }
    return best;
}

// The port loop's figures under run: ns per byte read, byte write, word read.
bool trapped_access(const Options &options, double figures[3])
{
    char dir[] = "/tmp/tovrik-trap-cost-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        return false;
    }
    const std::string command = std::string("TOVRIK_SIM_STATE=") + dir + "/board '" +
                                TOVRIK_SIM_TOOL + "' run -- '" + PORT_LOOP + "' " +
                                std::to_string(options.accesses);
    bool ok = false;
    for (int r = 0; r < options.repeats; ++r) {
        FILE *out = ::popen(command.c_str(), "r");
        double got[3] = {0, 0, 0};
        unsigned ignored = 0;
        if (out != nullptr &&
            std::fscanf(out, "%lf %lf %lf %u", &got[0], &got[1], &got[2], &ignored) == 4) {
            for (int i = 0; i < 3; ++i) {
                figures[i] = ok ? std::min(figures[i], got[i]) : got[i];
            }
            ok = true;
        }
        if (out != nullptr) {
            ::pclose(out);
        }
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (arg == "--accesses" && value > 0) {
            options.accesses = value;
        } else if (arg == "--passes" && value > 0) {
            options.passes = value;
        } else if (arg == "--repeats" && value > 0) {
            options.repeats = static_cast<int>(value);
        } else {
            std::fprintf(stderr,
                         "tovrik-trap-cost: bad argument '%s' (use --accesses N, "
                         "--passes N, --repeats N)\n",
                         argv[i]);
            return 2;
        }
    }
    double access[3];
    if (!trapped_access(options, access)) {
        std::fprintf(stderr, "tovrik-trap-cost: the port loop did not run under tovrik-sim run\n");
        return 1;
    }
    std::printf("one trapped access (best of %d, %ld each)\n", options.repeats, options.accesses);
    std::printf("  in al, dx (byte read)     %8.2f us\n", access[0] / 1000);
    std::printf("  out dx, al (byte write)   %8.2f us\n", access[1] / 1000);
    std::printf("  in ax, dx (word read)     %8.2f us\n", access[2] / 1000);

    char dir[] = "/tmp/tovrik-trap-cost-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        return 1;
    }
    try {
        const double simulated = seconds_per_pass(TOVRIK_TEST_SIM, options);
        const double trapped = seconds_per_pass(write_wrapper(dir), options);
        std::printf("one console pass (best of %d, differences of runs of 100 and %ld passes)\n",
                    options.repeats, 100 + options.passes);
        std::printf("  tovrik-test-sim                %8.1f us  %8.0f passes per second\n",
                    simulated * 1e6, 1 / simulated);
        std::printf("  tovrik-sim run -- tovrik-test  %8.1f us  %8.0f passes per second\n",
                    trapped * 1e6, 1 / trapped);
        std::printf("  under run / simulated          %8.1f times as long\n", trapped / simulated);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tovrik-trap-cost: %s\n", e.what());
        std::system((std::string("rm -rf ") + dir).c_str());
        return 1;
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
