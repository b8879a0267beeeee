// Where a run's text goes, and how a failure to write it is told: every
// message is one line on stderr after the program's name, and output that
// cannot be written (a full disk, a closed pipe) ends the run with status 1
// rather than passing for success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform_info.h"
#include "tools/common/report.h"
#include "tovrik_io.h"

namespace tovrik_io
{

// The program's name as invoked (tovrik-io, tovrik-io-sim), and
// "<program>: <message>" on stderr.
using tools_common::program_name;
using tools_common::report;

// A text stream of the run: standard output, or a file it creates.  Every
// write is checked and the first failure reported once: on standard output
// as every tool of ours reports it (os/output_check.h), for a file naming it.
class TextOut
{
  public:
    TextOut(); // standard output
    ~TextOut();
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;

    // What a file that already holds something is for.
    enum class Existing {
        refuse,    // a non-empty file is refused: a recording is never lost
        append,    // written after what it holds
        overwrite, // emptied first
    };

    // A file as the output, in two steps, so that a run checks its output
    // before it touches the board.  reserve_file opens `path` without
    // emptying it (creating it when missing): EXIT_OK; EXIT_BAD_INPUT when
    // it is one of `board_files` (the same file, by device and inode), or
    // holds something and `existing` is refuse, and is left as it was;
    // EXIT_FAILED when it cannot be opened.  Each refusal is reported.
    // Then either start_file takes it as the output (emptied for overwrite,
    // written at its end for append), or abandon_file (also the
    // destructor) closes it and removes it again when reserve_file created
    // it.
    int reserve_file(const std::string &path, const std::vector<BoardFile> &board_files,
                     Existing existing);
    bool start_file();
    void abandon_file();
    // The bytes the reserved file held (0 when created or emptied).
    std::uint64_t held_bytes() const { return held_bytes_; }
    // The bytes written to the output so far, every one of them whole.
    std::uint64_t written_bytes() const { return written_; }

    // Writes the text and hands it on (a pipe's reader sees each whole
    // line at once); false once any write has failed.  A file is written
    // at its end whatever else moved it (O_APPEND), and first looked at:
    // one cut short, grown by another writer, replaced or removed under the
    // run gets nothing more, and the run fails saying so.
    bool write(std::string_view text);
    // Flushes and, for a file, closes it; false when anything was lost,
    // after reporting it.
    bool finish();

  private:
    std::string changed_under() const;

    std::FILE *file_;
    int reserved_fd_ = -1;
    bool reserved_new_ = false;
    Existing existing_ = Existing::overwrite;
    std::uint64_t held_bytes_ = 0;
    bool regular_ = false;
    dev_t device_ = 0; // the file's, to notice another file taking its name
    ino_t inode_ = 0;
    std::uint64_t written_ = 0;
    std::string reserved_path_;
    bool own_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::string changed_; // how the file changed under the run, when it did
    std::string name_ = "standard output";
};

// Writes `text` to standard output: EXIT_OK, or EXIT_FAILED after reporting;
// EXIT_FAILED without writing when the board was lost during the run.
int print(std::string_view text);

} // namespace tovrik_io
