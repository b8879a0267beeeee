// Heap-allocation counter, loaded into a program with LD_PRELOAD.
//
// Counts every call of the allocation functions and hands each on to the C
// library's own allocator.  At exit it writes "allocations <n>\nfrees <n>\n"
// to the file named by TOVRIK_ALLOC_COUNT_FILE (nothing when unset).  The
// counts include start-up and exit, so a caller runs the program twice with
// different lengths and subtracts.
//
// Not for sanitizer builds: those bring their own allocator.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace
{

unsigned long allocations = 0;
unsigned long frees = 0;

void count(unsigned long &counter)
{
    __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
}

// Written with write(2) and a stack buffer: no allocation while reporting.
__attribute__((destructor)) void report_counts(void)
{
    const char *path = std::getenv("TOVRIK_ALLOC_COUNT_FILE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char text[96];
    const int length = std::snprintf(text, sizeof text, "allocations %lu\nfrees %lu\n",
                                     __atomic_load_n(&allocations, __ATOMIC_RELAXED),
                                     __atomic_load_n(&frees, __ATOMIC_RELAXED));
    if (length > 0) {
        (void)!write(fd, text, static_cast<std::size_t>(length));
    }
    close(fd);
}

} // namespace

#define COUNTED __attribute__((visibility("default")))

extern "C" {

COUNTED void *malloc(std::size_t size) noexcept
{
    count(allocations);
    return __libc_malloc(size);
}

COUNTED void *calloc(std::size_t n, std::size_t size) noexcept
{
    count(allocations);
    return __libc_calloc(n, size);
}

COUNTED void *realloc(void *block, std::size_t size) noexcept
{
    count(allocations);
    return __libc_realloc(block, size);
}

COUNTED void free(void *block) noexcept
{
    if (block != nullptr) {
        count(frees);
    }
    __libc_free(block);
}

COUNTED void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    count(allocations);
    return __libc_memalign(alignment, size);
}

COUNTED void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    count(allocations);
    return __libc_memalign(alignment, size);
}

COUNTED int posix_memalign(void **block, std::size_t alignment, std::size_t size) noexcept
{
    count(allocations);
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *block = p;
    return 0;
}

COUNTED void *valloc(std::size_t size) noexcept
{
    count(allocations);
    return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

} // extern "C"
