// The output buffer in both of its modes, over a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console/posix/write_recorder.h"
#include "posix/output_buffer.h"

namespace
{

// The buffer under test writes into a pipe while the recorder notes the size of each write. Tests
// compare both: writes_to tells how the output was cut up, arrived tells which bytes came through.
class OutputBufferTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Without O_NONBLOCK, arrived() would block once the pipe is empty, as the write end is
        // still open. The same thread writes and reads, so the pipe is also enlarged to hold a
        // test's output until it is read.
        ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
        ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        start_recording();
    }
    void TearDown() override
    {
        write_all_use(nullptr);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    // Everything written into the pipe so far.
    std::string arrived()
    {
        // Reading drains the pipe, so a second call returns only what was written since the first.
        std::string bytes;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(ends[0], chunk, sizeof chunk)) > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    void put_text(const std::string &text) { output_put_text(&buffer, text.data(), text.size()); }

    int ends[2]{-1, -1};
    // Each test calls output_init first; its last argument selects the mode, false for one write
    // per pass and true for 512-byte blocks.
    OutputBuffer buffer{};
};

TEST_F(OutputBufferTest, TextModeSendsEachLineFeedAsCarriageReturnLineFeed)
{
    output_init(&buffer, ends[1], false);
    // Only the line feeds gain a carriage return; the lone \r after "Ch" goes out as it is.
    put_text("\x1b[2J\x1b[HTovrik\n\nCh\r  \n");
    output_put(&buffer, "\n1", 2); // bytes put as they are are not translated
    output_end_pass(&buffer);
    EXPECT_EQ(arrived(), "\x1b[2J\x1b[HTovrik\r\n\r\nCh\r  \r\n\n1");
}

TEST_F(OutputBufferTest, PerPassModeWritesOncePerPassAndOnlyAtItsEnd)
{
    output_init(&buffer, ends[1], false);
    std::string pass;
    // Each line is 32 + 1 + 2 = 35 bytes, 490 in all, put by 476 separate calls that mix both ways
    // of putting. They must still leave as a single write, in order.
    for (int line = 0; line < 14; ++line) {
        for (int i = 0; i < 32; ++i) {
            put_text("1");
        }
        output_put(&buffer, "0", 1);
        put_text("\n");
        pass += std::string(32, '1') + "0\r\n";
    }
    EXPECT_TRUE(writes_to(ends[1]).empty());
    output_end_pass(&buffer);
    EXPECT_EQ(writes_to(ends[1]), std::vector<std::size_t>({pass.size()}));
    EXPECT_EQ(arrived(), pass);

    output_end_pass(&buffer); // nothing pending: no write at all
    EXPECT_EQ(writes_to(ends[1]).size(), 1u);
}

TEST_F(OutputBufferTest, PerPassModeWritesEarlyOnlyWhenThePassOverflowsTheBuffer)
{
    output_init(&buffer, ends[1], false);
    // There is no line feed in the text, so its length does not change on the way out: one full
    // buffer is written early and the other 100 bytes wait for the end of the pass.
    std::string big(OUTPUT_PASS_CAPACITY + 100, 'x');
    put_text(big);
    output_end_pass(&buffer);
    EXPECT_EQ(writes_to(ends[1]), std::vector<std::size_t>({OUTPUT_PASS_CAPACITY, 100}));
    EXPECT_EQ(arrived(), big);
}

TEST_F(OutputBufferTest, BlockModeWritesFullBlocksAndTheRestOnlyAtTheEnd)
{
    output_init(&buffer, ends[1], true);
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "Ch  Counts  Volts\n"; // 18 characters, 19 on the way out
    }
    // 40 lines of 19 bytes make 760. The first block holds 26 whole lines (494 bytes), 17
    // characters of the next and its \r, so the cut falls inside a line end.
    put_text(text);
    output_end_pass(&buffer); // passes end, blocks stay until full
    output_end_pass(&buffer);
    EXPECT_EQ(writes_to(ends[1]), std::vector<std::size_t>({512}));
    std::string first = arrived();
    EXPECT_EQ(first.size(), 512u);

    output_flush(&buffer);
    EXPECT_EQ(writes_to(ends[1]), std::vector<std::size_t>({512, 40 * 19 - 512}));
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        expected += "Ch  Counts  Volts\r\n";
    }
    // The first block has already been drained from the pipe, so it is joined to what the flush
    // sent.
    EXPECT_EQ(first + arrived(), expected);
}

TEST_F(OutputBufferTest, BlockBoundaryMayFallInsideALineEnd)
{
    output_init(&buffer, ends[1], true);
    // The 511 characters and the \r fill the block; the \n and the b stay behind until the flush.
    put_text(std::string(511, 'a') + "\nb");
    EXPECT_EQ(writes_to(ends[1]), std::vector<std::size_t>({512}));
    output_flush(&buffer);
    EXPECT_EQ(arrived(), std::string(511, 'a') + "\r\nb");
}

// Short texts, as the console puts them, go straight into the buffer; near a
// block's end they must still fill it exactly and split a line end the same
// way as one long text does.
TEST_F(OutputBufferTest, ShortTextsNearABlockEndGoOutAsOneLongTextWould)
{
    // From 505 there are 7 bytes left in the block, and at 512 the first text fills it alone. Even
    // the shortest pieces add 8 bytes in four puts, so every combination reaches the boundary.
    for (std::size_t start = 505; start <= 512; ++start) {
        for (const std::string piece : {"\n", "7\n", "\n\n", "ab", "\nCh  "}) {
            std::string text(start, 'a');
            for (int i = 0; i < 4; ++i) {
                text += piece;
            }
            // The reference run: the whole text in one put. Its sizes and bytes are saved, and the
            // pipe emptied, before the run in pieces.
            output_init(&buffer, ends[1], true);
            put_text(text);
            output_flush(&buffer);
            const std::vector<std::size_t> whole_writes = writes_to(ends[1]);
            const std::string whole = arrived();
            // The list of writes starts afresh, or the second run's sizes would be added to those
            // of the first.
            start_recording();

            output_init(&buffer, ends[1], true);
            put_text(std::string(start, 'a'));
            for (int i = 0; i < 4; ++i) {
                put_text(piece);
            }
            output_flush(&buffer);
            EXPECT_EQ(writes_to(ends[1]), whole_writes) << start << " '" << piece << "'";
            EXPECT_EQ(arrived(), whole) << start << " '" << piece << "'";
            start_recording();
        }
    }
}

TEST_F(OutputBufferTest, DeadDescriptorDropsOutputWithoutSpinning)
{
    ::close(ends[0]);
    // With the only reader closed, a write fails with EPIPE. ends[0] gets a new descriptor so that
    // TearDown has one of its own to close, and SIGPIPE is ignored because it would otherwise end
    // the test program.
    ends[0] = ::open("/dev/null", O_RDONLY);
    ::signal(SIGPIPE, SIG_IGN);
    output_init(&buffer, ends[1], false);
    put_text("lost\n");
    output_end_pass(&buffer); // EPIPE: dropped, and the buffer is free again
    EXPECT_EQ(buffer.used, 0u);
    // One attempt was recorded: the failed write was not tried again.
    EXPECT_EQ(writes_to(ends[1]).size(), 1u);
}

} // namespace
