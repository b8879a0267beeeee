// One simulated board used by everything at once, as on a bench: the
// console and the live view in terminals of their own, a monitor and a
// logger running, a Python script and shell commands switching relays.
// Nothing is refused, every program sees every relay change, and the board
// ends with latch and shadow equal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"

namespace
{

using test_support::Options;
using test_support::PtyScreen;
using test_support::read_file;

// Line 6 of the live view: inputs 31..0, two blanks, relays 19..0.
std::string watch_level_row(std::uint32_t relays)
{
    std::string row = "Level    " + std::string(32, '0') + "  ";
    for (int n = 19; n >= 0; --n) {
        row += ((relays >> n) & 1u) ? '1' : '0';
    }
    return row;
}

class SharedBoard : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");
    sim::SimBoard board;

    void SetUp() override
    {
        ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
        ASSERT_TRUE(board.open(state, sim::OpenMode::existing).ok());
    }

    std::unique_ptr<PtyScreen> start(std::vector<std::string> argv,
                                     const std::string &stdout_path = "")
    {
        Options options = test_support::on_simulated_board(std::move(argv), state);
        options.stdout_path = stdout_path;
        return std::make_unique<PtyScreen>(options);
    }

    int io(const std::vector<std::string> &args)
    {
        return test_support::run_program(TOVRIK_IO_SIM, state, args).status;
    }

    std::uint32_t shadow()
    {
        const sim::Snapshot view = board.snapshot();
        return (view.relay_shadow_lo | (std::uint32_t{view.relay_shadow_hi} << 16)) & 0xFFFFFu;
    }
};

TEST_F(SharedBoard, ConsoleViewMonitorLoggerPythonAndShellAllAtOnce)
{
    // The console first: the view's title names the users in the order they
    // came, and the test looks for the console there.
    auto console = start({TOVRIK_TEST_SIM});
    ASSERT_TRUE(console->wait_until([&] { return board.snapshot().used_by(console->pid()); }))
        << console->dump();
    auto view = start({TOVRIK_IO_SIM, "watch"});
    const std::string changes = dir.file("monitor.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor"}, changes);
    const std::string log = dir.file("log.csv");
    auto logger = start({TOVRIK_IO_SIM, "log", "--interval", "20", "--output", log});
    const std::vector<PtyScreen *> programs = {console.get(), view.get(), monitor.get(),
                                               logger.get()};
    ASSERT_TRUE(console->wait_until([&] {
        const sim::Snapshot now = board.snapshot();
        for (const PtyScreen *program : programs) {
            if (!now.used_by(program->pid())) {
                return false;
            }
        }
        return true;
    })) << "not all four use the board";

    ASSERT_TRUE(console->wait_until([&] { return console->line(23).ends_with("degC"); }))
        << console->dump();

    // Each change waits for the monitor's line, so that none falls between
    // two of its looks.
    // Waits for `done` while every terminal is read, so that no program
    // stalls on a full terminal while another is waited for.
    auto all_until = [&](const std::function<bool()> &done) {
        return console->wait_until([&] {
            for (PtyScreen *other : {view.get(), monitor.get(), logger.get()}) {
                other->wait_until([] { return true; }, std::chrono::milliseconds(0));
            }
            return done();
        });
    };
    auto seen = [&](const std::string &line) {
        return all_until([&] { return read_file(changes).find(line) != std::string::npos; });
    };
    EXPECT_EQ(io({"set", "3"}), 0);
    EXPECT_TRUE(seen(" relay 3 1\n")) << read_file(changes);
    EXPECT_EQ(io({"set", "9"}), 0);
    EXPECT_TRUE(seen(" relay 9 1\n")) << read_file(changes);
    console->send("S12\r");
    EXPECT_TRUE(seen(" relay 12 1\n")) << read_file(changes);
#ifndef TOVRIK_SANITIZED
    // A Python script on the same board switches two relays of its own.
    Options python =
        test_support::on_simulated_board({"python3", "-c",
                                          "import tovrik, time\n"
                                          "with tovrik.Board(simulated=True) as board:\n"
                                          "    board.relay_set(15)\n"
                                          "    time.sleep(0.1)\n"
                                          "    board.relay_clear(3)\n"
                                          "    print('done', sorted(board.relays()))\n"},
                                         state);
    python.env.push_back({"PYTHONPATH", TOVRIK_PYTHON_DIR});
    python.env.push_back({"PYTHONDONTWRITEBYTECODE", "1"});
    python.env.push_back({"TOVRIK_LIBRARY_PATH", TOVRIK_SIM_LIBRARY_DIR});
    auto script = std::make_unique<PtyScreen>(python);
    // wait_exit, not wait_until: only a wait for the end reaps the script.
    all_until([&] {
        script->wait_exit(std::chrono::milliseconds(0));
        return !script->running();
    });
    const auto script_end = script->wait_exit();
    ASSERT_TRUE(script_end) << script->dump();
    EXPECT_EQ(script_end->status, 0) << script->dump();
    EXPECT_NE(script->dump().find("done [9, 12, 15]"), std::string::npos) << script->dump();
    EXPECT_TRUE(seen(" relay 15 1\n")) << read_file(changes);
    EXPECT_TRUE(seen(" relay 3 0\n")) << read_file(changes);
#else
    // Sanitized, the library cannot be loaded into python3: the shell plays
    // the script's part.
    EXPECT_EQ(io({"set", "15"}), 0);
    EXPECT_TRUE(seen(" relay 15 1\n")) << read_file(changes);
    EXPECT_EQ(io({"clear", "3"}), 0);
    EXPECT_TRUE(seen(" relay 3 0\n")) << read_file(changes);
#endif
    const std::uint32_t on = (1u << 9) | (1u << 12) | (1u << 15);
    EXPECT_TRUE(all_until([&] { return view->line(6) == watch_level_row(on); })) << view->dump();
    EXPECT_NE(view->line(1).find(std::to_string(console->pid()) + " (tovrik-test-sim)"),
              std::string::npos)
        << "the view names the programs using the board: " << view->line(1);
    EXPECT_EQ(shadow(), on);
    EXPECT_EQ(board.snapshot().relay_outputs, on) << "latch and shadow differ";
    ASSERT_TRUE(all_until([&] {
        return read_file(log).find(",0x00000000,0x09200,") != std::string::npos;
    })) << "the logger never recorded the relays: "
        << read_file(log).substr(0, 400);

    console->send("q");
    view->send("q");
    monitor->kill(SIGINT);
    logger->kill(SIGINT);
    for (PtyScreen *program : programs) {
        const auto end = program->wait_exit();
        ASSERT_TRUE(end) << program->dump();
        EXPECT_EQ(end->status, 0) << test_support::describe(*end) << program->dump();
    }
    EXPECT_TRUE(board.snapshot().users.empty()) << "a program left its entry behind";
}

} // namespace
