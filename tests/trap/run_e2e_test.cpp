// tovrik-sim run with the real-board build and a raw-port program of our
// own, on simulated boards of the tests' own, as an ordinary user: when the
// tests run as root, every program here runs as nobody (setpriv), so that
// the real board's claim, the relay state and the trap are tried without
// any privilege.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/pty_screen.h"
#include "support/run_tool.h"
#include "support/trace_text.h"

namespace
{

using namespace std::chrono_literals;
using test_support::Ended;

// as_user() spells the same number out in its setpriv options; the folder's owner and the
// programs' user must agree.
constexpr uid_t NOBODY = 65534;

// A folder for the boards, owned by the user the programs run as.
struct UserDir {
    // As root, the folder is handed to nobody, since the programs run as that user and could not
    // create a state file in a folder of root's.
    UserDir()
    {
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(dir.path().c_str(), NOBODY, NOBODY), 0);
        }
    }
    std::string file(const std::string &name) const { return dir.file(name); }
    test_support::TempDir dir;
};

// The command that runs `argv` without root's rights, or `argv` unchanged when the tests have
// none. setpriv replaces itself with the program, so exit statuses and signals are the program's
// own, and "--" keeps the program's options from being read as setpriv's.
std::vector<std::string> as_user(std::vector<std::string> argv)
{
    if (::geteuid() != 0) {
        return argv;
    }
    std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// run_program takes the program apart from its arguments, so the full command is split after its
// first word, which is setpriv when the tests run as root.
Ended run_as_user(const std::string &state, std::vector<std::string> argv)
{
    const std::vector<std::string> full = as_user(std::move(argv));
    return test_support::run_program(full[0], state, {full.begin() + 1, full.end()});
}

// One tovrik-sim command on the board in `state`. It runs as the same user as the programs under
// test, so the files it makes are theirs to open.
Ended sim(const std::string &state, std::vector<std::string> args)
{
    args.insert(args.begin(), TOVRIK_SIM_TOOL);
    return run_as_user(state, args);
}

// Puts `program` behind "run --", so that options of the program are not taken for options of run.
Ended under_run(const std::string &state, std::vector<std::string> program)
{
    program.insert(program.begin(), {TOVRIK_SIM_TOOL, "run", "--"});
    return run_as_user(state, program);
}

// A board with inputs 0x0000ABCD, 2.5 V on channel 4 and 25 degC on the
// thermistor.
std::string known_board(const UserDir &dir, const std::string &name = "board.state")
{
    const std::string state = dir.file(name);
    // Each setting is made by a process of its own, so it is the state file that carries them on
    // to the program under test. The reset comes first, ahead of the values set on the board.
    EXPECT_EQ(sim(state, {"reset"}).status, 0);
    EXPECT_EQ(sim(state, {"inputs", "0000ABCD"}).status, 0);
    EXPECT_EQ(sim(state, {"analog", "4", "2.5V"}).status, 0);
    EXPECT_EQ(sim(state, {"temp", "25"}).status, 0);
    return state;
}

// The relays the board itself holds on, cut from the status text: "latched on: 12" gives "12". The
// 12 added is the length of the label. Without such a line the answer is "?", which no test
// expects, so the comparison fails rather than passing on an empty text.
std::string latched(const std::string &state)
{
    const Ended status = sim(state, {"status"});
    const std::size_t at = status.out.find("latched on: ");
    return at == std::string::npos
               ? "?"
               : status.out.substr(at + 12, status.out.find('\n', at) - at - 12);
}

TEST(RunRawProgram, ReadsInputsAndSwitchesARelayOnTheSimulatedBoard)
{
    UserDir dir;
    const std::string state = known_board(dir);
    Ended run = under_run(state, {RAW_PORTS, "inputs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "inputs 0x0000ABCD\n");

    run = under_run(state, {RAW_PORTS, "relay", "12"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(latched(state), "12");
    // Its writes are in the board's trace as one good transfer.
    const Ended trace = sim(state, {"trace", "--relays"});
    EXPECT_NE(trace.out.find("relay transfer: 43 writes, relays on: 12"), std::string::npos)
        << trace.out;
    // Each trapped access is an operation of the board's, with its time.
    for (const std::string &line : test_support::lines_of(sim(state, {"trace"}).out)) {
        // Lines that are no access parse to nothing and are passed over; a line that is one must
        // carry a time.
        const auto traced = test_support::traced_line(line);
        EXPECT_TRUE(!traced || !traced->mono.empty()) << line;
    }
}

TEST(RunRawProgram, AnotherPortEndsItWithOneLineAndStatus1)
{
    UserDir dir;
    const std::string state = known_board(dir);
    const Ended run = under_run(state, {RAW_PORTS, "port80"});
    EXPECT_TRUE(test_support::one_line_error(run, 1, "tovrik-sim", "writes port 0x0080"));
    // Besides the port, the line names the instruction and where it stands, so its author can find
    // it in the program.
    EXPECT_NE(run.err.find("out 0x80, al at 0x"), std::string::npos) << run.err;
}

TEST(RunRawProgram, NoPrivilegeAndNoRequestReachesTheKernel)
{
    UserDir dir;
    const std::string state = known_board(dir);
    // As nobody the kernel would answer ioperm and iopl with EPERM (or
    // ENOSYS without port access); 0 is the trap's answer alone.
    Ended run = under_run(state, {RAW_PORTS, "grant"});
    EXPECT_EQ(run.out, "ioperm 0 iopl 0\n");
    run = under_run(state, {RAW_PORTS, "privileges"});
    // The program reads these from its own /proc/self/status, so they show the state it really
    // runs in. Mode 2 is a seccomp filter.
    EXPECT_NE(run.out.find("NoNewPrivs:\t1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Seccomp:\t2\n"), std::string::npos) << run.out;
    // Only when started as root do the tests change the user themselves, which empties the
    // effective capabilities; otherwise the set depends on whoever started them.
    if (::geteuid() == 0) {
        EXPECT_NE(run.out.find("CapEff:\t0000000000000000\n"), std::string::npos) << run.out;
    }
}

TEST(RunRawProgram, StartedByRootTheProgramHoldsNoCapability)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // run itself as root here (the others run as nobody), on a board of root's.
    test_support::TempDir dir;
    const Ended run = test_support::run_program(TOVRIK_SIM_TOOL, dir.file("board.state"),
                                                {"run", "--", RAW_PORTS, "privileges"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
        EXPECT_NE(run.out.find(std::string(set) + ":\t0000000000000000\n"), std::string::npos)
            << run.out;
    }
}

TEST(RunRawProgram, ItsOwnCrashIsItsOwnAndAStaticProgramRunsToo)
{
    UserDir dir;
    const std::string state = known_board(dir);
    Ended run = under_run(state, {RAW_PORTS, "crash"});
    EXPECT_EQ(run.status, 128 + 11);
    // run passes the crash on as the exit status (11 is SIGSEGV) and adds no line of its own.
    EXPECT_EQ(run.err, "");
    run = under_run(state, {RAW_PORTS_STATIC, "inputs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "inputs 0x0000ABCD\n");
}

TEST(RunCommand, RefusesAMissingProgramAndSharesTheBoardWithAConsole)
{
    UserDir dir;
    const std::string state = known_board(dir);
    // The command refuses a name it cannot find with status 2; the tracer alone ends with 127 for
    // a path that cannot be started.
    EXPECT_TRUE(test_support::one_line_error(under_run(state, {"no-such-program-here"}), 2,
                                             "tovrik-sim", "no program 'no-such-program-here'"));

    test_support::PtyScreen console(
        test_support::on_simulated_board(as_user({TOVRIK_TEST_SIM}), state));
    // Waiting for the console's header makes sure it has the board open before the other program
    // comes to it.
    ASSERT_TRUE(console.wait_for_line(1, "Tovrik Test Program")) << console.dump();
    // The console keeps drawing while the program under run switches a relay.
    Ended run = under_run(state, {RAW_PORTS, "relay", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(latched(state), "3");
    run = under_run(state, {RAW_PORTS, "inputs"});
    EXPECT_EQ(run.out, "inputs 0x0000ABCD\n");
    console.send("q");
    const auto end = console.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

TEST(RunTovrikIo, MainCasesOnTheSimulatedBoard)
{
    UserDir dir;
    const std::string state = known_board(dir);
    struct Case {
        std::vector<std::string> args;
        const char *out;
    };
    // The order matters, because the board keeps its relays from one run to the next: 5 and 12 are
    // set, 5 is cleared, and 12 is left for the check after the loop. In 0xABCD the last digits
    // are 1100 1101, so input 3 is 1 and input 4 is 0. 2048 counts at 819 to the volt are 2.501 V.
    const Case cases[] = {
        {{"get", "3", "4"}, "1\n0\n"},
        {{"inputs"}, "0x0000ABCD 00000000000000001010101111001101\n"},
        {{"analog", "4"}, "2048 2.501\n"},
        {{"temp"}, "25.00\n"},
        {{"set", "5", "12"}, ""},
        {{"relays"}, "5 12\n"},
        {{"clear", "5"}, ""},
        {{"relays"}, "12\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> program = {TOVRIK_IO};
        program.insert(program.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(program[1]);
        const Ended run = under_run(state, program);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(latched(state), "12");
    // Its refusals are its own: a bad relay is exit 2, nothing switched.
    const Ended bad = under_run(state, {TOVRIK_IO, "set", "25"});
    EXPECT_TRUE(test_support::one_line_error(bad, 2, "tovrik-io", "relay 25"));
    EXPECT_EQ(latched(state), "12");
}

// A trapped program's driver takes the simulated board's own lock and keeps
// its relay shadow, so that its transfers and a simulated program's never
// interleave and both see one shadow.
TEST(RunTovrikIo, TrappedAndSimulatedProgramsSwitchingTogetherTearNoTransfer)
{
    UserDir dir;
    const std::string state = dir.file("board.state");
    ASSERT_EQ(sim(state, {"reset"}).status, 0);
    auto started = [&](std::vector<std::string> argv) {
        test_support::ProgramOptions options;
        options.argv = as_user(std::move(argv));
        options.env = {{"TOVRIK_SIM_STATE", state}};
        return std::make_unique<test_support::Program>(options);
    };
    // Every transfer from now on, one line each.
    auto trace = started({TOVRIK_SIM_TOOL, "trace", "--relays", "--follow"});
    ::usleep(300000);
    auto loop = [](const std::string &io, const std::string &relay, int times) {
        return "i=0; while [ $i -lt " + std::to_string(times) + " ]; do " + io + " set " + relay +
               " && " + io + " clear " + relay + " || exit 1; i=$((i+1)); done";
    };
    const std::string trapped = std::string(TOVRIK_SIM_TOOL) + " run -- " + TOVRIK_IO;
    auto under = started({"/bin/sh", "-c", loop(trapped, "5", 60)});
    auto beside = started({"/bin/sh", "-c", loop(TOVRIK_IO_SIM, "7", 200)});
    const auto under_end = under->wait_exit(60s);
    const auto beside_end = beside->wait_exit(60s);
    ASSERT_TRUE(under_end && beside_end);
    EXPECT_EQ(under_end->status, 0) << under_end->err;
    EXPECT_EQ(beside_end->status, 0) << beside_end->err;
    ::usleep(300000);
    trace->signal(SIGINT);
    const auto traced = trace->wait_exit(10s);
    ASSERT_TRUE(traced);
    int whole = 0;
    for (const std::string &line : test_support::lines_of(traced->out)) {
        if (line.find("relay transfer: 43 writes") != std::string::npos) {
            ++whole;
        } else if (line.rfind("(following", 0) != 0) {
            ADD_FAILURE() << "not a whole transfer: " << line;
        }
    }
    EXPECT_EQ(whole, 2 * 60 + 2 * 200);
    const Ended status = sim(state, {"status"});
    EXPECT_NE(status.out.find("latched on: none\n"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("shadow on: none\n"), std::string::npos) << status.out;
    // One shadow: what the simulated program set, the trapped one reads.
    ASSERT_EQ(run_as_user(state, {TOVRIK_IO_SIM, "set", "9"}).status, 0);
    EXPECT_EQ(under_run(state, {TOVRIK_IO, "relays"}).out, "9\n");
}

TEST(RunPython, BoardNotSimulatedOnTheSimulatedBoard)
{
    UserDir dir;
    const std::string state = known_board(dir);
    // With simulated=False the library makes real port accesses, which run then answers from the
    // simulated board. Setting relay 5 and reading it back in one script tries both directions.
    const char *script = "import tovrik\n"
                         "with tovrik.Board(simulated=False) as b:\n"
                         "    b.relay_set(5)\n"
                         "    print(b.input(3), hex(b.inputs()), sorted(b.relays()), b.count(4),\n"
                         "          '%.2f' % b.celsius())\n";
    // env sets the variables and then replaces itself with python3, so the trap must also hold
    // across an exec. Without bytecode files, nothing is written into the source folder.
    const Ended run =
        under_run(state, {"/usr/bin/env", "PYTHONPATH=" PYTHON_SOURCE, "PYTHONDONTWRITEBYTECODE=1",
                          "TOVRIK_LIBRARY_PATH=" REAL_LIBRARY_DIR, "python3", "-c", script});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 0xabcd [5] 2048 25.00\n");
    EXPECT_EQ(latched(state), "5");
}

// The screen of a console, every row, once it shows the board.
std::string whole_screen(const test_support::PtyScreen &screen)
{
    // Each row ends in a newline, so text that moved to another row makes the screens differ.
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        text += screen.line(row) + "\n";
    }
    return text;
}

TEST(RunConsole, TheRealConsoleShowsWhatTheSimulatedOneShows)
{
    UserDir dir;
    // Two boards with the same contents: on a shared one, a relay switched by one console would
    // show on the other and hide a fault in it.
    const std::string sim_state = known_board(dir, "sim.state");
    const std::string run_state = known_board(dir, "run.state");
    test_support::PtyScreen simulated(
        test_support::on_simulated_board(as_user({TOVRIK_TEST_SIM}), sim_state));
    test_support::PtyScreen real(test_support::on_simulated_board(
        as_user({TOVRIK_SIM_TOOL, "run", "--", TOVRIK_TEST}), run_state));

    const std::string inputs = "00000000000000001010101111001101";
    for (test_support::PtyScreen *screen : {&simulated, &real}) {
        // Row 10 begins with the 32 inputs, input 31 first. Once it shows them, the console has
        // read its board and not only drawn its frame.
        ASSERT_TRUE(screen->wait_until([&] { return screen->line(10).rfind(inputs, 0) == 0; }))
            << screen->dump();
    }
    // The consoles draw at their own pace, so the screens are compared until they agree; a single
    // look could catch one half drawn.
    ASSERT_TRUE(real.wait_until([&] { return whole_screen(real) == whole_screen(simulated); }))
        << real.dump() << simulated.dump();
    // The same bytes: the header and the first passes are byte for byte alike.
    const std::size_t first = 2048;
    // Both need at least this much output first, or substr would give a shorter text and the
    // comparison would fail for no other reason.
    ASSERT_TRUE(simulated.wait_until([&] { return simulated.output().size() >= first; }));
    ASSERT_TRUE(real.wait_until([&] { return real.output().size() >= first; }));
    EXPECT_EQ(real.output().substr(0, first), simulated.output().substr(0, first));

    // Relay 12 is the 8th of the 20 relay digits (19..0) after two blanks.
    const std::size_t relay12 = 32 + 2 + 7;
    // 32 input digits, two blanks and 19 - 12 = 7 relay digits come before relay 12, which puts it
    // at index 41 counted from 0.
    for (test_support::PtyScreen *screen : {&simulated, &real}) {
        screen->send("S12\r");
        ASSERT_TRUE(screen->wait_until([&] {
            // The length is checked before the digit is read, because a row may still be shorter
            // while it is being drawn.
            const std::string line = screen->line(10);
            return line.size() > relay12 && line[relay12] == '1';
        })) << screen->dump();
    }
    EXPECT_TRUE(real.wait_until([&] { return whole_screen(real) == whole_screen(simulated); }))
        << real.dump() << simulated.dump();
    // The screen shows only what a console believes; this asks each board itself.
    EXPECT_EQ(latched(run_state), "12");
    EXPECT_EQ(latched(sim_state), "12");

    for (test_support::PtyScreen *screen : {&simulated, &real}) {
        screen->send("q");
        const auto end = screen->wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(test_support::describe(*end), "exit 0");
    }
}

TEST(RunConsole, ALostBoardEndsRunAndTheConsolePutsTheTerminalBack)
{
    UserDir dir;
    const std::string state = known_board(dir);
    test_support::PtyScreen real(test_support::on_simulated_board(
        as_user({TOVRIK_SIM_TOOL, "run", "--", TOVRIK_TEST}), state));
    ASSERT_TRUE(real.wait_for_line(1, "Tovrik Test Program")) << real.dump();
    // Removing the state file under the running console is how the board gets lost here. The
    // header was awaited first, so the loss comes in the middle of its work and not at its start.
    ASSERT_EQ(::unlink(state.c_str()), 0);
    const auto end = real.wait_exit();
    ASSERT_TRUE(end) << "still running\n" << real.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 1") << real.dump();
    // One line from run, the board's reason and the program's end.
    const std::string said = "tovrik-sim: simulated board state file " + state + ": removed";
    // The console and run write to the same terminal, so run's message has to be searched for
    // among the console's drawing.
    const std::size_t at = real.output().find(said);
    ASSERT_NE(at, std::string::npos) << real.dump();
    // Cut at the newline, so the reason and the program's end must stand on the same line.
    const std::string line = real.output().substr(at, real.output().find('\n', at) - at);
    EXPECT_NE(line.find("the program was ended"), std::string::npos) << line;
    // The console got the fault a machine without its ports gives, and its
    // crash handler put the terminal back.
    EXPECT_TRUE(test_support::same_settings(real.settings(), test_support::fresh_settings()));
}

TEST(RunConsole, StoppedFromOutsideItStopsWithRunAndGoesOnAfterFg)
{
    UserDir dir;
    const std::string state = known_board(dir);
    // JOB_SHELL stands in for a shell with job control: it starts run as a job, leaves the job's
    // process number in the file named by JOB_PID_FILE, reports a stop and understands "fg".
    test_support::Options options = test_support::on_simulated_board(
        as_user({JOB_SHELL, TOVRIK_SIM_TOOL, "run", "--", TOVRIK_TEST}), state);
    options.env.push_back({"JOB_PID_FILE", dir.file("pid")});
    options.rows = 30;
    test_support::PtyScreen screen(options);
    ASSERT_TRUE(screen.wait_for_line(1, "Tovrik Test Program")) << screen.dump();
    long run = 0;
    ASSERT_TRUE(screen.wait_until([&] {
        // The file is opened again on each try, as it may not be there or may still be empty;
        // `run` then stays 0 and the wait goes on. ICANON off shows that the console has changed
        // the terminal, without which the check after the stop would prove nothing.
        std::ifstream(dir.file("pid")) >> run;
        return run > 0 && (screen.settings().c_lflag & ICANON) == 0;
    }));

    // As kill -TSTP to the job the shell knows: run passes it on.
    ::kill(static_cast<pid_t>(run), SIGTSTP);
    const auto stopped = [&] {
        return screen.dump().find("job_shell: stopped") != std::string::npos;
    };
    ASSERT_TRUE(screen.wait_until(stopped)) << screen.dump();
    // While the job is stopped the terminal belongs to the shell, so the console must have put the
    // settings back before it stopped.
    EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()));

    screen.send("fg\n");
    ASSERT_TRUE(screen.wait_until([&] {
        // Back in the foreground means all three: the console's terminal settings are on again,
        // the shell's message has been drawn over, and the header is in its row. Only then is "q"
        // sent, so that the console reads it and not the shell.
        return (screen.settings().c_lflag & ICANON) == 0 && !stopped() &&
               screen.line(1) == "Tovrik Test Program";
    })) << screen.dump();
    screen.send("q");
    const auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

} // namespace
