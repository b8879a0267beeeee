// tovrik-io-sim end to end on a simulated board of each test's own: the
// panel (tovrik-sim) changes the world between commands, the tool reads and
// switches the board as a shell script would, and is refused beside a
// program that holds the board.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"

namespace
{

using test_support::Ended;
using test_support::lines_of;
using test_support::Options;
using test_support::PtyScreen;
using test_support::read_file;

std::size_t fields_of(const std::string &row)
{
    std::size_t fields = 1;
    for (const char c : row) {
        fields += c == ',' ? 1 : 0;
    }
    return fields;
}

// True when python3's json module reads `text` as one JSON value per line
// (lines = true) or as one JSON value.
bool parses_as_json(const std::string &text, bool lines = false)
{
    const std::string script = lines ? "import json,sys\nfor l in sys.stdin: json.loads(l)\n"
                                     : "import json,sys\njson.load(sys.stdin)\n";
    FILE *python = ::popen(("python3 -c '" + script + "'").c_str(), "w");
    if (python == nullptr) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), python);
    const int status = ::pclose(python);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when the whole of `text` matches the POSIX extended regular
// expression `pattern` (through regex.h: GCC 12's std::regex does not build
// warning-free under the sanitizers).
bool matches(const std::string &text, const std::string &pattern)
{
    regex_t compiled;
    if (::regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        return false;
    }
    const bool found = ::regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&compiled);
    return found;
}

const std::string TIMESTAMP =
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}";

class IoCommands : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override { ASSERT_EQ(panel({"reset"}).status, 0); }

    Ended io(const std::vector<std::string> &args)
    {
        return test_support::run_program(TOVRIK_IO_SIM, state, args);
    }
    // The tool's output when it must succeed with nothing on stderr.
    std::string out(const std::vector<std::string> &args)
    {
        const Ended run = io(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    }
    Ended panel(const std::vector<std::string> &args)
    {
        const Ended run = test_support::run_tool(state, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }
    sim::SimBoard board()
    {
        sim::SimBoard b;
        const sim::SimStatus opened = b.open(state, sim::OpenMode::existing);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return b;
    }
    std::unique_ptr<PtyScreen> start(std::vector<std::string> argv,
                                     const std::string &stdout_path = "",
                                     const std::string &stderr_path = "")
    {
        Options options;
        options.argv = std::move(argv);
        options.env = {{"TOVRIK_SIM_STATE", state}};
        options.stdout_path = stdout_path;
        options.stderr_path = stderr_path;
        return std::make_unique<PtyScreen>(options);
    }
    // Waits for something outside the program's terminal (a file, the
    // board): the harness's wait wakes on the program's output and its end,
    // so it is asked again every few milliseconds.
    static bool eventually(PtyScreen &program, const std::function<bool()> &done)
    {
        const auto end = std::chrono::steady_clock::now() + test_support::default_deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (program.wait_until(done, std::chrono::milliseconds(5))) {
                return true;
            }
            if (!program.running()) {
                return done();
            }
        }
        return false;
    }
    // Waits until `program` holds the board and the board has made at least
    // `accesses` more accesses since the wait began, so that the program has
    // read it (the board's count holds those of the test's earlier programs
    // too).
    bool wait_until_reading(PtyScreen &program, std::uint64_t accesses)
    {
        sim::SimBoard view = board();
        const std::uint64_t before = sim_load(view.state()->trace_count);
        return eventually(program, [&] {
            return view.snapshot().used_by(program.pid()) &&
                   sim_load(view.state()->trace_count) >= before + accesses;
        });
    }
    // Waits until `program` holds the board, and no longer.
    bool wait_until_on_board(PtyScreen &program) { return wait_until_reading(program, 0); }
};

::testing::AssertionResult one_line_error(const Ended &run, int status, const std::string &piece)
{
    return test_support::one_line_error(run, status, "tovrik-io-sim", piece);
}

TEST_F(IoCommands, ReadsTheLevelsWordsVoltsAndDegreesThePanelSets)
{
    panel({"inputs", "0000FFFF"});
    EXPECT_EQ(out({"get", "5"}), "1\n");
    EXPECT_EQ(out({"get", "0", "16", "31", "15"}), "1\n0\n0\n1\n");
    EXPECT_EQ(out({"inputs"}), "0x0000FFFF 00000000000000001111111111111111\n");
    panel({"input", "31", "1"});
    panel({"input", "0", "0"});
    EXPECT_EQ(out({"inputs"}), "0x8000FFFE 10000000000000001111111111111110\n");
    EXPECT_EQ(out({"get", "31", "0"}), "1\n0\n");

    panel({"analog", "3", "2.5V"});
    panel({"analog", "4", "-1"});
    panel({"temp", "25"});
    EXPECT_EQ(out({"analog", "3", "4", "10"}), "2048 2.501\n-1 -0.001\n1379 1.684\n");
    EXPECT_EQ(out({"analog", "--counts", "3"}), "2048\n");
    EXPECT_EQ(out({"analog", "--volts", "3", "4"}), "2.501\n-0.001\n");
    EXPECT_EQ(out({"temp"}), "25.00\n");
    panel({"temp", "-39.9"});
    EXPECT_EQ(out({"temp"}), "-39.87\n");
    panel({"analog", "10", "0"});
    EXPECT_EQ(out({"temp"}), "outside-table\n");
    EXPECT_EQ(out({"analog", "10"}), "0 0.000\n");
}

TEST_F(IoCommands, SwitchesRelaysAndReadsTheShadowBack)
{
    EXPECT_EQ(out({"relays"}), "none\n");
    EXPECT_EQ(out({"set", "5", "12", "19"}), "");
    // A list, however long, goes to the board in one transfer of 43 writes.
    const std::uint64_t writes_before = board().relay_trace_from(1).next;
    EXPECT_EQ(out({"set", "0-3,7", "9"}), "");
    EXPECT_EQ(board().relay_trace_from(1).next - writes_before, 43u);
    EXPECT_EQ(out({"relays"}), "0 1 2 3 5 7 9 12 19\n");
    EXPECT_EQ(out({"clear", "0-3,7", "9"}), "");
    EXPECT_EQ(board().snapshot().relay_outputs, (1u << 5) | (1u << 12) | (1u << 19));
    EXPECT_EQ(out({"relays"}), "5 12 19\n");
    EXPECT_EQ(out({"clear", "5", "19", "0"}), "");
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 12);
    EXPECT_EQ(out({"relays"}), "12\n");
    EXPECT_EQ(out({"relays", "--json"}), "{\"relays\":4096,\"on\":[12],\"names\":null}\n");
    out({"set", "all"});
    EXPECT_EQ(board().snapshot().relay_outputs, 0xFFFFFu);
    out({"clear", "all"});
    EXPECT_EQ(board().snapshot().relay_outputs, 0u);
    EXPECT_TRUE(board().snapshot().users.empty()) << "each run leaves the users";
}

