// The tracer with the recording fake as its board: a program's own in and
// out instructions become the platform accesses, byte by byte, in order.
#include "trap/port_trap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/platform/fake/recording_fake.h"

namespace
{

// What one traced run leaves behind: the tracer's outcome, the lines it reported, and the
// program's own output.
struct Traced {
    TrapOutcome outcome;
    std::vector<std::string> reports;
    std::string out; // the program's stdout
};

// Runs `program` under the tracer within this process, so its accesses land in the fake board the
// tests inspect. The program inherits this process's stdout, which is therefore pointed at a
// temporary file for the length of the run and put back afterwards.
Traced run_raw(const std::vector<std::string> &args, const char *program = RAW_PORTS)
{
    Traced run;
    TrapRequest request;
    request.path = program;
    request.argv = {program};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    // Both ends belong to the range: the eight ports that raw_ports.c asks for with ioperm(0x600,
    // 8, 1).
    request.first_port = 0x600;
    request.last_port = 0x607;
    request.report = [&run](const std::string &line) { run.reports.push_back(line); };

    // The program's stdout into a file of its own, read back afterwards.
    char path[] = "/tmp/trap-out-XXXXXX";
    // A file needs no reader while the program runs; nothing here reads until run_trapped has
    // returned.
    const int file = ::mkstemp(path);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    run.outcome = run_trapped(request);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    char buf[4096];
    // Reads from offset 0 explicitly: the duplicated descriptor shares its position with this one,
    // so a plain read would start where the program stopped writing. A failed read gives an empty
    // text.
    const ssize_t n = ::pread(file, buf, sizeof buf, 0);
    run.out.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(file);
    ::unlink(path);
    return run;
}

// The fake board is state shared by the whole process, so each test starts from a reset; tests
// that compare several runs reset it between them as well.
class PortTrap : public testing::Test
{
  protected:
    void SetUp() override { fake::reset(); }
};

// The 43 writes that switch `relay` on alone, as raw_ports.c makes them.
std::vector<fake::Access> relay_writes(unsigned relay)
{
    std::vector<fake::Access> writes = {fake::out8(0x604, 0x0C)};
    // Relay 19 goes first and relay 0 last, two writes each with the relay's state in the lowest
    // bit. For relay 12, n = 12 gives 0x0F and 0x0D, and the others give 0x0E and 0x0C. With one
    // write before and two after, that makes 1 + 40 + 2 = 43.
    for (int n = 19; n >= 0; --n) {
        const std::uint16_t bit = static_cast<unsigned>(n) == relay ? 1 : 0;
        writes.push_back(fake::out8(0x604, 0x0E | bit));
        writes.push_back(fake::out8(0x604, 0x0C | bit));
    }
    writes.push_back(fake::out8(0x604, 0x08));
    writes.push_back(fake::out8(0x604, 0x0C));
    return writes;
}

TEST_F(PortTrap, ByteWritesReachTheBoardInOrder)
{
    for (const char *program : {RAW_PORTS, RAW_PORTS_STATIC}) {
        SCOPED_TRACE(program);
        fake::reset();
        const Traced run = run_raw({"relay", "12"}, program);
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_EQ(run.out, "relay 12 on\n");
        EXPECT_EQ(run.outcome.grants, 1u); // its ioperm
        EXPECT_EQ(run.outcome.accesses, 43u);
        EXPECT_EQ(fake::accesses(), relay_writes(12)) << fake::describe(fake::accesses());
        EXPECT_TRUE(run.reports.empty());
    }
}

TEST_F(PortTrap, ByteReadsAnswerTheProgramInAl)
{
    // The reads take these values in turn and the program puts group 0 in the lowest four bits, so
    // 1 to 8 print as 0x87654321.
    fake::script(0x601, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8});
    const Traced run = run_raw({"inputs"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "inputs 0x87654321\n");
    std::vector<fake::Access> expected;
    for (std::uint16_t group = 0; group < 8; ++group) {
        expected.push_back(fake::out8(0x600, group));
        expected.push_back(fake::in8(0x601, group + 1));
    }
    EXPECT_EQ(fake::accesses(), expected) << fake::describe(fake::accesses());
}

TEST_F(PortTrap, WordReadsAreOneAccessAndAWordWriteTwoBytes)
{
    // Busy twice, then the result: the program's loop ends on the third
    // read only if AX carried each word.
    fake::script(0x602, {0x8000, 0x8000, 0x0123});
    Traced run = run_raw({"count", "4"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "count 0x0123\n");
    EXPECT_EQ(fake::accesses(),
              (std::vector<fake::Access>{fake::out8(0x602, 4), fake::in16(0x602, 0x8000),
                                         fake::in16(0x602, 0x8000), fake::in16(0x602, 0x0123)}))
        << fake::describe(fake::accesses());

    fake::reset();
    run = run_raw({"word-out"});
    EXPECT_EQ(run.outcome.status, 0);
    // The low byte goes to the port named and the high byte to the next one, as two byte writes.
    EXPECT_EQ(fake::accesses(),
              (std::vector<fake::Access>{fake::out8(0x602, 0x0E), fake::out8(0x603, 0x0E)}));
}

TEST_F(PortTrap, AccessesItDoesNotCarryOutEndTheProgramWithOneLine)
{
    struct Case {
        const char *what;
        std::vector<const char *> words; // in the report
    };
    // Each case breaks one rule: a port outside the range, a width of 32 bits, a string
    // instruction. The words cover the instruction, the direction and port, and the reason.
    const Case cases[] = {
        {"port80", {"out 0x80, al at 0x", "writes port 0x0080", "outside the board's ports"}},
        {"in32", {"in eax, dx at 0x", "reads port 0x0600", "32 bits wide"}},
        {"outs", {"outsb at 0x", "writes port 0x0604", "string instruction"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        const Traced run = run_raw({c.what});
        EXPECT_EQ(run.outcome.status, 1);
        EXPECT_EQ(run.out, ""); // it never went past the access
        EXPECT_TRUE(fake::accesses().empty()) << fake::describe(fake::accesses());
        ASSERT_EQ(run.reports.size(), 1u);
        EXPECT_EQ(run.reports[0].find('\n'), std::string::npos);
        for (const char *word : c.words) {
            EXPECT_NE(run.reports[0].find(word), std::string::npos) << run.reports[0];
        }
        EXPECT_NE(run.reports[0].find("the program was ended"), std::string::npos);
    }
}

TEST_F(PortTrap, ABoardLostUnderTheProgramEndsItAfterThatAccess)
{
    fake::lose_from(3);
    const Traced run = run_raw({"relay", "12"});
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.out, "");
    // The program is ended after three of its 43 writes, before it can print that the relay is on.
    EXPECT_EQ(fake::accesses().size(), 3u) << fake::describe(fake::accesses());
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0], "the fake board was lost; the program was ended");
}

TEST_F(PortTrap, ItsOwnFaultsReachTheProgramAsUsual)
{
    Traced run = run_raw({"crash"});
    // A death by signal is given as 128 plus the signal, as shells do. A refused port instruction
    // also arrives as SIGSEGV, so the tracer has to tell the two apart.
    EXPECT_EQ(run.outcome.status, 128 + SIGSEGV);
    EXPECT_TRUE(run.reports.empty());
    run = run_raw({"crash-caught"});
    EXPECT_EQ(run.outcome.status, 42); // its own handler ran
    EXPECT_TRUE(run.reports.empty());
}

TEST_F(PortTrap, ChildrenAndThreadsAreFollowed)
{
    // One scripted value answers every read of the port, so all eight groups read 5.
    fake::script(0x601, {0x5});
    Traced run = run_raw({"fork"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "child inputs 0x55555555\nparent inputs 0x55555555\n");
    // Each reading of the inputs is 8 writes and 8 reads, and parent and child both do one: 2 * 16
    // = 32. The parent waits for the child first, which fixes the order of the printed lines.
    EXPECT_EQ(fake::accesses().size(), 32u);

    fake::reset();
    fake::script(0x601, {0x5});
    run = run_raw({"thread"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "thread inputs 0x55555555\nmain inputs 0x55555555\n");
    EXPECT_EQ(fake::accesses().size(), 32u);
}

TEST_F(PortTrap, GrantsAreAnsweredWithoutTheKernel)
{
    // The kernel here answers ENOSYS (or EPERM without the capability):
    // 0 can only come from the tracer.
    const Traced run = run_raw({"grant"});
    EXPECT_EQ(run.out, "ioperm 0 iopl 0\n");
    // ioperm and iopl count as one grant each.
    EXPECT_EQ(run.outcome.grants, 2u);
}

TEST_F(PortTrap, InACodeSegmentOfItsOwnNothingIsMisreadTheProgramEnds)
{
    // The 32-bit segment's offset names, read flat, an out dx, al: carried
    // out, it would write 0x5A to the relay port.  The 16-bit one would
    // size its in eax, dx as a word.
    for (const char *what : {"ldt32", "ldt16"}) {
        SCOPED_TRACE(what);
        fake::reset();
        const Traced run = run_raw({what});
        EXPECT_EQ(run.outcome.status, 1);
        EXPECT_TRUE(fake::accesses().empty()) << fake::describe(fake::accesses());
        ASSERT_EQ(run.reports.size(), 1u);
        EXPECT_NE(run.reports[0].find("at 0x0007:0x"), std::string::npos) << run.reports[0];
        EXPECT_NE(run.reports[0].find("code segment of its own (selector 0x0007"),
                  std::string::npos)
            << run.reports[0];
        EXPECT_NE(run.reports[0].find("the program was ended"), std::string::npos);
    }
}

TEST_F(PortTrap, AFilterOfTheProgramsOwnIsNotTakenForTheTraps)
{
    // Its getppid stopped with the trap's own data value is made as usual;
    // its ioperm, stopped by its own filter, is still answered here.
    const Traced run = run_raw({"own-trace"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "getppid made ioperm 0\n");
    EXPECT_EQ(run.outcome.grants, 1u);
}

// A root process outside the trap, paused until killed: with every
// capability but CAP_SYS_RAWIO (a service's), or with none.
pid_t root_process(bool keep_others)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        cap_t caps = keep_others ? cap_get_proc() : cap_init();
        const cap_value_t raw_io[] = {CAP_SYS_RAWIO};
        for (cap_flag_t set : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
            cap_set_flag(caps, set, 1, raw_io, CAP_CLEAR);
        }
        ::prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
        cap_set_proc(caps);
        for (;;) {
            ::pause();
        }
    }
    return pid;
}

TEST_F(PortTrap, StartedAsRootTheProgramHoldsNoCapabilityAndAttachesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const Traced privileges = run_raw({"privileges"});
    for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
        EXPECT_NE(privileges.out.find(std::string(set) + ":\t0000000000000000\n"),
                  std::string::npos)
            << privileges.out;
    }
    for (bool keep_others : {true, false}) {
        SCOPED_TRACE(keep_others ? "all but CAP_SYS_RAWIO" : "no capability");
        const pid_t target = root_process(keep_others);
        const Traced run = run_raw({"attach", std::to_string(target)});
        ::kill(target, SIGKILL);
        ::waitpid(target, nullptr, 0);
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_EQ(run.out, "attach: Operation not permitted\n");
    }
}

TEST_F(PortTrap, StoppedAndContinuedByItsPidTheProgramGoesOn)
{
    fake::script(0x601, {0x5});
    const Traced run = run_raw({"stop-cont"});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(run.out, "went on, inputs 0x55555555\n");
}

TEST_F(PortTrap, AProgramThatCannotStartEndsWith127)
{
    const Traced run = run_raw({}, "/nonexistent/program");
    // 127 is what shells give for a command they cannot find.
    EXPECT_EQ(run.outcome.status, 127);
}

} // namespace
