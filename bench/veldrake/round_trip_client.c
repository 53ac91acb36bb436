/* A client of one worker process: it starts the program with its standard input and output as
 * pipes, waits for the renderer's constructor line, then sends one request packet at a time and
 * waits for its 12-byte answer before the next, optionally with a pause between an answer and
 * the next request. Afterwards it can leave the program idle, with its input open, for a while.
 * It then closes the program's input and waits for its end.
 *
 *     bench_worker_round_trip PROGRAM PACKET_FILE REQUESTS PAUSE_US IDLE_MS
 *
 * It prints one line of figures: the mean and median round trip in nanoseconds, the program's CPU
 * time (all of its threads) over the requests and over the idle period, which begins a settling
 * pause of 200 ms after the last answer, and its exit code. Standard error goes to the program as
 * it is. */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static const uint8_t expected_answer[12] = {4, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0x02, 0x0a, 0x00};
static const char constructor_line[] = "ThumbnailRenderer constructor called\r\n";
static const char destructor_line[] = "ThumbnailRenderer destructor called\r\n";

static void fail(const char* what) {
    fprintf(stderr, "bench_worker_round_trip: %s: %s\n", what, strerror(errno));
    exit(2);
}

static uint64_t now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static void pause_us(long us) {
    struct timespec span = {us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

static void write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("write to the program");
        bytes += written;
        size -= (size_t)written;
    }
}

/* Reads exactly `size` bytes; gives how many arrived before the end of the stream. */
static size_t read_exactly(int fd, uint8_t* room, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        ssize_t got = read(fd, room + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("read from the program");
        if (got == 0)
            break;
        filled += (size_t)got;
    }
    return filled;
}

/* The CPU time of every thread of the process so far, in nanoseconds, up to date also for the
 * threads that are running. */
static uint64_t cpu_ns(pid_t pid) {
    clockid_t clock;
    struct timespec used;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        fail("read the program's CPU clock");
    return (uint64_t)used.tv_sec * 1000000000u + (uint64_t)used.tv_nsec;
}

static int by_value(const void* a, const void* b) {
    uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s PROGRAM PACKET_FILE REQUESTS PAUSE_US IDLE_MS\n", argv[0]);
        return 2;
    }
    const char* program = argv[1];
    long requests = atol(argv[3]);
    long pause = atol(argv[4]);
    long idle_ms = atol(argv[5]);
    signal(SIGPIPE, SIG_IGN);

    uint8_t request[1 << 16];
    FILE* packet_file = fopen(argv[2], "rb");
    if (packet_file == NULL)
        fail("open the packet file");
    size_t request_size = fread(request, 1, sizeof request, packet_file);
    fclose(packet_file);

    int to_program[2], from_program[2];
    if (pipe2(to_program, O_CLOEXEC) != 0 || pipe2(from_program, O_CLOEXEC) != 0)
        fail("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_program[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_program[1], STDOUT_FILENO);
    pid_t pid;
    char* child_argv[] = {(char*)program, NULL};
    errno = posix_spawn(&pid, program, &actions, NULL, child_argv, environ);
    if (errno != 0)
        fail("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(to_program[0]);
    close(from_program[1]);
    int input = to_program[1], output = from_program[0];

    uint8_t line[64];
    size_t got = read_exactly(output, line, sizeof constructor_line - 1);
    if (got != sizeof constructor_line - 1 || memcmp(line, constructor_line, got) != 0) {
        fprintf(stderr, "bench_worker_round_trip: no constructor line from %s\n", program);
        return 2;
    }

    uint64_t* round_trips = calloc(requests > 0 ? (size_t)requests : 1, sizeof *round_trips);
    const uint64_t cpu_before = cpu_ns(pid);
    for (long i = 0; i < requests; ++i) {
        uint8_t answer[sizeof expected_answer];
        const uint64_t sent = now_ns();
        write_all(input, request, request_size);
        if (read_exactly(output, answer, sizeof answer) != sizeof answer ||
            memcmp(answer, expected_answer, sizeof answer) != 0) {
            fprintf(stderr, "bench_worker_round_trip: wrong answer to request %ld\n", i);
            return 2;
        }
        round_trips[i] = now_ns() - sent;
        if (pause > 0)
            pause_us(pause);
    }
    const uint64_t cpu_after_requests = cpu_ns(pid);
    uint64_t cpu_before_idle = cpu_after_requests, cpu_after_idle = cpu_after_requests;
    if (idle_ms > 0) {
        pause_us(200 * 1000);
        cpu_before_idle = cpu_ns(pid);
        pause_us(idle_ms * 1000);
        cpu_after_idle = cpu_ns(pid);
    }

    close(input);
    got = read_exactly(output, line, sizeof line);
    if (got != sizeof destructor_line - 1 || memcmp(line, destructor_line, got) != 0) {
        fprintf(stderr, "bench_worker_round_trip: no destructor line from %s\n", program);
        return 2;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        fail("waitpid");

    uint64_t total = 0;
    for (long i = 0; i < requests; ++i)
        total += round_trips[i];
    qsort(round_trips, (size_t)requests, sizeof *round_trips, by_value);
    printf("mean_ns=%llu median_ns=%llu request_cpu_ns=%llu idle_cpu_ns=%llu code=%d\n",
           (unsigned long long)(requests > 0 ? total / (uint64_t)requests : 0),
           (unsigned long long)(requests > 0 ? round_trips[requests / 2] : 0),
           (unsigned long long)(cpu_after_requests - cpu_before),
           (unsigned long long)(cpu_after_idle - cpu_before_idle),
           WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    free(round_trips);
    return 0;
}
