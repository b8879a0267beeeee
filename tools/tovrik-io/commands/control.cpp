// control: runs a command while this program holds relay control, so that a
// shell script's several commands switch the relays and no other program
// does meanwhile.  The command, and every program it starts, act for the
// holder (named to them in TOVRIK_RELAY_CONTROL); control ends when the
// command does.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <tovrik.h>

#include "board_session.h"
#include "commands/commands.h"
#include "os/message_text.h"
#include "tool_output.h"

namespace tovrik_io
{
namespace
{

// The status a shell gives a command: its exit status, or 128 + the signal
// that ended it.
int status_of(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : EXIT_FAILED;
}

int run_control(const std::vector<std::string> &command)
{
    if (command.empty()) {
        return bad_input("control needs a command to run: control -- COMMAND [ARGS...]");
    }
    BoardSession board;
    if (!board.open(BoardSetup::none)) {
        return EXIT_FAILED;
    }
    char why[MESSAGE_SIZE] = "";
    if (tovrik_control(why, sizeof why) != 0) {
        report(why);
        return EXIT_FAILED;
    }
    std::vector<char *> argv;
    for (const std::string &word : command) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    // Ctrl-C and Ctrl-\ go to the command, as with a shell's own commands:
    // this program waits for it to end and then gives control back.
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {
    }, old_quit{};
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    const std::string holder = std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
        // The command and what it starts act for this program.
        setenv(TOVRIK_RELAY_CONTROL_VARIABLE, holder.c_str(), 1);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        execvp(argv[0], argv.data());
        const int error = errno;
        report("cannot run " + command[0] + ": " + std::strerror(error));
        _exit(error == ENOENT ? 127 : 126);
    }
    if (child < 0) {
        report(std::string("cannot start the command: ") + std::strerror(errno));
        return EXIT_FAILED;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    tovrik_release_control();
    return status_of(status);
}

} // namespace

Command add_control(CLI::App &tool)
{
    CLI::App *line =
        tool.add_subcommand("control", "run a command holding relay control: others' relay\n"
                                       "commands are refused until it ends (control -- CMD ARGS)");
    auto command = std::make_shared<std::vector<std::string>>();
    line->add_option("COMMAND", *command, "the command and its arguments, after --")->type_name("");
    return {line, [command] { return run_control(*command); }};
}

} // namespace tovrik_io