// A bench check as a script writes it, without a sleep: the panel answers
// from beside it while wait holds the board.
TEST_F(IoCommands, WaitReturnsAtTheLevelOrTimesOutSayingWhatItRead)
{
    out({"set", "2"});
    auto waiting = start({TOVRIK_IO_SIM, "wait", "5", "1", "--timeout", "20000"});
    ASSERT_TRUE(wait_until_reading(*waiting, 100)) << waiting->dump();
    panel({"input", "5", "1"});
    const auto waited = waiting->wait_exit();
    ASSERT_TRUE(waited) << waiting->dump();
    EXPECT_EQ(test_support::describe(*waited), "exit 0");
    out({"pulse", "3", "20"});
    out({"clear", "all"});
    EXPECT_EQ(board().snapshot().relay_outputs, 0u);

    panel({"inputs", "00000011"});
    EXPECT_EQ(out({"wait", "0,4", "1", "--timeout", "0"}), "");
    EXPECT_EQ(out({"wait", "0-4", "1", "--any", "--timeout", "0"}), "");
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } const cases[] = {
        {{"wait", "3", "1", "--timeout", "30"},
         "timed out after 30 ms waiting for input 3 at 1; input 3 last read 0"},
        {{"wait", "0-2", "1", "--timeout", "0"},
         "timed out after 0 ms waiting for all of inputs 0-2 at 1; last read 0=1 1=0 2=0"},
        {{"wait", "1,2", "1", "--any", "--timeout", "0"},
         "waiting for any of inputs 1,2 at 1; last read 1=0 2=0"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(one_line_error(io(c.args), 3, c.says)) << c.args[1];
    }
    EXPECT_TRUE(board().snapshot().users.empty());
}

// Without --timeout a wait outlasts one of 1500 ms (its own is 10 s), and
// Ctrl-C ends it with a status of its own, saying what it last read.
TEST_F(IoCommands, WaitWithoutATimeoutWaitsOnAndCtrlCStopsIt)
{
    auto waiting = start({TOVRIK_IO_SIM, "wait", "5", "1"});
    ASSERT_TRUE(wait_until_reading(*waiting, 100)) << waiting->dump();
    EXPECT_EQ(io({"wait", "5", "1", "--timeout", "1500"}).status, 3);
    EXPECT_TRUE(board().snapshot().used_by(waiting->pid())) << "the first wait ended early";
    waiting->kill(SIGINT);
    const auto stopped = waiting->wait_exit();
    ASSERT_TRUE(stopped) << waiting->dump();
    EXPECT_EQ(test_support::describe(*stopped), "exit 130");
    EXPECT_NE(waiting->output().find("; input 5 last read 0"), std::string::npos)
        << waiting->dump();
    EXPECT_NE(out({"wait", "--help"}).find("default 10s"), std::string::npos);
}

// Ctrl-C during a hold switches the relay off at once, with a status of its
// own; the relays that were on before stay on.
TEST_F(IoCommands, PulseHoldsTheRelayAndAStopStillSwitchesItOff)
{
    out({"set", "1"});
    const auto begun = std::chrono::steady_clock::now();
    out({"pulse", "4,6", "60"});
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(60));
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 1);

    auto pulse = start({TOVRIK_IO_SIM, "pulse", "7", "60000"});
    ASSERT_TRUE(eventually(*pulse, [&] { return board().snapshot().relay_outputs & (1u << 7); }));
    pulse->kill(SIGINT);
    const auto stopped = pulse->wait_exit();
    ASSERT_TRUE(stopped) << pulse->dump();
    EXPECT_EQ(test_support::describe(*stopped), "exit 130");
    EXPECT_NE(pulse->output().find("relay 7 switched off again"), std::string::npos)
        << pulse->dump();
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 1);
}

TEST_F(IoCommands, JsonThatParses)
{
    panel({"inputs", "00000021"});
    panel({"analog", "3", "2048"});
    panel({"temp", "25"});
    out({"set", "12"});
    EXPECT_EQ(
        out({"get", "--json", "0", "1"}),
        "[{\"input\":0,\"name\":null,\"level\":1},{\"input\":1,\"name\":null,\"level\":0}]\n");
    EXPECT_EQ(
        out({"inputs", "--json"}),
        "{\"inputs\":33,\"hex\":\"0x00000021\",\"bits\":\"00000000000000000000000000100001\"}\n");
    EXPECT_EQ(out({"analog", "--json", "3"}),
              "[{\"channel\":3,\"name\":null,\"count\":2048,\"volts\":2.501}]\n");
    EXPECT_EQ(out({"temp", "--json"}), "{\"count\":1379,\"volts\":1.684,\"degC\":25.0}\n");
    const std::string read = out({"read", "--json"});
    EXPECT_NE(read.find(",\"inputs\":33,\"relays\":4096,\"counts\":[0,0,0,2048,0,0,0,0,0,0,1379],"
                        "\"volts\":[0.0,0.0,0.0,2.501,0.0,0.0,0.0,0.0,0.0,0.0,1.684],\"degC\":25.0,"
                        "\"names\":null}\n"),
              std::string::npos)
        << read;
    const std::string info = out({"info", "--json"});
    EXPECT_NE(info.find("\"users\":[{\"pid\":"), std::string::npos) << info;
    EXPECT_NE(
        info.find(",\"name\":\"tovrik-io-sim\"}],\"control\":null,\"lock\":{\"state\":\"free\"},"
                  "\"relays\":4096,"
                  "\"relays_on\":[12],\"bench\":null}"),
        std::string::npos)
        << info;
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"get", "--json", "0", "1"},
                                               {"inputs", "--json"},
                                               {"relays", "--json"},
                                               {"analog", "--json", "0", "3", "10"},
                                               {"analog", "--json", "--volts", "1"},
                                               {"temp", "--json"},
                                               {"read", "--json"},
                                               {"info", "--json"}}) {
        const std::string text = out(args);
        EXPECT_TRUE(parses_as_json(text)) << args[0] << ": " << text;
    }
    panel({"analog", "10", "0"});
    EXPECT_EQ(out({"temp", "--json"}), "{\"count\":0,\"volts\":0.0,\"degC\":null}\n");
}

// One convention for both tools: --json before or after the command, and
// the same board read by the panel and by the tool gives the same values
// under the same keys.
TEST_F(IoCommands, BothToolsGiveTheSameJsonForTheSameBoard)
{
    panel({"inputs", "00000021"});
    panel({"analog", "3", "2048"});
    panel({"temp", "25"});
    out({"set", "4,12"});
    const auto panel_json = nlohmann::json::parse(panel({"--json", "status"}).out);
    EXPECT_EQ(panel_json, nlohmann::json::parse(panel({"status", "--json"}).out));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"read", "--json"}, {"--json", "read"}}) {
        const auto tool_json = nlohmann::json::parse(out(args));
        for (const char *key : {"inputs", "relays", "counts", "volts", "degC"}) {
            EXPECT_EQ(tool_json.at(key), panel_json.at(key)) << key;
        }
    }
    // The users as both show them: the panel sees none between runs, info
    // itself while it runs.
    EXPECT_EQ(panel_json.at("users"), nlohmann::json::array());
    const auto info_users = nlohmann::json::parse(out({"--json", "info"})).at("users");
    ASSERT_EQ(info_users.size(), 1u) << info_users;
    EXPECT_EQ(info_users[0].at("name"), "tovrik-io-sim");
    EXPECT_EQ(panel_json.at("volts")[3], 2.501);
}

