// tovrik-mqtt-scale: many benches on one broker.  Starts a mosquitto of its
// own on 127.0.0.1 at a free port and N tovrik-mqtt-sim daemons, each on a
// simulated board of its own, then measures, through one subscriber:
//   - at rest: the daemons' and the broker's CPU, and what is sent;
//   - one change on each board at once (input 3 through the panel's control
//     interface): change -> subscriber;
//   - one change at a time, at a random moment: change -> subscriber;
//   - a relay command on each bench at once: command -> its state at the
//     subscriber.
// Prints the figures; asserts nothing.
//
//   tovrik-mqtt-scale [BENCHES [SAMPLE_MS]]     100 benches, 4 ms by default
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <mosquitto.h>

#include "sim/sim_control.h"
#include "support/loopback.h"

// Runs a broker, a set of daemons and one or two subscribers from a single process and times
// messages end to end. A change starts in main as a board write or a published command, passes
// through a daemon and the broker, and is stamped by the Subscriber callback on the client
// library's network thread; main then looks up that stamp and subtracts its own start time. Both
// times come from one steady clock. The order matters: the broker takes connections before the
// subscriber connects, subscriptions precede the daemons, and all daemons are online before
// anything is timed.
extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr unsigned INPUT = 3;

// Starts args[0] as a path, without a PATH search, and returns its pid, which the caller has to
// wait for. The child's environment is rebuilt without the caller's TOVRIK_ and XDG_ entries, so
// personal settings cannot change a run. An empty `state` leaves the board variable out, as for
// the broker.
pid_t spawn(const std::vector<std::string> &args, const std::string &state, const std::string &err)
{
    std::vector<std::string> env;
    if (!state.empty()) {
        env.push_back("TOVRIK_SIM_STATE=" + state);
    }
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (text.rfind("TOVRIK_", 0) != 0 && text.rfind("XDG_", 0) != 0) {
            env.push_back(text);
        }
    }
    // Both arrays point into the strings of `args` and `env`, so neither may change from here
    // until posix_spawn returns. Each has to end in a null pointer.
    std::vector<char *> argv, envp;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno, so zero is the only
    // success.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// CPU time (user + system) of a process so far, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses and may itself hold spaces or brackets.
    // Cutting after the last ')' and its space makes field 3 the first one read, whatever the name
    // is.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks. With 100 ticks a second, 250 and
    // 50 give 3.0 s.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14 || n == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The subscriber: when each (topic, payload) arrived last.
class Subscriber
{
  public:
    explicit Subscriber(int port)
    {
        mosquitto_lib_init();
        client_ = mosquitto_new(nullptr, true, this);
        // The callback gets `this` as its user data and is set before the network thread starts,
        // so the object must stay at one address until the destructor has stopped that thread.
        mosquitto_message_callback_set(
            client_, [](mosquitto *, void *self, const mosquitto_message *m) {
                auto &me = *static_cast<Subscriber *>(self);
                // Taken before the lock, so time spent waiting for the mutex does not count as
                // latency.
                const auto now = Clock::now();
                std::lock_guard<std::mutex> hold(me.lock_);
                // The payload carries no terminating zero; its length has to come from payloadlen.
                const std::string payload(static_cast<const char *>(m->payload),
                                          static_cast<std::size_t>(std::max(m->payloadlen, 0)));
                // The key is topic, space, payload, such as "tovrik/bench007/status online". A
                // repeat overwrites the earlier time, which is why wait() needs `since` to tell a
                // new answer from an old one.
                me.arrived_[std::string(m->topic) + " " + payload] = now;
                ++me.count_;
                me.changed_.notify_all();
            });
        mosquitto_connect(client_, "127.0.0.1", port, 60);
        mosquitto_loop_start(client_);
    }
    ~Subscriber()
    {
        // Disconnecting lets the network loop finish, and the unforced stop then joins its thread.
        // Only after that can the client be destroyed without a callback still running.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
        mosquitto_lib_cleanup();
    }
    void subscribe(const std::string &pattern)
    {
        mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1);
    }
    void publish(const std::string &topic, const std::string &payload)
    {
        // Sent with QoS 1 and not retained, so a later subscriber does not receive an old command.
        // The call does not wait for delivery.
        mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, false);
    }
    // When `key` arrived at or after `since`; waits up to 10 s.
    std::optional<Clock::time_point> wait(const std::string &key, Clock::time_point since)
    {
        std::unique_lock<std::mutex> hold(lock_);
        std::optional<Clock::time_point> at;
        // The condition is tested before sleeping, so an answer that came before the call is found
        // at once. The result is the callback's stamp, not the time of waking: if bench 7 answers
        // after 3 ms while main still waits for bench 0, it is still recorded as 3 ms. A timeout
        // leaves the result empty.
        changed_.wait_for(hold, 10s, [&] {
            const auto found = arrived_.find(key);
            if (found != arrived_.end() && found->second >= since) {
                at = found->second;
                return true;
            }
            return false;
        });
        return at;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return count_;
    }

  private:
    mosquitto *client_ = nullptr;
    // Guards arrived_ and count_, which the network thread writes and main reads.
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, Clock::time_point> arrived_;
    std::size_t count_ = 0;
};

