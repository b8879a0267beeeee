#include "recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/recording/csv.h"

namespace tovrik_sim
{

RecordingFile::~RecordingFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string RecordingFile::open(const std::string &path)
{
    // Without blocking and without taking a terminal: a path naming a FIFO
    // or a device is refused below, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return path + ": cannot be read (" + std::strerror(errno) + ")";
    }
    struct stat info {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return path + ": not a regular file (a recording is read twice: checked, then played)";
    }
    const int flags = fcntl(fd, F_GETFL);
    // O_NONBLOCK was there only to keep the open from waiting. Once fdopen succeeds the stream
    // owns the descriptor, and the destructor's fclose closes both.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file_ = fdopen(fd, "r");
    if (file_ == nullptr) {
        ::close(fd);
        return path + ": cannot be read (" + std::strerror(errno) + ")";
    }
    switch (read_line()) {
    case Line::read:
        break;
    case Line::end:
        return path + ": line 1: the file is empty, not a recording";
    case Line::too_long:
        return path + ": line 1: not a recording (no line end in its first 64 KiB)";
    case Line::failed:
        return path + ": cannot be read (" + std::strerror(errno) + ")";
    }
    const Parsed<RecordingFormat> format = recording_format(line_);
    if (!format) {
        return path + ": line 1: " + format.error;
    }
    format_ = *format;
    return {};
}

RecordingFile::Line RecordingFile::read_line()
{
    line_.clear();
    while (true) {
        const int c = getc_unlocked(file_);
        if (c == EOF) {
            if (std::ferror(file_)) {
                return Line::failed;
            }
            if (line_.empty()) {
                return Line::end;
            }
            break; // a last line without its line end
        }
        line_ += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
        // Checked after the line end, so 65536 bytes plus a line end still pass, while a 65537th
        // byte that is no line end is refused.
        if (line_.size() > MAX_LINE) {
            return Line::too_long;
        }
    }
    ++line_number_;
    offset_ += line_.size();
    return Line::read;
}

SourceNext RecordingFile::next(Sample &sample, RowPlace &place, std::string &error)
{
    place = {line_number_ + 1, offset_};
    const auto where = [&] { return "line " + std::to_string(place.line) + ": "; };
    switch (read_line()) {
    case Line::read:
        break;
    case Line::end:
        return SourceNext::end;
    case Line::too_long:
        error = where() + "longer than any sample's line (no line end in 64 KiB)";
        return SourceNext::bad;
    case Line::failed:
        error = where() + "cannot be read (" + std::strerror(errno) + ")";
        return SourceNext::bad;
    }
    // The names line after a CSV header names lines; no sample of its own.
    if (format_ == RecordingFormat::csv && place.line == 2 && recording::is_csv_names_line(line_)) {
        return next(sample, place, error);
    }
    const Parsed<Sample> parsed = parse_sample(format_, line_);
    if (!parsed) {
        error = where() + parsed.error;
        return SourceNext::bad;
    }
    sample = *parsed;
    return SourceNext::sample;
}

bool RecordingFile::seek(const RowPlace &place)
{
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(place.offset), SEEK_SET) != 0) {
        return false;
    }
    line_number_ = place.line - 1;
    offset_ = place.offset;
    return true;
}

} // namespace tovrik_sim