TEST_F(IoCommands, ReadAndInfoShowTheWholeBoard)
{
    panel({"inputs", "80000001"});
    panel({"analog", "10", "1638"});
    out({"set", "3"});
    const std::vector<std::string> read = lines_of(out({"read"}));
    ASSERT_EQ(read.size(), 16u);
    EXPECT_TRUE(matches(read[0], "time    " + TIMESTAMP)) << read[0];
    EXPECT_EQ(read[1], "inputs  0x80000001 10000000000000000000000000000001");
    EXPECT_EQ(read[2], "relays  0x00008 3");
    EXPECT_EQ(read[3], "ch   count   volts");
    EXPECT_EQ(read[4], " 0       0   0.000");
    EXPECT_EQ(read[14], "10    1638   2.000");
    EXPECT_EQ(read[15], "degC    33.41");

    // The one user is the info run itself.
    EXPECT_TRUE(matches(out({"info"}), "driver    1\\.2\n"
                                       "platform  simulated board, state file " +
                                           state + "\n" +
                                           "ports     0x600-0x607\n"
                                           "users     [0-9]+ \\(tovrik-io-sim\\)\n"
                                           "control   free\n"
                                           "lock      free\n"
                                           "relays    3\n"
                                           "bench     none\n"));
}

TEST_F(IoCommands, LogWritesOneRowASampleWithTheHeadersColumns)
{
    panel({"inputs", "0000FFFF"});
    panel({"analog", "3", "2.5V"});
    panel({"temp", "25"});
    const std::vector<std::string> csv = lines_of(out({"log", "--interval", "5", "--count", "4"}));
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_EQ(csv[0].rfind("time (tovrik-log 1),inputs,relays,count0,", 0), 0u) << csv[0];
    EXPECT_EQ(csv[1], "names" + std::string(25, ',')) << "no bench: no names";
    for (std::size_t row = 2; row < csv.size(); ++row) {
        EXPECT_EQ(fields_of(csv[row]), fields_of(csv[0])) << csv[row];
        const std::string time = csv[row].substr(0, csv[row].find(','));
        EXPECT_TRUE(matches(time, TIMESTAMP)) << time;
        EXPECT_EQ(csv[row].substr(time.size()),
                  ",0x0000FFFF,0x00000,0,0,0,2048,0,0,0,0,0,0,1379,0.000,0.000,0.000,2.501,0.000,"
                  "0.000,0.000,0.000,0.000,0.000,1.684,25.00");
    }

    const std::string file = dir.file("log.jsonl");
    const Ended logged =
        io({"log", "--interval", "5", "--count", "3", "--format", "jsonl", "--output", file});
    EXPECT_EQ(logged.status, 0);
    EXPECT_EQ(logged.out, "");
    // How many slots went by unsampled depends on the machine's load.
    EXPECT_TRUE(matches(logged.err,
                        "tovrik-io-sim: 3 rows written to " + file + ", [0-9]+ slots? skipped\n"))
        << logged.err;
    const std::string jsonl = read_file(file);
    const std::vector<std::string> lines = lines_of(jsonl);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("{\"format\":\"tovrik-log\",\"version\":1,\"input_names\":[\"\",", 0),
              0u)
        << lines[0];
    EXPECT_TRUE(parses_as_json(jsonl, true)) << jsonl;
    EXPECT_NE(lines[3].find(",\"inputs\":65535,\"relays\":0,\"counts\":[0,0,0,2048,"),
              std::string::npos)
        << lines[3];
}

TEST_F(IoCommands, LogRunsUntilCtrlCAndLeavesTheFileComplete)
{
    const std::string file = dir.file("log.csv");
    auto log = start({TOVRIK_IO_SIM, "log", "--interval", "2", "--output", file});
    ASSERT_TRUE(eventually(*log, [&] { return lines_of(read_file(file)).size() >= 6; }))
        << log->dump();
    panel({"input", "4", "1"}); // the world changes while it logs
    const std::size_t before = lines_of(read_file(file)).size();
    ASSERT_TRUE(eventually(*log, [&] { return lines_of(read_file(file)).size() >= before + 3; }));
    log->kill(SIGINT);
    const auto end = log->wait_exit();
    ASSERT_TRUE(end) << log->dump();
    EXPECT_FALSE(end->signaled()) << test_support::describe(*end);
    EXPECT_EQ(end->status, 0);
    const std::string text = read_file(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row was cut";
    const std::vector<std::string> rows = lines_of(text);
    for (const std::string &row : rows) {
        ASSERT_EQ(fields_of(row), 26u) << row;
    }
    EXPECT_NE(rows.back().find(",0x00000010,"), std::string::npos) << rows.back();
    EXPECT_TRUE(board().snapshot().users.empty());
}

// Every way a run is told to stop ends it as a finished run: status 0 and
// every line whole.  The stop comes the moment the program is seen on the
// board, before it has read anything: the signals are taken from before the
// board is opened, so a stop in the set-up is no different.  A log with an
// hour between samples shows its header and first sample in the file at
// once, so that neither waits for the interval nor for a buffer to fill.
TEST_F(IoCommands, LogAndMonitorStopCleanlyOnEveryStopSignal)
{
    const struct {
        const char *name;
        int signal;
    } signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto &stop : signals) {
        SCOPED_TRACE(stop.name);
        const std::string file = dir.file(std::string(stop.name) + ".csv");
        auto log = start({TOVRIK_IO_SIM, "log", "--interval", "3600000", "--output", file});
        ASSERT_TRUE(wait_until_on_board(*log)) << log->dump();
        log->kill(stop.signal);
        const auto logged = log->wait_exit();
        ASSERT_TRUE(logged) << log->dump();
        EXPECT_EQ(test_support::describe(*logged), "exit 0");
        const std::vector<std::string> rows = lines_of(read_file(file));
        ASSERT_EQ(rows.size(), 3u)
            << "header, names and first sample: " << ::testing::PrintToString(rows);
        EXPECT_EQ(fields_of(rows[2]), 26u);

        auto monitor = start({TOVRIK_IO_SIM, "monitor"}, dir.file(stop.name));
        ASSERT_TRUE(wait_until_on_board(*monitor)) << monitor->dump();
        monitor->kill(stop.signal);
        const auto monitored = monitor->wait_exit();
        ASSERT_TRUE(monitored) << monitor->dump();
        EXPECT_EQ(test_support::describe(*monitored), "exit 0");
        EXPECT_TRUE(board().snapshot().users.empty());
    }
}

TEST_F(IoCommands, MonitorCountIsExactWhenOneLookSeesTwoChanges)
{
    const std::string file = dir.file("changes.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor", "--count", "1"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    board().set_inputs(0x00000003u); // inputs 0 and 1 in one write
    const auto end = monitor->wait_exit();
    ASSERT_TRUE(end) << monitor->dump();
    EXPECT_EQ(end->status, 0);
    const std::vector<std::string> lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 1u) << read_file(file);
    EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " input 0 1");
}

