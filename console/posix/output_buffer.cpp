/*
 * Collects bytes in data and passes them to write_all once the mode's limit is reached or a flush
 * asks. Both ways of adding text empty a full buffer before returning, so used stays below the
 * limit between calls. output_init must run first.
 */
#include "posix/output_buffer.h"

#include <cstring>

#include "terminal/write_all.h"

namespace
{

std::size_t capacity(const OutputBuffer *buffer)
{
    return buffer->blocks ? OUTPUT_BLOCK : OUTPUT_PASS_CAPACITY;
}

void write_pending(OutputBuffer *buffer)
{
    if (buffer->used != 0 && buffer->fd >= 0) {
        write_all(buffer->fd, buffer->data, buffer->used);
    }
    // Reset even when a negative fd means nothing was written: a buffer left full would give
    // output_put no room, and its loop would never end.
    buffer->used = 0;
}

} // namespace

void output_init(OutputBuffer *buffer, int fd, bool blocks)
{
    buffer->fd = fd;
    buffer->blocks = blocks;
    buffer->used = 0;
}

void output_put(OutputBuffer *buffer, const char *bytes, std::size_t size)
{
    const std::size_t limit = capacity(buffer);
    // With 500 of 512 bytes pending, 30 more go as 12, which complete the block, then 18 that stay
    // pending.
    while (size > 0) {
        std::size_t room = limit - buffer->used;
        std::size_t part = size < room ? size : room;
        std::memcpy(buffer->data + buffer->used, bytes, part);
        buffer->used += part;
        bytes += part;
        size -= part;
        if (buffer->used == limit) {
            write_pending(buffer);
        }
    }
}

void output_put_text(OutputBuffer *buffer, const char *text, std::size_t size)
{
    static const char line_end[2] = {'\r', '\n'};
    // The console's texts are a few bytes each: when there is room for the
    // text even if every byte were a line feed, translate straight into the
    // buffer.  The bytes and the block boundaries come out as below.
    const std::size_t limit = capacity(buffer);
    // With 500 of 512 pending, up to 6 bytes pass: six line feeds become 12 bytes and just fill
    // the block.
    if (size <= (limit - buffer->used) / 2) {
        char *to = buffer->data + buffer->used;
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '\n') {
                *to++ = '\r';
            }
            *to++ = text[i];
        }
        buffer->used = static_cast<std::size_t>(to - buffer->data);
        if (buffer->used == limit) {
            write_pending(buffer);
        }
        return;
    }
    while (size > 0) {
        const void *found = std::memchr(text, '\n', size);
        std::size_t run = found != nullptr
                              ? static_cast<std::size_t>(static_cast<const char *>(found) - text)
                              : size;
        output_put(buffer, text, run);
        if (found == nullptr) {
            return;
        }
        // The pair may be split: with 511 of 512 pending, CR ends one block and LF starts the
        // next.
        output_put(buffer, line_end, sizeof line_end);
        text += run + 1;
        size -= run + 1;
    }
}

void output_flush(OutputBuffer *buffer)
{
    write_pending(buffer);
}

void output_end_pass(OutputBuffer *buffer)
{
    if (!buffer->blocks) {
        write_pending(buffer);
    }
}
