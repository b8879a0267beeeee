/* A program of the bench's own for the trap's cost: ioperm, then N byte
 * reads of the input port (in al, dx) and N byte writes of the group port,
 * and the nanoseconds each took on average.  Run only under tovrik-sim run. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/io.h>
#include <time.h>

static double now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char **argv)
{
    const long n = argc > 1 ? atol(argv[1]) : 100000;
    if (n <= 0 || ioperm(0x600, 8, 1) != 0) {
        fprintf(stderr, "port_loop: run me under tovrik-sim run, with a count above 0\n");
        return 2;
    }
    unsigned sum = 0;
    double start = now_ns();
    for (long i = 0; i < n; ++i) {
        sum += inb(0x601);
    }
    const double reads = (now_ns() - start) / (double)n;
    start = now_ns();
    for (long i = 0; i < n; ++i) {
        outb((unsigned char)(i & 7), 0x600);
    }
    const double writes = (now_ns() - start) / (double)n;
    start = now_ns();
    for (long i = 0; i < n; ++i) {
        sum += inw(0x602);
    }
    const double words = (now_ns() - start) / (double)n;
    printf("%.0f %.0f %.0f %u\n", reads, writes, words, sum & 1u);
    return 0;
}
