/* The least a supervisor can do per restart, beside larkspan: start the worker with its standard
 * input and output as pipes (as larkspan does), wait for its end, close the pipes, start it
 * again. Usage: minimal_supervisor WORKER COUNT. Prints the restarts per second. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int run_once(const char* worker) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    char* const arguments[] = {(char*)worker, NULL};
    pid_t pid;
    const int error = posix_spawn(&pid, worker, &actions, NULL, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    int status = 0;
    if (error == 0)
        waitpid(pid, &status, 0);
    close(input[1]);
    close(output[0]);
    return error == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s WORKER COUNT\n", argv[0]);
        return 2;
    }
    const long count = strtol(argv[2], NULL, 10);
    const double start = seconds();
    for (long i = 0; i < count; ++i) {
        if (run_once(argv[1]) != 0) {
            perror("minimal_supervisor");
            return 1;
        }
    }
    const double elapsed = seconds() - start;
    printf("%.1f\n", (double)count / elapsed);
    return 0;
}
