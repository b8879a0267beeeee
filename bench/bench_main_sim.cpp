// Benchmark entry on the simulated board: each run gets a fresh board of its
// own in a temporary state file, so it never disturbs a board in use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

int main(int argc, char **argv)
{
    std::string folder =
        (std::filesystem::temp_directory_path() / "tovrik-bench-sim.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("tovrik-bench-sim: creating a folder for the board");
        return 1;
    }
    const std::string state = folder + "/board";
    setenv("TOVRIK_SIM_STATE", state.c_str(), 1);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        status = 2;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
