#pragma once

#include <cstddef>

// Reads the whole file at `path` into buf, terminated and cut at size - 1
// bytes: the length read, or -1 when it cannot be read.
long read_text_file(const char *path, char *buf, std::size_t size);
