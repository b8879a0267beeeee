/* A C program that drives the simulated board through libtovrik-sim, one
 * step per argument, printing one line a step:
 *   open          tovrik_open: "open 0", or "open -1 <why>"
 *   close         tovrik_close
 *   set N, clear N, set_ref N, clear_ref N   switch relay N
 *   in N, in_ref N                           "in N <level>"
 *   relays        "relays 0x<5 hex digits>" from tovrik_relays
 *   read N        N reads of input 0: "read N <last level>"
 *   check         tovrik_check: "check 0", or "check -1 <why>"
 *   control       tovrik_control: "control 0", or "control -1 <why>"
 *   release       tovrik_release_control: "release"
 *   holder        tovrik_control_holder: "holder <pid> <why>"
 *   wait          "waiting", then blocks until a byte or end of file on stdin
 * Ends with 0 after the last step (a refused open included). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <tovrik.h>

static uint16_t number(const char *text)
{
    return (uint16_t)strtoul(text, NULL, 10);
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *step = argv[i];
        const char *arg = i + 1 < argc ? argv[i + 1] : "0";
        if (strcmp(step, "open") == 0) {
            char why[256] = "untouched";
            const int result = tovrik_open(why, sizeof why);
            printf(result == 0 ? "open %d\n" : "open %d %s\n", result, why);
        } else if (strcmp(step, "control") == 0) {
            char why[256] = "untouched";
            const int result = tovrik_control(why, sizeof why);
            printf(result == 0 ? "control %d\n" : "control %d %s\n", result, why);
        } else if (strcmp(step, "release") == 0) {
            tovrik_release_control();
            printf("release\n");
        } else if (strcmp(step, "holder") == 0) {
            char why[256] = "";
            printf("holder %ld %s\n", tovrik_control_holder(why, sizeof why), why);
        } else if (strcmp(step, "close") == 0) {
            tovrik_close();
            printf("close\n");
        } else if (strcmp(step, "check") == 0) {
            char why[1024] = "untouched";
            const int result = tovrik_check(why, sizeof why);
            printf(result == 0 ? "check %d\n" : "check %d %s\n", result, why);
        } else if (strcmp(step, "read") == 0) {
            const uint16_t reads = number(arg);
            uint16_t level = 0;
            for (uint16_t n = 0; n < reads; ++n) {
                level = digital_in(0);
            }
            printf("read %u %u\n", reads, level);
            ++i;
        } else if (strcmp(step, "relays") == 0) {
            printf("relays 0x%05X\n", (unsigned)tovrik_relays());
        } else if (strcmp(step, "wait") == 0) {
            printf("waiting\n");
            fflush(stdout);
            char byte;
            if (read(0, &byte, 1) < 0) {
                return 3;
            }
        } else if (strcmp(step, "set") == 0 || strcmp(step, "clear") == 0) {
            const uint16_t relay = number(arg);
            printf("%s %u\n", step, step[0] == 's' ? relay_set(relay) : relay_clear(relay));
            ++i;
        } else if (strcmp(step, "set_ref") == 0 || strcmp(step, "clear_ref") == 0) {
            uint16_t relay = number(arg);
            if (step[0] == 's') {
                relay_set_ref(&relay);
            } else {
                relay_clear_ref(&relay);
            }
            printf("%s %u\n", step, relay);
            ++i;
        } else if (strcmp(step, "in") == 0) {
            printf("in %s %u\n", arg, digital_in(number(arg)));
            ++i;
        } else if (strcmp(step, "in_ref") == 0) {
            uint16_t input = number(arg);
            digital_in_ref(&input);
            printf("in %s %u\n", arg, input);
            ++i;
        } else {
            fprintf(stderr, "library_user: unknown step %s\n", step);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
