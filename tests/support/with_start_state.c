/* Runs a program in a start-up state that a careless parent can leave behind:
 *
 *     with_start_state [--ignore SIGNAL]... [--block SIGNAL]... [--keep-open] [--no-pidfd]
 *                      [--close FD]... PROGRAM [ARGUMENT]...
 *
 * --ignore SIGNAL  leaves SIGNAL (SIGCHLD or SIGINT) ignored, as an exec keeps it;
 * --block SIGNAL   leaves SIGNAL blocked;
 * --keep-open      leaves a descriptor open without close-on-exec (/dev/null, read-only);
 * --no-pidfd       makes pidfd_open and waitid(P_PIDFD) unavailable, as on a kernel before 5.3
 *                  and 5.4, through a seccomp filter that the program and its children inherit;
 * --close FD       leaves descriptor FD (0, 1 or 2) closed, as a careless parent's exec does.
 *
 * Then execs PROGRAM. Exit code 125 when the state cannot be set up, 127 when the exec fails.
 */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#else
#error "no seccomp architecture for this machine"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LOW_WORD_OF_FIRST_ARGUMENT offsetof(struct seccomp_data, args[0])
#else
#define LOW_WORD_OF_FIRST_ARGUMENT (offsetof(struct seccomp_data, args[0]) + 4)
#endif

static int fail(const char* what) {
    fprintf(stderr, "with_start_state: %s: %s\n", what, strerror(errno));
    return 125;
}

static int signal_number(const char* name) {
    if (strcmp(name, "SIGCHLD") == 0)
        return SIGCHLD;
    if (strcmp(name, "SIGINT") == 0)
        return SIGINT;
    return 0;
}

static int deny_pidfd(void) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_waitid, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, LOW_WORD_OF_FIRST_ARGUMENT),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, P_PIDFD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

int main(int argc, char** argv) {
    sigset_t blocked;
    sigemptyset(&blocked);
    /* Closed only just before the exec, so that this program can still report a failure. */
    int closed[3] = {0, 0, 0};
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char* option = argv[i];
        if (strcmp(option, "--keep-open") == 0) {
            if (open("/dev/null", O_RDONLY) < 0)
                return fail("open /dev/null");
        } else if (strcmp(option, "--no-pidfd") == 0) {
            if (deny_pidfd() != 0)
                return fail("seccomp");
        } else if (strcmp(option, "--close") == 0) {
            const char* fd = i + 1 < argc ? argv[++i] : "";
            if (strlen(fd) != 1 || fd[0] < '0' || fd[0] > '2') {
                fprintf(stderr, "with_start_state: --close needs 0, 1 or 2\n");
                return 125;
            }
            closed[fd[0] - '0'] = 1;
        } else if (strcmp(option, "--ignore") == 0 || strcmp(option, "--block") == 0) {
            const int number = i + 1 < argc ? signal_number(argv[++i]) : 0;
            if (number == 0) {
                fprintf(stderr, "with_start_state: %s needs SIGCHLD or SIGINT\n", option);
                return 125;
            }
            if (strcmp(option, "--block") == 0)
                sigaddset(&blocked, number);
            else if (signal(number, SIG_IGN) == SIG_ERR)
                return fail("signal");
        } else {
            fprintf(stderr, "with_start_state: unknown option %s\n", option);
            return 125;
        }
    }
    if (i == argc) {
        fprintf(stderr, "with_start_state: no program\n");
        return 125;
    }
    if (sigprocmask(SIG_BLOCK, &blocked, NULL) != 0)
        return fail("sigprocmask");
    for (int fd = 0; fd < 3; ++fd)
        if (closed[fd])
            close(fd);
    execvp(argv[i], argv + i);
    fprintf(stderr, "with_start_state: %s: %s\n", argv[i], strerror(errno));
    return 127;
}