// Ten pulses of 30 ms, 30 ms apart: a monitor that looks every 10 ms sees
// each rise and each fall.
TEST_F(IoCommands, MonitorSeesEveryPulseOfThirtyMilliseconds)
{
    const std::string file = dir.file("pulses.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    sim::SimBoard pulses = board();
    for (int pulse = 0; pulse < 10; ++pulse) {
        for (const bool level : {true, false}) {
            ASSERT_TRUE(pulses.set_input(6, level).ok());
            monitor->wait_until([] { return false; }, std::chrono::milliseconds(30));
        }
    }
    EXPECT_TRUE(eventually(*monitor, [&] { return lines_of(read_file(file)).size() >= 20; }));
    monitor->kill(SIGINT);
    ASSERT_TRUE(monitor->wait_exit());
    const std::vector<std::string> lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 20u) << read_file(file);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        EXPECT_EQ(lines[n].substr(lines[n].find(' ')), n % 2 == 0 ? " input 6 1" : " input 6 0");
    }
}

// Ten pulses of 3 ms, 12 ms apart: a monitor that looks every millisecond
// sees them, where one that looked every 10 ms would catch about one in
// three.  A loaded machine may keep the monitor from the processor through
// a pulse now and then, so eight of ten will do.
TEST_F(IoCommands, MonitorSeesPulsesOfThreeMilliseconds)
{
    const std::string file = dir.file("pulses.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor", "6", "--edge", "rising"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    sim::SimBoard pulses = board();
    for (int pulse = 0; pulse < 10; ++pulse) {
        ASSERT_TRUE(pulses.set_input(6, true).ok());
        monitor->wait_until([] { return false; }, std::chrono::milliseconds(3));
        ASSERT_TRUE(pulses.set_input(6, false).ok());
        monitor->wait_until([] { return false; }, std::chrono::milliseconds(12));
    }
    (void)eventually(*monitor, [&] { return lines_of(read_file(file)).size() >= 10; });
    monitor->kill(SIGINT);
    ASSERT_TRUE(monitor->wait_exit());
    const std::vector<std::string> lines = lines_of(read_file(file));
    EXPECT_GE(lines.size(), 8u) << read_file(file);
    EXPECT_LE(lines.size(), 10u) << read_file(file);
}

TEST_F(IoCommands, MonitorReportsEachChangeAsItHappens)
{
    out({"set", "3"});
    const std::string file = dir.file("changes.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor", "--count", "3"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    EXPECT_EQ(read_file(file), "") << "nothing changed yet";

    panel({"input", "7", "1"});
    ASSERT_TRUE(eventually(*monitor, [&] {
        return read_file(file).find("input 7 1\n") != std::string::npos;
    })) << read_file(file);
    // The hold keeps other programs from switching relays; a forced reset
    // of the board clears the shadow under the monitor.
    panel({"reset", "--force"});
    const auto end = monitor->wait_exit();
    ASSERT_TRUE(end) << monitor->dump();
    EXPECT_EQ(end->status, 0) << "three changes, then done";
    const std::vector<std::string> lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 3u) << read_file(file);
    for (const std::string &line : lines) {
        EXPECT_TRUE(matches(line, TIMESTAMP + " (input|relay) [0-9]+ [01]")) << line;
    }
    EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " input 7 1");
    // The reset may fall between the monitor's read of the inputs and its
    // read of the relays, so its two changes may come in either order.
    std::vector<std::string> after_reset = {lines[1].substr(lines[1].find(' ')),
                                            lines[2].substr(lines[2].find(' '))};
    std::sort(after_reset.begin(), after_reset.end());
    EXPECT_EQ(after_reset, (std::vector<std::string>{" input 7 0", " relay 3 0"}));
}

// Only the lines named, on the edge asked for: the changes of other lines
// and the other edge pass unseen; --timeout ends it, status 3 when fewer
// changes than --count came.
TEST_F(IoCommands, MonitorTellsOnlyTheLinesAndEdgesAskedFor)
{
    const std::string file = dir.file("changes.txt");
    auto monitor = start(
        {TOVRIK_IO_SIM, "monitor", "3", "relay:12", "--edge", "rising", "--count", "2"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    const auto seen = [&](const std::string &line) {
        return eventually(*monitor,
                          [&] { return read_file(file).find(line) != std::string::npos; });
    };
    panel({"input", "4", "1"});
    panel({"input", "3", "1"});
    ASSERT_TRUE(seen(" input 3 1\n")) << read_file(file);
    panel({"input", "3", "0"});
    out({"set", "11,12"});
    const auto end = monitor->wait_exit();
    ASSERT_TRUE(end) << monitor->dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    const std::vector<std::string> lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 2u) << read_file(file);
    EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " input 3 1");
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " relay 12 1");

    const Ended quiet = io({"monitor", "5", "--count", "1", "--timeout", "50"});
    EXPECT_TRUE(
        one_line_error(quiet, 3, "timed out after 50 ms waiting for 1 change of lines 5; saw 0"));
    EXPECT_TRUE(one_line_error(
        io({"monitor", "3", "relay:5", "--edge", "falling", "--count", "2", "--timeout", "20"}), 3,
        "timed out after 20 ms waiting for 2 changes of lines 3 relay:5 (falling edges); saw 0"));
    EXPECT_TRUE(one_line_error(io({"monitor", "--count", "3", "--timeout", "20"}), 3,
                               "waiting for 3 changes of any input or relay; saw 0"));
    EXPECT_EQ(io({"monitor", "5", "--timeout", "20"}).status, 0) << "no --count: a plain end";
    EXPECT_TRUE(one_line_error(io({"monitor", "relay:20"}), 2, "relay 20 is out of range 0..19"));
    EXPECT_TRUE(one_line_error(io({"monitor", "--edge", "up"}), 2,
                               "edge 'up' is not one of rising, falling, both"));
}

TEST_F(IoCommands, MonitorInJsonEndsWithZeroOnCtrlC)
{
    const std::string file = dir.file("changes.jsonl");
    auto monitor = start({TOVRIK_IO_SIM, "monitor", "--json"}, file);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    panel({"input", "30", "1"});
    ASSERT_TRUE(eventually(*monitor, [&] { return !read_file(file).empty(); }));
    monitor->kill(SIGINT);
    const auto end = monitor->wait_exit();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 0) << test_support::describe(*end);
    const std::string text = read_file(file);
    EXPECT_TRUE(parses_as_json(text, true)) << text;
    EXPECT_NE(text.find(",\"what\":\"input\",\"number\":30,\"name\":null,\"level\":1}\n"),
              std::string::npos)
        << text;
}

