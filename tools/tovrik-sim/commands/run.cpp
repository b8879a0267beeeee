#include "commands/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <tovrik.h>

#include "board/board_facts.h"
#include "commands/commands.h"
#include "os/message_text.h"
#include "trap/port_trap.h"

namespace tovrik_sim
{
namespace
{

// The file execvp would run for `name`: itself when it has a '/', else the
// first executable file of that name in PATH.  Empty when there is none.
std::string find_program(const std::string &name)
{
    // A name with a slash is taken as a path and PATH is not searched, even when the file cannot
    // be run.
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? name : "";
    }
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The `<=` lets an empty last entry be tried too: for "/bin:" the second round starts at 5,
    // the string's length, and searches the current folder. An empty PATH gives one such round.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        // An empty entry in PATH stands for the current folder.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {
        };
        // Folders usually have execute permission as well, so access() alone would accept a folder
        // of that name.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Makes the real-board folder (0700) or checks the one there: a folder of
// this user's, not a link.  Empty, or why not.
std::string prepare_folder(const std::string &dir)
{
    // A folder left from an earlier run is normal; whether it can be used is decided by the checks
    // below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot make " + dir + ": " + std::strerror(errno);
    }
    struct stat st {
    };
    // lstat looks at a link itself, not at its target, so a link to a folder fails the S_ISDIR
    // test.
    if (::lstat(dir.c_str(), &st) != 0) {
        return "cannot use " + dir + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return dir + " is not a folder; remove it, or choose another board with TOVRIK_SIM_STATE";
    }
    if (st.st_uid != ::geteuid()) {
        return dir + " belongs to user " + std::to_string(st.st_uid) +
               "; choose a board of your own with TOVRIK_SIM_STATE";
    }
    return "";
}

// The program's relay state is the simulated board's state file itself,
// linked into the folder: its driver then maps the board's own relay shadow,
// lock and user table (driver/platform/hardware/bda_file.h), so that its
// operations and the simulated programs' never interleave.  Made anew for
// every run: the state file may have been made anew since.  Empty, or why
// not.
std::string link_relay_state(const std::string &state_path, const std::string &dir)
{
    const std::string relay_state = dir + "/relay-state";
    if (::unlink(relay_state.c_str()) != 0 && errno != ENOENT) {
        return "cannot remove " + relay_state + ": " + std::strerror(errno);
    }
    if (::link(state_path.c_str(), relay_state.c_str()) != 0) {
        return "cannot link " + state_path + " as " + relay_state + ": " + std::strerror(errno);
    }
    return "";
}

} // namespace

std::string real_board_folder(const std::string &state_path)
{
    return state_path + ".real-board";
}

int command_run(const std::vector<std::string> &program)
{
    const std::string path = find_program(program.front());
    if (path.empty()) {
        report("no program '" + program.front() + "' to run (not executable, or not in PATH)");
        return EXIT_BAD_INPUT;
    }

    // The simulated board's state file: the one file of its own.
    char state_path[MESSAGE_SIZE];
    char message[ESCAPED_MESSAGE_SIZE]; // the library's reason, escaped already
    if (tovrik_place(TOVRIK_PLACE_FILE, state_path, sizeof state_path) != 0) {
        report(state_path);
        return EXIT_STATE_FILE;
    }
    const std::string folder = real_board_folder(state_path);
    const std::string problem = prepare_folder(folder);
    if (!problem.empty()) {
        report(problem);
        return EXIT_STATE_FILE;
    }
    // The simulated board is the program's while it runs, as a console's.
    if (tovrik_open(message, sizeof message) != 0) {
        report(message);
        return EXIT_STATE_FILE;
    }
    if (const std::string linked = link_relay_state(state_path, folder); !linked.empty()) {
        report(linked);
        tovrik_close();
        return EXIT_STATE_FILE;
    }
    ::setenv(TOVRIK_BOARD_DIR_VARIABLE, folder.c_str(), 1);

    TrapRequest request;
    request.path = path;
    request.argv = program;
    request.first_port = IO_BASE;
    request.last_port = IO_LAST_PORT;
    request.report = report;
    const TrapOutcome outcome = run_trapped(request);
    tovrik_close();
    return outcome.status;
}

} // namespace tovrik_sim