// Everything started, ended on every way out.
struct Started {
    // -1 means not started. The destructor tests for it because kill() with pid -1 would signal
    // every process the user may signal.
    pid_t broker = -1;
    std::vector<pid_t> daemons;
    std::string dir;
    // Signals all daemons before waiting for any, so they shut down side by side. The broker goes
    // after them, so they can still reach it while ending, and the folder goes last, once nobody
    // uses its files.
    ~Started()
    {
        for (const pid_t pid : daemons) {
            ::kill(pid, SIGTERM);
        }
        for (const pid_t pid : daemons) {
            ::waitpid(pid, nullptr, 0);
        }
        if (broker > 0) {
            ::kill(broker, SIGTERM);
            ::waitpid(broker, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
};

// Pads to three digits: 7 gives "bench007", and 1000 gives "bench1000", still distinct. The name
// serves as daemon name, topic level and file name, so all of them must come from here.
std::string bench_name(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "bench%03d", n);
    return name;
}

void print_row(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("| %s | no answer |\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    // Takes the element at q times the size, rounded down and kept inside the list. With 200
    // values p99 is index 198; with 100 it is index 99, the same as the maximum.
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("| %s | %zu | %.2f ms | %.2f ms | %.2f ms |\n", what, ms.size(), at(0.5), at(0.99),
                ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    const int benches = argc > 1 ? std::atoi(argv[1]) : 100;
    const int sample_ms = argc > 2 ? std::atoi(argv[2]) : 4; // the daemon's own default
    std::string dir =
        (std::filesystem::temp_directory_path() / "tovrik-mqtt-scale-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    // Declared before the subscribers and boards, so it is destroyed after them, and the early
    // returns below also end what was started.
    Started started_ones;
    started_ones.dir = dir;
    const int port = test_support::free_loopback_port();
    const passwd *me = ::getpwuid(::getuid());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // broker reads it. Naming the current user matters when run as root, where mosquitto would
    // otherwise switch to another account. No-delay keeps small messages from being held back.
    std::ofstream(dir + "/mosquitto.conf")
        << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
        << "user " << (me != nullptr ? me->pw_name : "nobody") << "\n"
        << "set_tcp_nodelay true\nlog_dest none\n";
    const pid_t broker =
        spawn({TOVRIK_MOSQUITTO, "-c", dir + "/mosquitto.conf"}, "", dir + "/broker.err");
    started_ones.broker = broker;
    while (!test_support::loopback_takes_connections(port)) {
        std::this_thread::sleep_for(10ms);
    }
    Subscriber subscriber(port);
    // The + matches one topic level, so each pattern covers every bench name.
    subscriber.subscribe("tovrik/+/status");
    subscriber.subscribe("tovrik/+/input/" + std::to_string(INPUT) + "/state");
    subscriber.subscribe("tovrik/+/relay/0/state");
    std::vector<sim::SimBoard> boards(static_cast<std::size_t>(benches));
    std::vector<pid_t> &daemons = started_ones.daemons;
    const auto started = Clock::now();
    for (int n = 0; n < benches; ++n) {
        const std::string state = dir + "/" + bench_name(n) + ".state";
        // The board is created before its daemon starts on the same state file.
        if (!boards[static_cast<std::size_t>(n)].open(state, sim::OpenMode::create).ok()) {
            std::fprintf(stderr, "cannot make %s\n", state.c_str());
            return 1;
        }
        daemons.push_back(spawn({TOVRIK_MQTT_SIM, "--name", bench_name(n), "--broker",
                                 "mqtt://127.0.0.1:" + std::to_string(port), "--sample-ms",
                                 std::to_string(sample_ms)},
                                state, dir + "/" + bench_name(n) + ".err"));
    }
    for (int n = 0; n < benches; ++n) {
        if (!subscriber.wait("tovrik/" + bench_name(n) + "/status online", started)) {
            std::fprintf(stderr, "%s never came online\n", bench_name(n).c_str());
            return 1;
        }
    }
    std::printf("%d benches on one broker, each daemon reading its inputs every %d ms; all online "
                "after %.2f s\n\n",
                benches, sample_ms, std::chrono::duration<double>(Clock::now() - started).count());

    // At rest.
    std::this_thread::sleep_for(2s);
    // Joins once the daemons are online, so the broker first sends it the retained messages; these
    // are counted and later subtracted. It stays connected to the end of main, so the broker
    // serves it during the latency runs too.
    Subscriber everything(port);
    everything.subscribe("tovrik/#");
    std::this_thread::sleep_for(1s); // the retained messages arrive
    const std::size_t retained = everything.count();
    double daemons_before = 0;
    for (const pid_t pid : daemons) {
        daemons_before += cpu_seconds(pid);
    }
    const double broker_before = cpu_seconds(broker);
    const auto rest = 20s;
    std::this_thread::sleep_for(rest);
    double daemons_after = 0;
    for (const pid_t pid : daemons) {
        daemons_after += cpu_seconds(pid);
    }
    const double seconds = std::chrono::duration<double>(rest).count();
    // CPU seconds used, divided by elapsed time: 100 daemons using 40 s together in 20 s come to 2
    // % each.
    std::printf(
        "At rest for %.0f s: each daemon %.3f %% of a core (mean of %d), the broker %.3f %%; "
        "%zu messages sent beside the %zu retained (heartbeats every 60 s)\n\n",
        seconds, 100.0 * (daemons_after - daemons_before) / benches / seconds, benches,
        100.0 * (cpu_seconds(broker) - broker_before) / seconds, everything.count() - retained,
        retained);

    std::printf("| change -> subscriber | messages | p50 | p99 | max |\n|---|---|---|---|---|\n");
    // The fixed seed gives the same sequence of pauses in each run.
    std::mt19937 random(33);
    // One change on every board at once.
    for (const bool on : {true, false}) {
        // One start time serves all boards, so a later board's figure includes the time spent
        // setting those before it.
        const auto t0 = Clock::now();
        for (auto &board : boards) {
            board.set_input(INPUT, on);
        }
        std::vector<double> ms;
        for (int n = 0; n < benches; ++n) {
            const auto at =
                subscriber.wait("tovrik/" + bench_name(n) + "/input/" + std::to_string(INPUT) +
                                    "/state " + (on ? "ON" : "OFF"),
                                t0);
            if (at) {
                ms.push_back(std::chrono::duration<double, std::milli>(*at - t0).count());
            }
        }
        print_row(on ? "input on every board at once" : "input off again on every board", ms);
        std::this_thread::sleep_for(300ms);
    }
    // One change at a time, at a random moment of the daemon's sampling.
    std::vector<double> one;
    for (int round = 0; round < 2; ++round) {
        const bool on = round == 0;
        for (int n = 0; n < benches; ++n) {
            // Spreads the change over one whole sampling period: 0 to 4000 microseconds at 4 ms.
            // The added 1 includes the upper end and keeps the divisor above zero when sample_ms
            // is 0.
            std::this_thread::sleep_for(
                std::chrono::microseconds(random() % (sample_ms * 1000 + 1)));
            const auto t0 = Clock::now();
            boards[static_cast<std::size_t>(n)].set_input(INPUT, on);
            const auto at =
                subscriber.wait("tovrik/" + bench_name(n) + "/input/" + std::to_string(INPUT) +
                                    "/state " + (on ? "ON" : "OFF"),
                                t0);
            if (at) {
                one.push_back(std::chrono::duration<double, std::milli>(*at - t0).count());
            }
        }
    }
    print_row("input on one board at a time", one);
    // A relay command on every bench at once: no sampling on its way.
    const auto t0 = Clock::now();
    // All commands go out before any answer is awaited, so these figures include queueing behind
    // the other benches' messages.
    for (int n = 0; n < benches; ++n) {
        subscriber.publish("tovrik/" + bench_name(n) + "/relay/0/set", "ON");
    }
    std::vector<double> command;
    for (int n = 0; n < benches; ++n) {
        if (const auto at = subscriber.wait("tovrik/" + bench_name(n) + "/relay/0/state ON", t0)) {
            command.push_back(std::chrono::duration<double, std::milli>(*at - t0).count());
        }
    }
    print_row("relay/0/set on every bench at once -> its state", command);
    // Past the bounded rate (one message per topic every 100 ms) of the last.
    std::this_thread::sleep_for(200ms);
    std::vector<double> single;
    for (int n = 0; n < benches; ++n) {
        // A fresh start time for each command, and the next waits for this answer or its timeout,
        // so commands do not queue behind each other as in the burst above.
        const auto t1 = Clock::now();
        subscriber.publish("tovrik/" + bench_name(n) + "/relay/0/set", "OFF");
        if (const auto at = subscriber.wait("tovrik/" + bench_name(n) + "/relay/0/state OFF", t1)) {
            single.push_back(std::chrono::duration<double, std::milli>(*at - t1).count());
        }
    }
    print_row("relay/0/set on one bench at a time -> its state", single);

    return 0;
}
