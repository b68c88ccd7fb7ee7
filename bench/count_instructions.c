/* Counts the instructions a program executes between two SIGUSR1 signals it
 * raises (`orvane_bench --profile` marks its processing so), by stepping it
 * one instruction at a time under ptrace. Slow (tens of thousands of steps a
 * second), but it needs neither hardware counters (often missing in virtual
 * machines) nor an instruction decoder (valgrind cannot decode AVX-512).
 *
 *   count_instructions PROGRAM ARGS...   prints the count on stdout
 */
#include <signal.h>
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: count_instructions PROGRAM ARGS...\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        execv(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    int status;
    int marks = 0;
    unsigned long long steps = 0;
    waitpid(child, &status, 0); /* stopped at the exec */
    int deliver = 0;
    while (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        /* Between the two marks, one instruction at a time; else run freely. */
        if (ptrace(marks == 1 ? PTRACE_SINGLESTEP : PTRACE_CONT, child, 0, deliver) != 0) break;
        waitpid(child, &status, 0);
        deliver = 0;
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        if (signal == SIGUSR1) {
            ++marks;
        } else if (signal == SIGTRAP) {
            if (marks == 1) ++steps;
        } else {
            deliver = signal;
        }
    }
    if (marks < 2) {
        fprintf(stderr, "count_instructions: the program raised SIGUSR1 %d times, not 2\n", marks);
        return 1;
    }
    printf("%llu\n", steps);
    return 0;
}
