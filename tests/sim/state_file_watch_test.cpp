// A state file cut short, removed or replaced under the program that maps it.
#include "sim/state_file_watch.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace
{

class StateFileWatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char message[STATE_FILE_MESSAGE_SIZE] = "";
        ASSERT_EQ(state_file_open(path.c_str(), true, &file, message, sizeof message), 0)
            << message;
        state_file_watch_faults(&file);
    }
    void TearDown() override { state_file_close(&file); }

    std::string checked()
    {
        char message[STATE_FILE_MESSAGE_SIZE] = "";
        const int result = state_file_check(&file, path.c_str(), message, sizeof message);
        EXPECT_EQ(result == 0, message[0] == '\0') << message;
        return message;
    }

    test_support::TempDir dir;
    std::string path = dir.file();
    StateFile file = STATE_FILE_CLOSED;
};

TEST_F(StateFileWatch, AWholeFileStillAtItsPathIsFine)
{
    EXPECT_EQ(checked(), "");
    EXPECT_EQ(checked(), "") << "and again";
}

TEST_F(StateFileWatch, AFileCutShortReadsZerosInsteadOfEndingTheProgram)
{
    for (const off_t size : {off_t{4096}, off_t{0}}) {
        SCOPED_TRACE(size);
        state_file_close(&file);
        ::unlink(path.c_str());
        SetUp();
        file.state->inputs = 0x5A5A;
        file.state->relay_trace[SIM_RELAY_TRACE_SLOTS - 1].number = 7;
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        // Past the new end: the access goes on, on zeros.
        EXPECT_EQ(file.state->relay_trace[SIM_RELAY_TRACE_SLOTS - 1].number, 0u);
        file.state->trace_count = 3; // writes go nowhere, and do not fault
        EXPECT_EQ(file.state->inputs, 0u) << "the whole mapping reads zeros, not half of it";
        const std::string said = checked();
        EXPECT_NE(said.find(path + ": cut short while in use"), std::string::npos) << said;
    }
}

TEST_F(StateFileWatch, ACutNoAccessHasReachedYetIsToldByTheSize)
{
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    EXPECT_NE(checked().find("cut short while in use"), std::string::npos);
}

// Written over in place, same file and size: any field of the header that
// is no longer the board's tells it.
TEST_F(StateFileWatch, AHeaderWrittenOverIsTold)
{
    struct Case {
        const char *what;
        std::size_t offset; // of the 32-bit field written over
    } const cases[] = {
        {"magic", offsetof(SimState, magic)},
        {"version", offsetof(SimState, version)},
        {"size", offsetof(SimState, size)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state_file_close(&file);
        ::unlink(path.c_str());
        SetUp();
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::uint32_t garbage = 0x5A5A5A5A;
        ASSERT_EQ(::pwrite(fd, &garbage, sizeof garbage, static_cast<off_t>(c.offset)),
                  static_cast<ssize_t>(sizeof garbage));
        ::close(fd);
        EXPECT_EQ(checked(), "simulated board state file " + path +
                                 ": written over while in use (it no longer holds a board of "
                                 "this version); the board it held is lost: remove the file and "
                                 "start again (tovrik-sim reset, or the console, makes a fresh "
                                 "board)");
    }
}

TEST_F(StateFileWatch, AFileRemovedOrReplacedIsTold)
{
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_NE(checked().find(path + ": removed while in use"), std::string::npos);

    // Moved away, with a new board made at the path: another file.
    state_file_close(&file);
    SetUp();
    ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0);
    EXPECT_NE(checked().find(path + ": removed while in use"), std::string::npos);
    StateFile other = STATE_FILE_CLOSED;
    char message[STATE_FILE_MESSAGE_SIZE] = "";
    ASSERT_EQ(state_file_open(path.c_str(), true, &other, message, sizeof message), 0) << message;
    EXPECT_NE(checked().find(path + ": replaced by another file while in use"), std::string::npos);
    state_file_close(&other);

    // A new board renamed over it (how files are usually replaced): this one
    // is unlinked too, but the path names another board, not none.
    state_file_close(&file);
    ::unlink(path.c_str());
    SetUp();
    const std::string fresh = dir.file("fresh");
    ASSERT_EQ(state_file_open(fresh.c_str(), true, &other, message, sizeof message), 0) << message;
    state_file_close(&other);
    ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
    EXPECT_NE(checked().find(path + ": replaced by another file while in use"), std::string::npos);
}

// Only the faults of a watched board are taken: any other SIGBUS still ends
// the process (by the signal, or by the sanitizer's report under it).
TEST_F(StateFileWatch, OtherBusErrorsStillEndTheProcess)
{
    const std::string other_path = dir.file("other");
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent with kill" : "a fault in another mapping");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (sent) {
                ::raise(SIGBUS);
                ::_exit(0);
            }
            const int fd = ::open(other_path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::ftruncate(fd, 8192) != 0) {
                ::_exit(3);
            }
            auto *bytes = static_cast<volatile char *>(
                ::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            if (::ftruncate(fd, 0) != 0) {
                ::_exit(3);
            }
            bytes[4096] = 1;
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
            << "survived";
    }
}

} // namespace
