#include "tools/tovrik-io/tool_output.h"

#include <cerrno>
#include <cstring>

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
    return tools_common::escaped(path);
}

} // namespace

TextOut::TextOut() : file_(stdout) {}

TextOut::~TextOut()
{
    if (own_) {
        std::fclose(file_);
    }
}

bool TextOut::open_file(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        const int error = errno;
        report("cannot create " + shown_path(path) + ": " + std::strerror(error));
        return false;
    }
    file_ = file;
    own_ = true;
    name_ = path;
    return true;
}

bool TextOut::write(std::string_view text)
{
    if (failed_) {
        return false;
    }
    if (!own_) {
        std::fwrite(text.data(), 1, text.size(), file_);
        failed_ = !output_flush_checked(program_name());
        return !failed_;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    return !failed_;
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
        report("cannot write to " + shown_path(name_) + ": " + std::strerror(error_));
    }
    return !failed_;
}

int print(std::string_view text)
{
    TextOut out;
    out.write(text);
    return out.finish() ? EXIT_OK : EXIT_FAILED;
}

} // namespace tovrik_io
