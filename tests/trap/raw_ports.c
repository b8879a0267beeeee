/* A bench engineer's own program for the board: ioperm, then in and out on
 * 0x600-0x607 straight from <sys/io.h>, without the driver.  Run only under
 * tovrik-sim run by the tests.  The first argument says what to do:
 *   grant        ask for the ports (ioperm, iopl) and print the answers
 *   privileges   print no_new_privs, the seccomp mode and the capabilities
 *   inputs       print the 32 inputs as one hex word
 *   relay N      switch relay N on alone (43 writes), print "relay N on"
 *   count CH     one conversion of channel CH, print its word (16-bit reads)
 *   word-out     one 16-bit OUT of 0x0E0E on 0x602
 *   port80       write port 0x80 (the POST code port: not the board's)
 *   in32         a 32-bit read of 0x600
 *   outs         a string write (outsb) to 0x604
 *   crash        write through a null pointer (a fault of its own)
 *   crash-caught the same with a SIGSEGV handler that exits 42
 *   fork         the inputs read in a child process as well
 *   thread       the inputs read in a second thread as well
 */
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

static void get_ports(void)
{
    if (ioperm(0x600, 8, 1) != 0) {
        fprintf(stderr, "raw_ports: ioperm: %s\n", strerror(errno));
        exit(3);
    }
}

static unsigned read_inputs(void)
{
    unsigned word = 0;
    for (unsigned group = 0; group < 8; ++group) {
        outb((unsigned char)group, 0x600);
        word |= (inb(0x601) & 0x0Fu) << (4 * group);
    }
    return word;
}

static void shift_bit(unsigned bit)
{
    outb((unsigned char)(bit | 0x0E), 0x604);
    outb((unsigned char)(bit | 0x0C), 0x604);
}

static void relay_on(unsigned relay)
{
    outb(0x0C, 0x604);
    for (int n = 19; n >= 0; --n) {
        shift_bit((unsigned)n == relay);
    }
    outb(0x08, 0x604);
    outb(0x0C, 0x604);
}

static void print_status_lines(void)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    while (f != NULL && fgets(line, sizeof line, f) != NULL) {
        if (strncmp(line, "NoNewPrivs:", 11) == 0 || strncmp(line, "Seccomp:", 8) == 0 ||
            strncmp(line, "CapEff:", 7) == 0 || strncmp(line, "CapPrm:", 7) == 0 ||
            strncmp(line, "CapAmb:", 7) == 0) {
            fputs(line, stdout);
        }
    }
    if (f != NULL) {
        fclose(f);
    }
}

static void *inputs_thread(void *unused)
{
    (void)unused;
    printf("thread inputs 0x%08X\n", read_inputs());
    return NULL;
}

static void caught(int sig)
{
    (void)sig;
    _exit(42);
}

int main(int argc, char **argv)
{
    const char *what = argc > 1 ? argv[1] : "";
    setvbuf(stdout, NULL, _IONBF, 0);
    if (strcmp(what, "grant") == 0) {
        const int a = ioperm(0x600, 8, 1);
        const int b = iopl(3);
        printf("ioperm %d iopl %d\n", a, b);
        return 0;
    }
    if (strcmp(what, "privileges") == 0) {
        print_status_lines();
        return 0;
    }
    if (strcmp(what, "crash") == 0 || strcmp(what, "crash-caught") == 0) {
        if (what[5] == '-') {
            signal(SIGSEGV, caught);
        }
        *(volatile int *)(argc > 100 ? argv[0] : NULL) = 1;
        return 0;
    }
    get_ports();
    if (strcmp(what, "inputs") == 0) {
        printf("inputs 0x%08X\n", read_inputs());
    } else if (strcmp(what, "relay") == 0 && argc > 2) {
        const unsigned relay = (unsigned)atoi(argv[2]);
        relay_on(relay);
        printf("relay %u on\n", relay);
    } else if (strcmp(what, "count") == 0 && argc > 2) {
        outb((unsigned char)atoi(argv[2]), 0x602);
        unsigned short word = 0x8000;
        for (int reads = 0; reads < 10000 && (word & 0x8000); ++reads) {
            word = inw(0x602);
        }
        printf("count 0x%04X\n", word);
    } else if (strcmp(what, "word-out") == 0) {
        outw(0x0E0E, 0x602);
        printf("word out\n");
    } else if (strcmp(what, "port80") == 0) {
        outb(0x12, 0x80);
        printf("after port 0x80\n");
    } else if (strcmp(what, "in32") == 0) {
        printf("0x%08X\n", inl(0x600));
    } else if (strcmp(what, "outs") == 0) {
        const unsigned char lines[2] = {0x0C, 0x0E};
        outsb(0x604, lines, 2);
        printf("after outs\n");
    } else if (strcmp(what, "fork") == 0) {
        const pid_t child = fork();
        if (child == 0) {
            printf("child inputs 0x%08X\n", read_inputs());
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        printf("parent inputs 0x%08X\n", read_inputs());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    } else if (strcmp(what, "thread") == 0) {
        pthread_t thread;
        pthread_create(&thread, NULL, inputs_thread, NULL);
        pthread_join(thread, NULL);
        printf("main inputs 0x%08X\n", read_inputs());
    } else {
        fprintf(stderr, "raw_ports: what to do? (see the source)\n");
        return 2;
    }
    return 0;
}
