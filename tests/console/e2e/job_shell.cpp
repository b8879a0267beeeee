// The least of a job-control shell, for tests of stopping and continuing a
// program on a terminal.  Started as the terminal's session leader (the
// harness does that), it runs PROGRAM in a process group of its own in the
// terminal's foreground, so that Ctrl-Z and SIGTSTP stop it as under a real
// shell (the group is not orphaned).  When the program stops it takes the
// terminal back, prints "job_shell: stopped" and reads a line: "fg" gives the
// terminal back to the program and continues it.  It ends as the program
// ends.  With JOB_PID_FILE set it writes the program's pid there first.
//   job_shell PROGRAM [ARGUMENT...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: job_shell PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    std::signal(SIGTTOU, SIG_IGN); // the shell hands the terminal around
    const pid_t child = fork();
    if (child < 0) {
        return 126;
    }
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        std::signal(SIGTTOU, SIG_DFL);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(child, child);
    if (const char *pid_file = std::getenv("JOB_PID_FILE")) {
        if (FILE *out = std::fopen(pid_file, "w")) {
            std::fprintf(out, "%ld\n", static_cast<long>(child));
            std::fclose(out);
        }
    }
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WUNTRACED) != child) {
            return 126;
        }
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        if (WIFSIGNALED(status)) {
            std::signal(WTERMSIG(status), SIG_DFL);
            raise(WTERMSIG(status));
            return 128 + WTERMSIG(status);
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        std::printf("job_shell: stopped\n");
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin) != nullptr && std::strcmp(line, "fg\n") != 0) {
        }
        tcsetpgrp(STDIN_FILENO, child);
        kill(-child, SIGCONT);
    }
}
