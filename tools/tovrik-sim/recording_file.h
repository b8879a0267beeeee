// A recording file read as a stream of samples, one line at a time, so that
// a recording of any length is never held whole.  Each sample comes with its
// place in the file (line number and byte offset), so that a reader can go
// back to it and a message can name the line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/recording/reader.h"
#include "tools/common/recording/time.h"

namespace tovrik_sim
{

using recording::parse_recording_time;
using recording::parse_sample;
using recording::RECORDING_CHANNELS;
using recording::recording_format;
using recording::RecordingFormat;
using recording::Sample;
using tools_common::Parsed;

struct RowPlace {
    std::uint64_t line = 0;   // 1 is the header
    std::uint64_t offset = 0; // byte offset of the line's first byte
};

enum class SourceNext { sample, end, bad };

// Where the samples of a recording come from, for the checking pass and the
// player; tests give samples of their own.
class SampleSource
{
  public:
    virtual ~SampleSource() = default;
    // The next sample and its place; `bad` with a one-line `error` that names
    // the line ("line N: ...") when a line is not a sample.
    virtual SourceNext next(Sample &sample, RowPlace &place, std::string &error) = 0;
    // Reads on from the sample at `place` (one that next() gave earlier).
    virtual bool seek(const RowPlace &place) = 0;
};

class RecordingFile final : public SampleSource
{
  public:
    // Lines longer than this are no recording's (a row is about 200 bytes).
    static constexpr std::size_t MAX_LINE = 64 * 1024;

    RecordingFile() = default;
    ~RecordingFile() override;
    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;

    // Opens the file and reads its header.  Returns empty, or one line that
    // names the file and says what is wrong: it cannot be read, it is not a
    // regular file (it is read twice), it is empty or not a recording.
    std::string open(const std::string &path);
    RecordingFormat format() const { return format_; }

    // Messages from next() start "line N: " (the caller names the file).
    SourceNext next(Sample &sample, RowPlace &place, std::string &error) override;
    bool seek(const RowPlace &place) override;

  private:
    enum class Line { read, end, too_long, failed };
    Line read_line();

    std::FILE *file_ = nullptr;
    RecordingFormat format_ = RecordingFormat::csv;
    std::string line_;
    std::uint64_t line_number_ = 0;
    std::uint64_t offset_ = 0; // of the next line
};

} // namespace tovrik_sim
