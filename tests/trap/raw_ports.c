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
 *   ldt32, ldt16 in al, dx (0x66 in eax, dx) in a code segment of its own,
 *                32-bit with base 0x1000, 16-bit with base 0x200000 (AL
 *                0x5A, DX 0x604); out dx, al lies at the linear address
 *                the 32-bit one's offset names
 *   own-trace    a seccomp filter of its own: getppid traced with data 1,
 *                ioperm with data 7; print whether getppid was made and
 *                what ioperm answered
 *   attach PID   PTRACE_ATTACH to PID (detached at once); print the answer
 *   stop-cont    a child stops this process (SIGSTOP to its pid) and
 *                continues it (SIGCONT); then the inputs are read
 */
#include <asm/ldt.h>
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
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
            strncmp(line, "Cap", 3) == 0) {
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

/* Never returns: the code there ends in hlt, which faults. */
static void in_code_segment_of_its_own(int bits)
{
    unsigned char *area = mmap((void *)0x200000, 0x2000, PROT_READ | PROT_WRITE | PROT_EXEC,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (area == MAP_FAILED) {
        fprintf(stderr, "raw_ports: mmap: %s\n", strerror(errno));
        exit(3);
    }
    area[0x0000] = 0xEE; /* out dx, al: what a flat reading of the offset finds */
    area[0x0001] = 0xF4;
    unsigned at = 0x1000;
    if (bits == 16) {
        area[at++] = 0x66; /* in a 16-bit segment: in eax, dx */
    }
    area[at++] = 0xEC | (bits == 16 ? 1 : 0);
    area[at] = 0xF4;
    struct user_desc segment;
    memset(&segment, 0, sizeof segment);
    segment.entry_number = 0;
    segment.base_addr = bits == 32 ? 0x1000 : 0x200000;
    segment.limit = 0xFFFFF;
    segment.limit_in_pages = 1;
    segment.seg_32bit = bits == 32;
    segment.contents = MODIFY_LDT_CONTENTS_CODE;
    segment.useable = 1;
    if (syscall(SYS_modify_ldt, 1, &segment, sizeof segment) != 0) {
        fprintf(stderr, "raw_ports: modify_ldt: %s\n", strerror(errno));
        exit(3);
    }
    struct {
        unsigned offset;
        unsigned short selector;
    } __attribute__((packed)) far = {bits == 32 ? 0x200000u : 0x1000u, 0x7 /* LDT 0, ring 3 */};
    __asm__ volatile("ljmpl *%0" : : "m"(far), "a"(0x5A), "d"(0x604) : "memory");
}

static void own_trace_filter(void)
{
    const long ppid = syscall(SYS_getppid);
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | 1),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | 7),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof code / sizeof code[0], code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
        fprintf(stderr, "raw_ports: seccomp: %s\n", strerror(errno));
        exit(3);
    }
    const long again = syscall(SYS_getppid);
    const int granted = ioperm(0x600, 8, 1);
    printf("getppid %s ioperm %d\n", again == ppid ? "made" : "not made", granted);
}

static void attach(pid_t pid)
{
    if (ptrace(PTRACE_ATTACH, pid, NULL, NULL) != 0) {
        printf("attach: %s\n", strerror(errno));
        return;
    }
    int status = 0;
    waitpid(pid, &status, __WALL);
    ptrace(PTRACE_DETACH, pid, NULL, NULL);
    printf("attached\n");
}

static void stopped_and_continued(void)
{
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        usleep(200000);
        kill(self, SIGSTOP);
        usleep(200000);
        kill(self, SIGCONT);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    printf("went on, inputs 0x%08X\n", read_inputs());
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
    if (strcmp(what, "ldt32") == 0 || strcmp(what, "ldt16") == 0) {
        in_code_segment_of_its_own(what[3] == '3' ? 32 : 16);
        return 0;
    }
    if (strcmp(what, "own-trace") == 0) {
        own_trace_filter();
        return 0;
    }
    if (strcmp(what, "attach") == 0 && argc > 2) {
        attach((pid_t)atoi(argv[2]));
        return 0;
    }
    get_ports();
    if (strcmp(what, "stop-cont") == 0) {
        stopped_and_continued();
    } else if (strcmp(what, "inputs") == 0) {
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
