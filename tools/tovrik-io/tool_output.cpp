#include "tool_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board_session.h"
#include "os/output_check.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{
namespace
{

// A file's name as a message shows it: control characters escaped, so that
// the message stays one line; UTF-8 as it is.
std::string shown_path(const std::string &path)
{
    return tools_common::escaped_path(path);
}

} // namespace

TextOut::TextOut() : file_(stdout) {}

TextOut::~TextOut()
{
    abandon_file();
    if (own_) {
        std::fclose(file_);
    }
}

int TextOut::reserve_file(const std::string &path, const std::vector<BoardFile> &board_files,
                          Existing existing)
{
    existing_ = existing;
    // Opened without O_TRUNC: the file may turn out to be the board's own.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    reserved_new_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        const int error = errno;
        report("cannot create " + shown_path(path) + ": " + std::strerror(error));
        return EXIT_FAILED;
    }
    reserved_fd_ = fd;
    reserved_path_ = path;
    struct stat output;
    if (::fstat(fd, &output) == 0) {
        for (const BoardFile &board_file : board_files) {
            struct stat own;
            if (::stat(board_file.path.c_str(), &own) == 0 && own.st_dev == output.st_dev &&
                own.st_ino == output.st_ino) {
                abandon_file();
                report("output " + shown_path(path) + " is " + board_file.what +
                       ": name another file");
                return EXIT_BAD_INPUT;
            }
        }
        if (S_ISREG(output.st_mode) && output.st_size > 0) {
            held_bytes_ = static_cast<std::uint64_t>(output.st_size);
            if (existing == Existing::refuse) {
                abandon_file();
                report(shown_path(path) + " already holds " + std::to_string(held_bytes_) +
                       " bytes: --append adds to it, --overwrite replaces it");
                return EXIT_BAD_INPUT;
            }
        }
    }
    return EXIT_OK;
}

bool TextOut::start_file()
{
    struct stat output {
    };
    const bool regular = ::fstat(reserved_fd_, &output) == 0 && S_ISREG(output.st_mode);
    if (existing_ == Existing::append) {
        if (regular && ::lseek(reserved_fd_, 0, SEEK_END) < 0) {
            const int error = errno;
            report("cannot append to " + shown_path(reserved_path_) + ": " + std::strerror(error));
            abandon_file();
            return false;
        }
    } else {
        if (regular && ::ftruncate(reserved_fd_, 0) != 0) {
            const int error = errno;
            report("cannot empty " + shown_path(reserved_path_) + ": " + std::strerror(error));
            abandon_file();
            return false;
        }
        held_bytes_ = 0;
    }
    // Every write lands at the end, wherever another program left the
    // file: a file cut under the run gets no hole of NULs before the row.
    const int flags = ::fcntl(reserved_fd_, F_GETFL);
    if (regular && (flags < 0 || ::fcntl(reserved_fd_, F_SETFL, flags | O_APPEND) != 0)) {
        const int error = errno;
        report("cannot write to " + shown_path(reserved_path_) + ": " + std::strerror(error));
        abandon_file();
        return false;
    }
    regular_ = regular;
    device_ = output.st_dev;
    inode_ = output.st_ino;
    std::FILE *file = ::fdopen(reserved_fd_, "a");
    if (file == nullptr) {
        const int error = errno;
        report("cannot write to " + shown_path(reserved_path_) + ": " + std::strerror(error));
        abandon_file();
        return false;
    }
    reserved_fd_ = -1;
    file_ = file;
    own_ = true;
    name_ = reserved_path_;
    return true;
}

void TextOut::abandon_file()
{
    if (reserved_fd_ < 0) {
        return;
    }
    ::close(reserved_fd_);
    reserved_fd_ = -1;
    if (reserved_new_) {
        ::unlink(reserved_path_.c_str());
    }
}

bool TextOut::write(std::string_view text)
{
    if (failed_) {
        return false;
    }
    if (!own_) {
        std::fwrite(text.data(), 1, text.size(), file_);
        failed_ = !output_flush_checked(program_name());
        written_ += failed_ ? 0 : text.size();
        return !failed_;
    }
    if (std::string changed = changed_under(); !changed.empty()) {
        failed_ = true;
        changed_ = std::move(changed);
        return false;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
        // A line the disk took only part of is cut off again, so that the
        // file ends with the last whole line written; what stdio still holds
        // of it is dropped, not written later.
        __fpurge(file_);
        struct stat output;
        if (::fstat(::fileno(file_), &output) == 0 && S_ISREG(output.st_mode)) {
            if (::ftruncate(::fileno(file_), static_cast<off_t>(held_bytes_ + written_)) != 0) {
                // The error of the write is the one told.
            }
        }
        return false;
    }
    written_ += text.size();
    return true;
}

bool TextOut::finish()
{
    if (!own_) {
        failed_ = !output_flush_checked(program_name()) || failed_;
        return !failed_;
    }
    if (!failed_) {
        errno = 0;
        if (std::fflush(file_) != 0) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
        } else if (std::string changed = changed_under(); !changed.empty()) {
            failed_ = true; // after the last row
            changed_ = std::move(changed);
        }
    }
    if (own_) {
        errno = 0;
        if (std::fclose(file_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
        }
        own_ = false;
        file_ = stdout;
    }
    if (failed_) {
        report(!changed_.empty()
                   ? changed_
                   : "cannot write to " + shown_path(name_) + ": " + std::strerror(error_));
    }
    return !failed_;
}

std::string TextOut::changed_under() const
{
    if (!regular_) {
        return {};
    }
    const std::string stopped = ": no more rows written";
    struct stat named {
    };
    if (::stat(name_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_) {
        return shown_path(name_) + " was replaced or removed under the log" + stopped;
    }
    struct stat output {
    };
    if (::fstat(::fileno(file_), &output) != 0) {
        return {};
    }
    const std::uint64_t size = static_cast<std::uint64_t>(output.st_size);
    const std::uint64_t expected = held_bytes_ + written_;
    if (size < expected) {
        return shown_path(name_) + " was cut short under the log (" + std::to_string(size) +
               " bytes of " + std::to_string(expected) + ")" + stopped;
    }
    if (size > expected) {
        return shown_path(name_) + " grew under the log: another program writes to it" + stopped;
    }
    return {};
}

int print(std::string_view text)
{
    // What was read from a board lost during the run is not the board's:
    // nothing is printed, and the run fails saying why (run_tool).
    if (!board_lost_reason().empty()) {
        return EXIT_FAILED;
    }
    TextOut out;
    out.write(text);
    return out.finish() ? EXIT_OK : EXIT_FAILED;
}

} // namespace tovrik_io
