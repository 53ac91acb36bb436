/* What the worker does for each request, with plain C stdio and no runtime: the same log lines on
 * unbuffered standard error, packet reads through an 8 KiB standard input buffer, and each
 * response as two writes (length, then payload) to an 8 KiB standard output buffer and a flush,
 * so one write(2) per response, as the worker makes. It prints the
 * request's payload in place of its decoded form. Beside the worker it shows what the runtime
 * layer, the decoding and the printed forms cost. */

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void write_all(int fd, const void* data, size_t size) {
    const char* bytes = data;
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= (size_t)written;
    }
}

static void log_text(const char* text) {
    write_all(STDERR_FILENO, text, strlen(text));
}

/* One line: the prefix, the payload with its bytes outside printable ASCII as \xNN, a line feed. */
static void log_payload(const char* prefix, const uint8_t* payload, size_t size) {
    size_t prefix_size = strlen(prefix);
    char* line = malloc(prefix_size + 4 * size + 2);
    if (line == NULL)
        return;
    memcpy(line, prefix, prefix_size);
    size_t at = prefix_size;
    for (size_t i = 0; i < size; ++i) {
        if (payload[i] >= 0x20 && payload[i] < 0x7f) {
            line[at++] = (char)payload[i];
        } else {
            at += (size_t)sprintf(line + at, "\\x%02X", payload[i]);
        }
    }
    line[at++] = '\n';
    write_all(STDERR_FILENO, line, at);
    free(line);
}

int main(void) {
    static const uint8_t response[12] = {4, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0x02, 0x0a, 0x00};
    static char input_buffer[8192];
    static char output_buffer[8192];
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdin, input_buffer, _IOFBF, sizeof input_buffer);
    setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);

    log_text("[veldrake] Started....\n");
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[length > 0 ? length : 0] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash != NULL)
        strcpy(slash + 1, "GLSL");
    log_payload("[veldrake] Resource Path: ", (const uint8_t*)exe, strlen(exe));
    fputs("ThumbnailRenderer constructor called\r\n", stdout);
    fflush(stdout);

    const char* ending = "Error: IO(Kind(UnexpectedEof))\n";
    for (;;) {
        log_text("[veldrake] Waiting for a request....\n");
        uint8_t header[8];
        if (fread(header, 1, sizeof header, stdin) != sizeof header)
            break;
        uint64_t size = 0;
        for (int i = 0; i < 8; ++i)
            size |= (uint64_t)header[i] << (8 * i);
        uint8_t* payload = calloc(size ? size : 1, 1);
        if (payload == NULL) {
            ending = "Error: IO(OutOfMemory)\n";
            break;
        }
        if (fread(payload, 1, size, stdin) != size) {
            free(payload);
            ending = "Error: IO(Custom { kind: UnexpectedEof, error: \"early eof\" })\n";
            break;
        }
        log_payload("[veldrake] Handling request: ", payload, size);
        fwrite(response, 1, 8, stdout);
        fwrite(response + 8, 1, 4, stdout);
        fflush(stdout);
        free(payload);
    }
    fputs("ThumbnailRenderer destructor called\r\n", stdout);
    fflush(stdout);
    log_text(ending);
    return 1;
}
