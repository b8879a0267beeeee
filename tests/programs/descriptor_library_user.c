/* A program that uses the driver as a library and knows nothing of its
 * descriptors: it switches relay 5, reads what its standard input holds and
 * prints a good deal. */
#include <stdio.h>
#include <unistd.h>

#include <tovrik.h>

int main(void)
{
    char buffer[256];
    long got = 0;
    ssize_t n;

    relay_set(5);
    while ((n = read(0, buffer, sizeof buffer)) > 0)
        got += n;
    for (int line = 0; line < 2000; ++line)
        printf("relay 5 set; input 0 reads %d; %ld bytes of input\n", digital_in(0), got);
    fprintf(stderr, "done\n");
    return 0;
}