// Every command runs beside a console, and a console beside a logger; info
// names every program using the board.
TEST_F(IoCommands, WorksBesideAConsoleAndTheConsoleBesideIt)
{
    auto console = start({TOVRIK_TEST_SIM});
    ASSERT_TRUE(wait_until_reading(*console, 1)) << console->dump();
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"get", "0"},
                                               {"set", "4"},
                                               {"relays"},
                                               {"read", "--json"},
                                               {"log", "--interval", "10", "--count", "1"}}) {
        const Ended run = io(args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << args[0];
    }
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 4);
    const Ended info = io({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("users     " + std::to_string(console->pid()) + " (tovrik-test-sim), "),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(" (tovrik-io-sim)\ncontrol   free\nlock      free\nrelays    4\n"),
              std::string::npos)
        << info.out;
    console->send("q");
    ASSERT_TRUE(console->wait_exit());

    auto log = start({TOVRIK_IO_SIM, "log", "--interval", "50", "--output", dir.file("x.csv")});
    ASSERT_TRUE(wait_until_reading(*log, 1)) << log->dump();
    auto second = start({TOVRIK_TEST_SIM});
    ASSERT_TRUE(wait_until_reading(*second, 1)) << second->dump();
    const sim::Snapshot both = board().snapshot();
    EXPECT_TRUE(both.used_by(log->pid()) && both.used_by(second->pid()));
    second->send("q");
    ASSERT_TRUE(second->wait_exit());
    log->kill(SIGTERM);
    ASSERT_TRUE(log->wait_exit());
}

// control -- COMMAND: the command's relay commands go through, another
// program's are refused naming the holder (reads are not), and control ends
// with the command, whose exit status the run takes.
TEST_F(IoCommands, ControlKeepsOthersOffTheRelaysWhileItsCommandRuns)
{
    const std::string io_sim = TOVRIK_IO_SIM;
    const std::string flag = dir.file("go");
    auto holder = start(
        {TOVRIK_IO_SIM, "control", "--", "sh", "-c",
         io_sim + " set 6 && touch " + flag + " && read line && " + io_sim + " clear 6 && exit 3"});
    ASSERT_TRUE(eventually(*holder, [&] { return std::filesystem::exists(flag); }))
        << holder->dump();
    const Ended refused = io({"set", "7"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tovrik-io-sim: relay control is held by process " +
                               std::to_string(holder->pid()) +
                               " (tovrik-io-sim); wait until it ends, or end it\n");
    const Ended pulse = io({"pulse", "7", "10"});
    EXPECT_EQ(pulse.status, 1) << "a pulse is a relay command too";
    EXPECT_EQ(pulse.err, refused.err);
    EXPECT_EQ(io({"get", "0"}).status, 0) << "reads go on";
    EXPECT_EQ(io({"control", "--", "true"}).status, 1) << "control is one program's";
    EXPECT_NE(out({"info"}).find("control   process " + std::to_string(holder->pid()) +
                                 " (tovrik-io-sim)\n"),
              std::string::npos);
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 6);

    holder->send("\n");
    const auto end = holder->wait_exit();
    ASSERT_TRUE(end) << holder->dump();
    EXPECT_EQ(end->status, 3) << "the command's status";
    EXPECT_EQ(io({"set", "7"}).status, 0) << "control ended with the command";
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 7);
    EXPECT_EQ(io({"control"}).status, 2);
}

