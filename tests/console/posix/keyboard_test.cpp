// The keyboard over a pipe and a pseudo-terminal: reads, the Esc wait, the
// end of the input and a hang-up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "posix/keyboard.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Each test gets a new pipe: the keyboard reads ends[0] and the test plays the typist on ends[1].
// Closing the writer is how a test ends the input.
class KeyboardOverPipe : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe(ends), 0);
        keyboard_open(&keyboard, ends[0], false);
    }
    void TearDown() override
    {
        ::close(ends[0]);
        // close_writer leaves -1 here, so a test that ended its input does not get the same number
        // closed a second time.
        if (ends[1] >= 0) {
            ::close(ends[1]);
        }
    }
    void send(const std::string &bytes)
    {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_writer()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
    // Every code the key test offers now, taken one per test as the loop does.
    std::vector<int> take_waiting()
    {
        std::vector<int> codes;
        // Stops at the first answer that is not a key. An extended key comes as two codes, 0 and
        // then its scan code, and each one is announced by a test of its own.
        while (keyboard_test(&keyboard) == KeyEvent::key) {
            codes.push_back(keyboard_take(&keyboard));
        }
        return codes;
    }

    int ends[2]{-1, -1};
    Keyboard keyboard{};
};

TEST_F(KeyboardOverPipe, KeysAreTheBytesInOrderAndNoneAfterTheEnd)
{
    send("S12\r");
    send("\x1b[6~q");
    close_writer();
    EXPECT_EQ(take_waiting(), std::vector<int>({'S', '1', '2', 13, 0, 81, 'q'}));
    // On a pipe the end of the input is no hang-up: the answer stays "none" however often it is
    // asked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::none);
    }
    EXPECT_EQ(keyboard_wait(&keyboard), KeyEvent::none); // returns: no key can come
}

TEST_F(KeyboardOverPipe, EscAtTheEndOfTheInputComesWithoutWaiting)
{
    send("S\x1b");
    close_writer();
    // After the end no byte can follow the Esc, so it is delivered at once. take_waiting gives up
    // at the first "none", so a keyboard that still sat out the wait would return only 'S' here.
    EXPECT_EQ(take_waiting(), std::vector<int>({'S', 27}));
}

TEST_F(KeyboardOverPipe, NothingWaitingOnAnEmptyOpenInput)
{
    EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::none);
}

TEST_F(KeyboardOverPipe, SequenceSplitAcrossReadsIsOneKey)
{
    send("\x1b");
    // The Esc has been read but is held, since it may begin a sequence. The next bytes must follow
    // within ESCAPE_WAIT_MS, or the Esc would be delivered alone.
    EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::none);
    send("[");
    EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::none);
    send("3~");
    EXPECT_EQ(take_waiting(), std::vector<int>({0, 83}));
}

TEST_F(KeyboardOverPipe, LoneEscComesAfterTheWaitForAFollowingByte)
{
    send("\x1b");
    // Taken before the first key test, which is the first to read the Esc, so a wait counted from
    // that read cannot measure short here.
    Clock::time_point sent = Clock::now();
    // Five seconds only bound the loop, so a keyboard that never delivers the Esc fails the test
    // and does not hang it.
    Clock::time_point deadline = sent + std::chrono::seconds(5);
    KeyEvent event = KeyEvent::none;
    while ((event = keyboard_test(&keyboard)) == KeyEvent::none && Clock::now() < deadline) {
    }
    ASSERT_EQ(event, KeyEvent::key);
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(ESCAPE_WAIT_MS));
    EXPECT_EQ(keyboard_take(&keyboard), 27);
}

TEST_F(KeyboardOverPipe, KeyReadWaitsOutALoneEscAndThenTheNextKey)
{
    send("\x1b");
    ASSERT_EQ(keyboard_wait(&keyboard), KeyEvent::key);
    EXPECT_EQ(keyboard_take(&keyboard), 27);
    // Sent only after the Esc was taken; a 7 already in the pipe would have ended the Esc wait
    // early.
    send("7");
    ASSERT_EQ(keyboard_wait(&keyboard), KeyEvent::key);
    EXPECT_EQ(keyboard_take(&keyboard), '7');
}

// A terminal whose other side goes away: the keyboard says so at once and
// never reports an empty read as "no key yet".
TEST(KeyboardOnTerminal, HangUpIsReportedAndStays)
{
    // O_NOCTTY keeps this from becoming the test's controlling terminal, so closing the master
    // below sends the test itself no SIGHUP.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // In line mode the terminal would hold back the "x" until a line end; raw mode passes it on by
    // itself.
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);

    Keyboard keyboard{};
    keyboard_open(&keyboard, slave, true);
    ASSERT_EQ(::write(master, "x", 1), 1);
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    KeyEvent event = KeyEvent::none;
    while ((event = keyboard_test(&keyboard)) == KeyEvent::none && Clock::now() < deadline) {
    }
    ASSERT_EQ(event, KeyEvent::key);
    EXPECT_EQ(keyboard_take(&keyboard), 'x');

    ::close(master);
    // The hang-up is asked for twice and then waited for, because it must last: a later test may
    // not fall back to "none", and the wait must return and not block.
    EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::hang_up);
    EXPECT_EQ(keyboard_test(&keyboard), KeyEvent::hang_up);
    EXPECT_EQ(keyboard_wait(&keyboard), KeyEvent::hang_up);
    ::close(slave);
}

} // namespace
