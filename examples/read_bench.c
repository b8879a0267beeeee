/* Reads a bench file with the tools' own checks and prints it as JSON, or
 * the one line that says what is wrong with it.
 *
 *   cc read_bench.c $(pkg-config --cflags --libs tovrik-bench) -o read_bench
 *   ./read_bench bench.toml */
#include <stdio.h>
#include <tovrik_bench.h>

int main(int argc, char **argv)
{
    char why[8192];
    if (argc != 2) {
        fprintf(stderr, "usage: read_bench FILE\n");
        return 2;
    }
    char *bench = tovrik_bench_read(argv[1], why, sizeof why);
    if (bench == NULL) {
        fprintf(stderr, "read_bench: %s\n", why);
        return 2;
    }
    printf("%s\n", bench);
    tovrik_bench_free(bench);
    return 0;
}
