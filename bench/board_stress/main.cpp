// The sharing runs at full length on a board of their own: eight programs
// switching relays for ten seconds, two readers of 10,000 reads each, and
// 1,000 programs killed in the middle of operations.  Prints what each run
// did; exit status 1 when one of them found a fault.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "share/stress_runs.h"

int main()
{
    std::string folder =
        (std::filesystem::temp_directory_path() / "tovrik-board-stress.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("tovrik-board-stress: creating a folder for the board");
        return 1;
    }
    const std::string state = folder + "/board";
    struct Run {
        const char *what;
        sharing_stress::Outcome (*run)(const std::string &);
    } const runs[] = {
        {"8 programs switching distinct relays for 10 s",
         [](const std::string &path) {
             return sharing_stress::switch_distinct_relays(path, 8, 10.0);
         }},
        {"2 readers of 2 channels, 10,000 reads each, relays switching",
         [](const std::string &path) { return sharing_stress::read_two_channels(path, 10000); }},
        {"1,000 SIGKILLs in the middle of operations",
         [](const std::string &path) { return sharing_stress::kill_in_operations(path, 1000); }},
    };
    int status = 0;
    for (const Run &run : runs) {
        const sharing_stress::Outcome outcome = run.run(state);
        std::printf("%-62s %s: %s\n", run.what, outcome.ok ? "ok" : "FAULT", outcome.said.c_str());
        std::fflush(stdout);
        if (!outcome.ok) {
            status = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
