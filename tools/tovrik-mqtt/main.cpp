// tovrik-mqtt and tovrik-mqtt-sim: one board on an MQTT broker.  The same
// source on both boards; the build links each with its platform.
#include <cerrno>
#include <cstdio>

#include "arguments.h"
#include "daemon.h"
#include "os/standard_descriptors.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/exit_status.h"
#include "tools/common/report.h"

int main(int argc, char **argv)
{
    // Before anything is opened, so that no file of ours lands on 0..2.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr, "%s: cannot open /dev/null for a closed standard descriptor\n",
                     program_invocation_short_name);
        return tools_common::EXIT_FAILED;
    }
    const std::string version = std::string(tools_common::program_name()) + " " TOVRIK_MQTT_VERSION;
    const auto line = tovrik_mqtt::parse_arguments(argc, argv, version);
    if (!line.settings) {
        return line.status;
    }
    // Read and checked before the board or the broker is touched.
    std::string warning;
    if (const auto loaded = bench::load_bench(line.settings->bench_file, false, warning); !loaded) {
        tools_common::report(loaded.error);
        return tools_common::EXIT_BAD_INPUT;
    }
    if (!warning.empty()) {
        tools_common::report(warning);
    }
    return tovrik_mqtt::run_daemon(*line.settings, bench::current());
}