// control's status is the command's as a shell gives it: 128 + the signal
// that ended it, 126 for a file that cannot be executed, 127 for none.
TEST_F(IoCommands, ControlEndsWithTheStatusAShellWouldGive)
{
    const std::string plain = dir.file("plain-file");
    std::ofstream(plain) << "echo not executable\n";
    const std::string missing = dir.file("no-such-command");
    const struct {
        std::vector<std::string> command;
        int status;
        std::string says; // empty: nothing on stderr
    } cases[] = {
        {{"sh", "-c", "exit 3"}, 3, ""},
        {{"sh", "-c", "kill -TERM $$"}, 143, ""},
        {{"sh", "-c", "kill -KILL $$"}, 137, ""},
        {{plain}, 126, "tovrik-io-sim: cannot run " + plain + ": Permission denied\n"},
        {{missing}, 127, "tovrik-io-sim: cannot run " + missing + ": No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command[0] + (c.command.size() > 2 ? " " + c.command[2] : ""));
        std::vector<std::string> args = {"control", "--"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Ended run = io(args);
        EXPECT_EQ(run.status, c.status) << test_support::describe(run);
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(io({"set", "7"}).status, 0) << "control ended with the command";
    }
}

// A holder killed outright never gives control back itself: the next
// program finds it dead and takes control, naming nobody.
TEST_F(IoCommands, ControlOfAKilledHolderIsFreeForTheNext)
{
    const Ended killed = io({"control", "--", "sh", "-c", "kill -KILL $PPID"});
    ASSERT_EQ(killed.signal, SIGKILL) << test_support::describe(killed);
    const Ended next = io({"control", "--", "true"});
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(out({"set", "7"}), "");
    EXPECT_NE(out({"info"}).find("control   free\n"), std::string::npos);
}

// Only the holder's own descendants act for it: a shell that is not one of
// them naming the holder in TOVRIK_RELAY_CONTROL is refused as any other.
TEST_F(IoCommands, NamingTheHolderDoesNotLetAStrangerSwitch)
{
    const std::string flag = dir.file("held");
    auto holder = start({TOVRIK_IO_SIM, "control", "--", "sh", "-c",
                         std::string(TOVRIK_IO_SIM) + " set 6 && touch " + flag + " && read line"});
    ASSERT_TRUE(eventually(*holder, [&] { return std::filesystem::exists(flag); }))
        << holder->dump();
    const std::string named = "TOVRIK_RELAY_CONTROL=" + std::to_string(holder->pid());
    for (const char *command : {"set", "clear"}) {
        SCOPED_TRACE(command);
        const Ended stranger = test_support::run_program("/usr/bin/env", state,
                                                         {named, TOVRIK_IO_SIM, command, "6,7"});
        EXPECT_TRUE(one_line_error(
            stranger, 1, "relay control is held by process " + std::to_string(holder->pid())));
    }
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 6);
    holder->send("\n");
    ASSERT_TRUE(holder->wait_exit()) << holder->dump();
}

// In a pid namespace of its own the kernel hands the dead holder's pid to
// the next process: one started later, which holds nothing.  The holder's
// command records the holder's pid and start time and kills it; the shell
// waits for the clock's next tick, makes `sleep` take that pid and switches
// a relay beside it.
TEST_F(IoCommands, AHoldersPidHandedToAnotherProcessHoldsNothing)
{
    const std::vector<std::string> unshare = {"-U", "-r", "--pid", "--fork", "--mount-proc"};
    std::vector<std::string> probe = unshare;
    probe.push_back("true");
    if (test_support::run_program("/usr/bin/unshare", state, probe).status != 0) {
        GTEST_SKIP() << "no pid namespace of the test's own here (unshare -U --pid refused)";
    }
    const std::string holder_file = dir.file("holder");
    const std::string script =
        "io=" + std::string(TOVRIK_IO_SIM) + "; holder=" + holder_file +
        "\n"
        "$io control -- sh -c 'cut -d\" \" -f1,22 /proc/$PPID/stat >'$holder'; kill -KILL $PPID'\n"
        "read pid start <$holder\n"
        "while [ \"$(cut -d' ' -f22 /proc/self/stat)\" = \"$start\" ]; do :; done\n"
        "echo $((pid - 1)) >/proc/sys/kernel/ns_last_pid || exit 77\n"
        "sleep 60 & [ $! = $pid ] || { kill $!; exit 77; }\n"
        "$io set 7; status=$?\n"
        "kill $!; exit $status\n";
    std::vector<std::string> args = unshare;
    args.insert(args.end(), {"sh", "-c", script});
    const Ended run = test_support::run_program("/usr/bin/unshare", state, args);
    if (run.status == 77) {
        GTEST_SKIP() << "the namespace's next pid cannot be chosen here: " << run.err;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(board().snapshot().relay_outputs, 1u << 7);
}

TEST_F(IoCommands, BadInputIsOneLineAndTouchesNothing)
{
    panel({"inputs", "0000FFFF"});
    out({"set", "2"});
    const std::string before = read_file(state);
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } const cases[] = {
        {{"get", "32"}, "input 32 is out of range 0..31"},
        {{"get", "5", "x"}, "input 'x' is not a number 0..31"},
        {{"get"}, "get needs the numbers of the inputs to read, 0..31"},
        {{"get", "-1"}, "input '-1' is not a number 0..31"},
        {{"set", "20"}, "relay 20 is out of range 0..19"},
        {{"set", "3", "20"}, "relay 20 is out of range 0..19"},
        {{"clear", "1\n"}, "relay '1\\n' is not a number 0..19"},
        {{"clear"}, "clear needs the relays to switch: numbers 0..19, ranges (0-7)"},
        {{"set", "7-3"}, "relay range '7-3' goes down: write 3-7"},
        {{"set", "0-20"}, "relay 20 is out of range 0..19"},
        // 2^64 + 3: refused whole, never wrapped onto relay 3.
        {{"set", "18446744073709551619"}, "relay 18446744073709551619 is out of range 0..19"},
        {{"pulse", "3"}, "TIME is required"},
        {{"pulse", "3", "0"}, "pulse 0 is out of range 1..3600000 ms"},
        {{"pulse", "20", "10"}, "relay 20 is out of range 0..19"},
        {{"wait", "3", "2"}, "level '2' is not 0 or 1, off or on, low or high"},
        {{"wait", "32", "1"}, "input 32 is out of range 0..31"},
        {{"wait", "3", "1", "--timeout", "1x"},
         "timeout '1x' is not a duration 0..86400000 ms (like 200, 200ms or 1.5s)"},
        {{"wait", "3", "1", "-t", "1.5ms"},
         "timeout '1.5ms' is not a whole number of milliseconds"},
        {{"wait", "3", "1", "-t", "86401s"}, "timeout 86401s is out of range 0..86400000 ms"},
        {{"analog", "11"}, "channel 11 is out of range 0..10"},
        {{"analog", "3", "--counts", "--volts"}, "--counts excludes --volts"},
        {{"log"}, "log needs --interval, the time between samples, 1ms..3600s"},
        {{"log", "--interval", "0"}, "interval 0 is out of range 1..3600000 ms"},
        {{"log", "--interval", "1 s"}, "interval '1 s' is not a duration 1..3600000 ms"},
        {{"log", "--interval", "10", "--count", "0"}, "count 0 is out of range 1..1000000000"},
        {{"log", "--interval", "10", "--format", "xml"}, "format 'xml' is not one of csv, jsonl"},
        {{"log", "--interval", "10", "--count", "1", "--append"}, "--append needs --output FILE"},
        // An empty word is a bad word, not an option left out.
        {{"log", "--interval", ""}, "interval '' is not a duration 1..3600000 ms"},
        {{"log", "--interval", "10", "--count", ""}, "count '' is not a number 1..1000000000"},
        {{"log", "--interval", "10", "--count", "1", "--output", ""},
         "output '' is not a file name"},
        {{"monitor", "--count", ""}, "count '' is not a number 1..1000000000"},
        {{"monitor", "--count", "x"}, "count 'x' is not a number 1..1000000000"},
        {{"temp", "5"}, "not expected: 5"},
        {{"set", "--json", "5"},
         "set prints no JSON: --json goes with a command that prints values"},
        {{"temp", "\x1b[2J"}, "not expected: \\x1b[2J"},
        {{"temp", "\x7f"}, "not expected: \\x7f"},
        {{"frobnicate"}, "unknown command 'frobnicate'; the commands are info, lines, get,"},
        {{"\x1b[2J"}, "unknown command '\\x1b[2J'; the commands are"},
        {{}, "a command is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args[0]);
        EXPECT_TRUE(one_line_error(io(c.args), 2, c.says));
    }
    EXPECT_EQ(read_file(state), before) << "bad input touched the board";
}

TEST_F(IoCommands, OutputThatCannotBeWrittenIsAFailure)
{
    const Ended full = test_support::run_program(
        "/bin/sh", state, {"-c", std::string(TOVRIK_IO_SIM) + " inputs >/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tovrik-io-sim: cannot write the output: No space left on device\n");

    const Ended nowhere = io(
        {"log", "--interval", "10", "--count", "1", "--output", dir.file("no/such/dir/log.csv")});
    EXPECT_TRUE(one_line_error(nowhere, 1, "cannot create " + dir.file("no/such/dir/log.csv")));
    const Ended typed = io({"log", "--interval", "10", "--count", "1", "--output",
                            dir.file("no\nsuch\x1b[2J/log.csv")});
    EXPECT_TRUE(one_line_error(typed, 1, "cannot create " + dir.file("no\\nsuch\\x1b[2J/log.csv")));

    // A log ends on the failed write, with or without --count (timeout
    // stands in for a log that would run on).
    const struct {
        const char *args;
        const char *says;
    } logs[] = {
        {"--count 3 --output /dev/full", "cannot write to /dev/full: No space left on device"},
        {"--output /dev/full", "cannot write to /dev/full: No space left on device"},
        {">/dev/full", "cannot write the output: No space left on device"},
    };
    for (const auto &log : logs) {
        SCOPED_TRACE(log.args);
        const Ended run = test_support::run_program(
            "/bin/sh", state,
            {"-c", "timeout 20 " + std::string(TOVRIK_IO_SIM) + " log --interval 1 " + log.args});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("tovrik-io-sim: ") + log.says + "\n");
    }
}

// The log's output is checked before the board is touched: the board's own
// state file (under its name or another link to it) is refused as bad input,
// and a path that cannot be created fails; either way the state file keeps
// every byte (no user entered, no access traced) and no file is left behind.
TEST_F(IoCommands, ALogOutputIsCheckedBeforeTheBoardIsTouched)
{
    const std::string before = read_file(state);
    const std::string link = dir.file("also-the-board");
    ASSERT_EQ(::link(state.c_str(), link.c_str()), 0);
    for (const std::string &path : {state, link}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(one_line_error(
            io({"log", "--interval", "10", "--count", "1", "--output", path}), 2,
            "output " + path + " is the simulated board's state file: name another file"));
    }
    const std::string nowhere = dir.file("no/such/dir/log.csv");
    EXPECT_TRUE(one_line_error(io({"log", "--interval", "10", "--count", "1", "--output", nowhere}),
                               1, "cannot create " + nowhere));
    EXPECT_EQ(read_file(state), before) << "a refused output touched the board";

    // A board that cannot be opened (a state file that is not a board's)
    // refuses the log: the file it had created for the output is gone
    // again, and an existing one keeps its text.
    const std::string not_a_board = dir.file("not-a-board.state");
    std::ofstream(not_a_board) << "not a board\n";
    auto log_on = [&](const std::string &output, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"log", "--interval", "10",  "--count",
                                         "1",   "--output",   output};
        args.insert(args.end(), more.begin(), more.end());
        return test_support::run_program(TOVRIK_IO_SIM, not_a_board, args);
    };
    const std::string fresh = dir.file("fresh.csv");
    EXPECT_EQ(log_on(fresh).status, 1);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    const std::string kept = dir.file("kept.csv");
    std::ofstream(kept) << "an earlier recording\n";
    EXPECT_EQ(log_on(kept, {"--overwrite"}).status, 1);
    EXPECT_EQ(read_file(kept), "an earlier recording\n");
}

// A recording is never lost: one that holds anything is refused, byte for
// byte as it was, unless the log is told to add to it (a recording of the
// same format, version and columns, whole to its last line) or replace it;
// a disk that fills mid-log leaves every row written whole.
TEST_F(IoCommands, ALogNeverLosesARecording)
{
    const std::string file = dir.file("kept.csv");
    const auto log = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"log", "--interval", "1", "--count",
                                         "3",   "--output",   file};
        args.insert(args.end(), more.begin(), more.end());
        return io(args);
    };
    ASSERT_EQ(log({}).status, 0);
    const std::string first = read_file(file);
    EXPECT_TRUE(one_line_error(log({}), 2,
                               file + " already holds " + std::to_string(first.size()) +
                                   " bytes: --append adds to it, --overwrite replaces it"));
    EXPECT_EQ(read_file(file), first);

    panel({"input", "9", "1"});
    const Ended appended = log({"--append"});
    EXPECT_EQ(appended.status, 0) << appended.err;
    const std::vector<std::string> rows = lines_of(read_file(file));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(read_file(file).rfind(first, 0), 0u) << "the rows before stay as they were";
    EXPECT_EQ(rows[5].find("time"), std::string::npos) << "no second header";
    EXPECT_NE(rows[7].find(",0x00000200,"), std::string::npos) << rows[7];
    const Ended played = test_support::run_tool(state, {"play", "--speed", "0", file});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "played 6 rows of " + file + "\n");

    const std::string whole = read_file(file);
    const struct {
        std::vector<std::string> args;
        std::string says;
    } refusals[] = {
        {{"--append", "--format", "jsonl"},
         "cannot append to " + file + ": it is a csv recording: append with --format csv"},
        {{"--append", "--overwrite"}, "--append excludes --overwrite"},
    };
    for (const auto &refusal : refusals) {
        EXPECT_TRUE(one_line_error(log(refusal.args), 2, refusal.says));
        EXPECT_EQ(read_file(file), whole);
    }
    const std::string other = dir.file("other.csv");
    std::ofstream(other) << "time (tovrik-log 2),inputs\n";
    EXPECT_TRUE(one_line_error(
        io({"log", "--interval", "1", "--count", "1", "--output", other, "--append"}), 2,
        "cannot append to " + other +
            ": a tovrik-log version 2 recording; this log writes version 1"));
    std::ofstream(other, std::ios::trunc) << whole.substr(0, whole.size() - 5);
    EXPECT_TRUE(one_line_error(
        io({"log", "--interval", "1", "--count", "1", "--output", other, "--append"}), 2,
        "cannot append to " + other + ": its last line is cut short"));

    const Ended replaced = log({"--overwrite"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(lines_of(read_file(file)).size(), 5u);

    // A file that may grow only to 4 KiB stands in for a full disk.
    const std::string full = dir.file("full.csv");
    const Ended filled = test_support::run_program(
        "/bin/sh", state,
        {"-c", "ulimit -f 4; trap '' XFSZ; exec " + std::string(TOVRIK_IO_SIM) +
                   " log --interval 1 --count 1000 --output " + full});
    EXPECT_TRUE(one_line_error(filled, 1, "cannot write to " + full + ": File too large"));
    const std::string left = read_file(full);
    ASSERT_FALSE(left.empty());
    EXPECT_LE(left.size(), 4096u);
    EXPECT_EQ(left.back(), '\n') << "the last row is whole";
    const Ended replayed = test_support::run_tool(state, {"play", "--speed", "0", full});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
}

// A recording cut short or replaced under a log --append: the log writes
// no row into a hole of NULs or into another file's place, and ends with one
// line and status 1; what the file holds stays whole rows.
TEST_F(IoCommands, ALogNoticesItsRecordingCutOrReplacedUnderIt)
{
    const std::string file = dir.file("kept.csv");
    ASSERT_EQ(io({"log", "--interval", "1", "--count", "2", "--output", file}).status, 0);
    const std::string recorded = read_file(file);
    const std::string errors = dir.file("errors.txt");
    const auto appending = [&] {
        return start({TOVRIK_IO_SIM, "log", "--interval", "5", "--count", "400", "--output", file,
                      "--append"},
                     "", errors);
    };
    const auto ended_saying = [&](PtyScreen &log, const std::string &says) {
        const auto end = log.wait_exit();
        ASSERT_TRUE(end) << log.dump();
        EXPECT_EQ(test_support::describe(*end), "exit 1");
        const std::vector<std::string> said = lines_of(read_file(errors));
        ASSERT_EQ(said.size(), 1u) << read_file(errors);
        EXPECT_EQ(said[0].rfind("tovrik-io-sim: " + says, 0), 0u) << said[0];
    };

    auto log = appending();
    ASSERT_TRUE(eventually(*log, [&] { return lines_of(read_file(file)).size() >= 6; }))
        << log->dump();
    std::filesystem::resize_file(file, recorded.size());
    ended_saying(*log, file + " was cut short under the log (" + std::to_string(recorded.size()));
    const std::string left = read_file(file);
    EXPECT_EQ(left.find('\0'), std::string::npos) << "no hole of NULs";
    EXPECT_EQ(left.rfind(recorded, 0), 0u);
    EXPECT_LE(lines_of(left).size(), lines_of(recorded).size() + 1) << "at most the row then due";
    EXPECT_EQ(left.back(), '\n');

    log = appending();
    ASSERT_TRUE(eventually(*log, [&] { return lines_of(read_file(file)).size() >= 6; }))
        << log->dump();
    const std::string other = dir.file("other.csv");
    std::ofstream(other) << recorded;
    std::filesystem::rename(other, file);
    ended_saying(*log, file + " was replaced or removed under the log: no more rows written");
    EXPECT_EQ(read_file(file), recorded) << "the file now of that name was not written to";
}

// Garbage of the board's size written over the state file in use: the log
// ends with one line saying so and status 1, every row it wrote whole.
TEST_F(IoCommands, ALogEndsWhenItsStateFileIsWrittenOver)
{
    const std::string file = dir.file("log.csv");
    const std::string errors = dir.file("errors.txt");
    auto log = start({TOVRIK_IO_SIM, "log", "--interval", "2", "--output", file}, "", errors);
    ASSERT_TRUE(eventually(*log, [&] { return lines_of(read_file(file)).size() >= 4; }))
        << log->dump();
    const std::string garbage(read_file(state).size(), '\x5a');
    std::fstream(state, std::ios::in | std::ios::out | std::ios::binary) << garbage;
    const auto end = log->wait_exit();
    ASSERT_TRUE(end) << log->dump();
    EXPECT_EQ(test_support::describe(*end), "exit 1");
    const std::vector<std::string> said = lines_of(read_file(errors));
    ASSERT_EQ(said.size(), 1u) << read_file(errors);
    EXPECT_EQ(said[0].rfind("tovrik-io-sim: simulated board state file " + state +
                                ": written over while in use",
                            0),
              0u)
        << said[0];
    const std::string text = read_file(file);
    EXPECT_EQ(text.back(), '\n') << "the last row was cut";
    for (const std::string &row : lines_of(text)) {
        EXPECT_EQ(fields_of(row), fields_of(lines_of(text)[0])) << row;
    }
}

// A state file cut short under a running monitor (as by a copy over it that
// stopped early) ends the monitor with one line saying so and status 1.
TEST_F(IoCommands, AMonitorEndsWhenItsStateFileIsCutShort)
{
    const std::string errors = dir.file("errors.txt");
    auto monitor = start({TOVRIK_IO_SIM, "monitor"}, dir.file("changes.txt"), errors);
    ASSERT_TRUE(wait_until_reading(*monitor, 300)) << monitor->dump();
    std::filesystem::resize_file(state, std::filesystem::file_size(state) - 64);
    const auto end = monitor->wait_exit();
    ASSERT_TRUE(end) << monitor->dump();
    EXPECT_EQ(test_support::describe(*end), "exit 1");
    const std::vector<std::string> said = lines_of(read_file(errors));
    ASSERT_EQ(said.size(), 1u) << read_file(errors);
    EXPECT_EQ(said[0].rfind("tovrik-io-sim: simulated board state file " + state +
                                ": cut short while in use",
                            0),
              0u)
        << said[0];
}

// A reading exactly at its limits is within them (819 counts are 1 V
// exactly); one count either side is not.
TEST_F(IoCommands, CheckTakesAReadingAtItsLimitsAsWithin)
{
    const std::string file = dir.file("bench.toml");
    std::ofstream(file) << "[channels]\nv = { channel = 4, min = \"1 V\", max = \"1 V\" }\n";
    const struct {
        const char *count;
        int status;
    } cases[] = {{"819", 0}, {"818", 1}, {"820", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        panel({"analog", "4", c.count});
        const Ended run = io({"--bench", file, "check"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
    }
}

// Every line of a help text fits an 80-column terminal.
::testing::AssertionResult fits_80_columns(const std::string &text)
{
    for (const std::string &line : lines_of(text)) {
        if (line.size() > 80) {
            return ::testing::AssertionFailure() << line.size() << " columns: " << line;
        }
    }
    return ::testing::AssertionSuccess();
}

// One vocabulary in both tools: every level word and every form of a time,
// each word set by the panel and waited for by the tool, each time taken
// wherever one is.
TEST_F(IoCommands, EveryLevelWordAndTimeFormWorksInBothTools)
{
    const struct {
        const char *word;
        bool level;
    } levels[] = {{"1", true},  {"on", true},   {"high", true}, {"ON", true},   {"High", true},
                  {"0", false}, {"off", false}, {"low", false}, {"OFF", false}, {"Low", false}};
    for (const auto &level : levels) {
        SCOPED_TRACE(level.word);
        panel({"input", "3", level.word});
        EXPECT_EQ(out({"get", "3"}), level.level ? "1\n" : "0\n");
        for (const auto &other : levels) {
            EXPECT_EQ(io({"wait", "3", other.word, "-t", "0"}).status,
                      other.level == level.level ? 0 : 3)
                << other.word;
        }
    }
    const struct {
        std::vector<std::string> args;
        int status;
    } times[] = {
        {{"pulse", "8", "5"}, 0},
        {{"pulse", "8", "5ms"}, 0},
        {{"pulse", "8", "0.005s"}, 0},
        {{"pulse", "8", "5MS"}, 0},
        {{"wait", "3", "high", "--timeout", "20ms"}, 3},
        {{"wait", "3", "on", "-t", "0.02s"}, 3},
        {{"monitor", "5", "-n", "1", "-t", "0.02s"}, 3},
        {{"monitor", "5", "-n", "1", "--timeout", "20"}, 3},
        {{"log", "-i", "5ms", "-n", "2", "-o", dir.file("ms.csv")}, 0},
        {{"log", "--interval", "0.005s", "--count", "2", "-f", "jsonl", "-o", dir.file("s.jsonl")},
         0},
    };
    for (const auto &time : times) {
        SCOPED_TRACE(::testing::PrintToString(time.args));
        const Ended run = io(time.args);
        EXPECT_EQ(run.status, time.status) << run.err;
    }
    EXPECT_EQ(lines_of(read_file(dir.file("ms.csv"))).size(), 4u) << "header, names, two rows";
    // The panel's play takes a time with its unit too (a bare number there
    // is seconds into the recording).
    std::vector<std::string> played;
    for (const char *from : {"0.005", "5ms", "0.005s", "5MS"}) {
        SCOPED_TRACE(from);
        const Ended run = test_support::run_tool(
            state, {"play", "--speed", "0", "--from", from, dir.file("ms.csv")});
        EXPECT_EQ(run.status, 0) << run.err;
        played.push_back(run.out);
    }
    EXPECT_EQ(played, std::vector<std::string>(4, played[0]));
    EXPECT_EQ(played[0].rfind("played ", 0), 0u) << played[0];
}

TEST_F(IoCommands, HelpAndVersion)
{
    const std::string help = out({"--help"});
    for (const char *word : {"info", "get", "inputs", "set", "clear", "relays", "analog", "temp",
                             "read", "log", "monitor", "Exit status: 0"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_TRUE(fits_80_columns(help));
    // Every command the tool names for an unknown one, so that a new
    // command is held to the same.
    const std::string refusal = io({"no-such-command"}).err;
    const std::string list = "the commands are ";
    ASSERT_NE(refusal.find(list), std::string::npos) << refusal;
    std::istringstream names(refusal.substr(refusal.find(list) + list.size()));
    for (std::string name; std::getline(names >> std::ws, name, ',');) {
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        SCOPED_TRACE(name);
        const std::string command_help = out({name, "--help"});
        EXPECT_NE(command_help.find("tovrik-io-sim " + name), std::string::npos) << command_help;
        EXPECT_TRUE(fits_80_columns(command_help));
        // One line of footer, pointing to the manual and the tool's options.
        EXPECT_TRUE(command_help.ends_with(
            "\n\nAlso --bench FILE, --no-bench, -j/--json; exit status and more: man tovrik-io\n"))
            << command_help;
    }
    EXPECT_NE(help.find("-j,--json"), std::string::npos) << "the tool's own options listed";
    EXPECT_NE(help.find("--no-bench"), std::string::npos);
    EXPECT_NE(out({"log", "--help"}).find("-i,--interval TIME"), std::string::npos);
    EXPECT_NE(out({"log", "--help"}).find("-o,--output FILE"), std::string::npos);
    EXPECT_EQ(out({"--version"}), "tovrik-io-sim 1.2.0 (simulated board)\n");
}

} // namespace
