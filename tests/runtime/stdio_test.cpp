#include "runtime/stdio.hpp"
#include "support/platform.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"
#include "wire/pipes/packet.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#endif

namespace {

using runtime::BufferedInput;
using runtime::BufferedOutput;
using runtime::InputBuffer;
using runtime::NativeHandle;
using runtime::OutputBuffer;
using test_support::run_async;

using Bytes = std::vector<std::uint8_t>;

// Both ends of a pipe, as a program's standard streams are (synchronous handles on Windows),
// closed at the end of the test unless closed before.
class Pipe {
public:
    Pipe() {
#if defined(_WIN32)
        HANDLE ends[2];
        // Room for every test's bytes, so that a write never waits for the reader.
        if (!::CreatePipe(&ends[0], &ends[1], nullptr, 1 << 20))
            throw std::runtime_error("CreatePipe");
        read_end = reinterpret_cast<NativeHandle>(ends[0]);
        write_end = reinterpret_cast<NativeHandle>(ends[1]);
#else
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe");
        read_end = ends[0];
        write_end = ends[1];
#endif
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void put(const Bytes& bytes) const {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t accepted = put_some(bytes.data() + at, bytes.size() - at);
            ASSERT_GT(accepted, 0u);
            at += accepted;
        }
    }
    Bytes take(std::size_t count) const {
        Bytes bytes(count);
        std::size_t at = 0;
        while (at < count) {
            const std::size_t got = take_some(bytes.data() + at, count - at);
            if (got == 0)
                break;
            at += got;
        }
        bytes.resize(at);
        return bytes;
    }
    // How many bytes wait in the pipe to be read.
    std::size_t waiting() const {
#if defined(_WIN32)
        DWORD count = 0;
        if (!::PeekNamedPipe(handle(read_end), nullptr, 0, nullptr, &count, nullptr))
            throw std::runtime_error("PeekNamedPipe");
#else
        int count = 0;
        if (::ioctl(static_cast<int>(read_end), FIONREAD, &count) != 0)
            throw std::runtime_error("FIONREAD");
#endif
        return static_cast<std::size_t>(count);
    }
    void close_read() {
        close(read_end);
    }
    void close_write() {
        close(write_end);
    }

    NativeHandle read_end = closed;
    NativeHandle write_end = closed;

private:
    static constexpr NativeHandle closed = -1;

#if defined(_WIN32)
    static HANDLE handle(NativeHandle end) {
        return reinterpret_cast<HANDLE>(end);
    }
    std::size_t put_some(const std::uint8_t* bytes, std::size_t count) const {
        DWORD put = 0;
        return ::WriteFile(handle(write_end), bytes, static_cast<DWORD>(count), &put, nullptr) ? put
                                                                                               : 0;
    }
    std::size_t take_some(std::uint8_t* bytes, std::size_t count) const {
        DWORD got = 0;
        return ::ReadFile(handle(read_end), bytes, static_cast<DWORD>(count), &got, nullptr) ? got
                                                                                             : 0;
    }
    static void close(NativeHandle& end) {
        if (end != closed)
            ::CloseHandle(handle(end));
        end = closed;
    }
#else
    std::size_t put_some(const std::uint8_t* bytes, std::size_t count) const {
        const ssize_t accepted = ::write(static_cast<int>(write_end), bytes, count);
        return accepted > 0 ? static_cast<std::size_t>(accepted) : 0;
    }
    std::size_t take_some(std::uint8_t* bytes, std::size_t count) const {
        const ssize_t got = ::read(static_cast<int>(read_end), bytes, count);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    static void close(NativeHandle& end) {
        if (end != closed)
            ::close(static_cast<int>(end));
        end = closed;
    }
#endif
};

// The printed form of the error of a read from a handle that has been closed: Linux's
// EBADF, Windows' ERROR_INVALID_HANDLE (with Wine's own text under Wine).
std::string closed_handle_read_form() {
#if defined(_WIN32)
    if (test_support::running_under_wine())
        return "Os { code: 6, kind: Uncategorized, message: \"Invalid handle.\" }";
    return "Os { code: 6, kind: Uncategorized, message: \"The handle is invalid.\" }";
#else
    return "Os { code: 9, kind: Uncategorized, message: \"Bad file descriptor\" }";
#endif
}

// The printed form of the error of a write to a pipe whose reader has gone: Linux's EPIPE,
// Windows' ERROR_NO_DATA (with Wine's own text under Wine).
std::string broken_pipe_write_form() {
#if defined(_WIN32)
    if (test_support::running_under_wine())
        return "Os { code: 232, kind: BrokenPipe, message: \"Pipe closed.\" }";
    return "Os { code: 232, kind: BrokenPipe, message: \"The pipe is being closed.\" }";
#else
    return "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }";
#endif
}

Bytes packet(const Bytes& payload) {
    Bytes bytes(8 + payload.size());
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> (8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

Bytes read_one_packet(InputBuffer& buffer) {
    // A new handle for each packet, released when the packet has been read.
    BufferedInput input(buffer);
    auto payload = run_async(wire::pipes::read_packet(input));
    if (!payload)
        ADD_FAILURE() << text::debug_string(payload.error());
    if (!payload)
        return {};
    return Bytes(payload->bytes().begin(), payload->bytes().end());
}

TEST(InputBuffer, HandlesReleasedBetweenPacketsLoseNoByte) {
    // Small packets that arrive together, then one larger than the buffer and one behind it, in
    // one piece: the first read takes all of it ahead, the large payload is read partly from the
    // buffer and partly straight from the pipe.
    const Bytes first = {0x0a, 0x01, 'a'};
    const Bytes second = {};
    const Bytes third(3 * InputBuffer::capacity + 5, 0x5c);
    const Bytes fourth = {0x0a, 0x02, 'b', 'c'};
    Pipe pipe;
    Bytes stream;
    for (const Bytes* payload : {&first, &second, &third, &fourth}) {
        const Bytes bytes = packet(*payload);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    pipe.put(stream);
    pipe.close_write();

    InputBuffer buffer(pipe.read_end);
    EXPECT_EQ(read_one_packet(buffer), first);
    EXPECT_GT(buffer.buffered(), 0u);
    EXPECT_EQ(read_one_packet(buffer), second);
    EXPECT_EQ(read_one_packet(buffer), third);
    EXPECT_EQ(read_one_packet(buffer), fourth);

    BufferedInput input(buffer);
    auto end = run_async(wire::pipes::read_packet(input));
    ASSERT_FALSE(end);
    EXPECT_EQ(text::debug_string(end.error()), "Kind(UnexpectedEof)");
}

TEST(InputBuffer, ServesWhatItHoldsWithoutTouchingTheStream) {
    Pipe pipe;
    pipe.put(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    InputBuffer buffer(pipe.read_end);
    std::array<std::uint8_t, 4> room{};

    auto placed = run_async(buffer.read(room));
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, 4u);
    EXPECT_EQ(room, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

    // With the descriptor gone, a read of the stream would fail: what the buffer holds is still
    // served, and only a read past it reaches the stream and reports its error.
    pipe.close_read();
    placed = run_async(buffer.read(room));
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, 4u);
    placed = run_async(buffer.read(room));
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, 2u);
    EXPECT_EQ(room[0], 9);
    EXPECT_EQ(room[1], 10);
    placed = run_async(buffer.read(room));
    ASSERT_FALSE(placed);
    EXPECT_EQ(text::debug_string(placed.error()), closed_handle_read_form());
}

TEST(InputBuffer, ReportsTheEndOfTheStreamAsZeroBytes) {
    Pipe pipe;
    pipe.close_write();
    InputBuffer buffer(pipe.read_end);
    std::array<std::uint8_t, 8> room{};
    EXPECT_EQ(run_async(buffer.read(room)), 0u);
    EXPECT_EQ(run_async(buffer.read(room)), 0u);
}

TEST(OutputBuffer, HoldsSmallWritesUntilTheFlush) {
    Pipe pipe;
    OutputBuffer buffer(pipe.write_end);
    const Bytes header = {4, 0, 0, 0, 0, 0, 0, 0};
    const Bytes payload = {0x0a, 0x02, 0x0a, 0x00};
    {
        // Each write through a handle of its own: the handle keeps nothing, the buffer does.
        BufferedOutput output(buffer);
        EXPECT_EQ(run_async(output.write(header)), header.size());
    }
    BufferedOutput output(buffer);
    EXPECT_EQ(run_async(output.write(payload)), payload.size());
    EXPECT_EQ(buffer.held(), 12u);
    EXPECT_EQ(pipe.waiting(), 0u);

    ASSERT_TRUE(run_async(output.flush()));
    EXPECT_EQ(buffer.held(), 0u);
    EXPECT_EQ(pipe.take(12), packet(payload));
}

TEST(OutputBuffer, AWriteAsLargeAsTheBufferGoesStraightFromTheCallersBytes) {
    Pipe pipe;
    OutputBuffer buffer(pipe.write_end);
    const Bytes held = {1, 2, 3};
    const Bytes large(OutputBuffer::capacity + 100, 0x5c);
    const Bytes whole(OutputBuffer::capacity, 0x3e);
    ASSERT_EQ(run_async(buffer.write(held)), held.size());

    // What is held goes first, then the large bytes, all before any flush.
    EXPECT_EQ(run_async(buffer.write(large)), large.size());
    EXPECT_EQ(buffer.held(), 0u);
    EXPECT_EQ(run_async(buffer.write(whole)), whole.size());
    EXPECT_EQ(buffer.held(), 0u);
    Bytes expected;
    for (const Bytes* part : {&held, &large, &whole})
        expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(pipe.take(expected.size()), expected);
}

TEST(OutputBuffer, AWriteThatDoesNotFitBesideWhatIsHeldPassesThatOnFirst) {
    Pipe pipe;
    OutputBuffer buffer(pipe.write_end);
    const Bytes first(OutputBuffer::capacity - 10, 0x11);
    const Bytes second(20, 0x22);
    ASSERT_EQ(run_async(buffer.write(first)), first.size());
    EXPECT_EQ(pipe.waiting(), 0u);

    EXPECT_EQ(run_async(buffer.write(second)), second.size());
    EXPECT_EQ(buffer.held(), second.size());
    EXPECT_EQ(pipe.take(first.size()), first);
    ASSERT_TRUE(run_async(buffer.flush()));
    EXPECT_EQ(pipe.take(second.size()), second);
}

TEST(OutputBuffer, WritesEachPacketWholeAndHoldsNothingAfterIt) {
    Pipe pipe;
    OutputBuffer buffer(pipe.write_end);
    const Bytes payload = {0x0a, 0x02, 0x0a, 0x00};
    for (int i = 0; i < 2; ++i) {
        BufferedOutput output(buffer);
        ASSERT_TRUE(
            run_async(wire::pipes::write_packet(output, std::span<const std::uint8_t>(payload))));
        EXPECT_EQ(buffer.held(), 0u);
    }
    // A line written to the stream by another writer comes after both packets.
    const Bytes line = {'l', 'i', 'n', 'e', '\r', '\n'};
    pipe.put(line);
    const Bytes one = packet(payload);
    Bytes expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(pipe.take(expected.size()), expected);
}

TEST(OutputBuffer, AFailedFlushIsReportedAndKeepsWhatDidNotReachTheStream) {
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Pipe pipe;
    pipe.close_read();
    OutputBuffer buffer(pipe.write_end);
    BufferedOutput output(buffer);
    const Bytes payload = {0x0a, 0x00};
    auto written =
        run_async(wire::pipes::write_packet(output, std::span<const std::uint8_t>(payload)));
    ASSERT_FALSE(written);
    EXPECT_EQ(text::debug_string(written.error()), broken_pipe_write_form());
    EXPECT_EQ(buffer.held(), 10u);
}

#if defined(__linux__)
// A blocking write(2) to a pipe that has put part of its bytes in and sleeps for room returns
// that count when a signal comes: the rest is the writer's to write. (On Windows, WriteFile on a
// blocking pipe ends only with all of its bytes or with an error.)

// A thread of this process that sleeps inside a write(2) to `fd`, or 0.
pid_t thread_sleeping_in_write(NativeHandle fd) {
    char call[64];
    std::snprintf(call, sizeof call, "%ld 0x%lx ", static_cast<long>(SYS_write),
                  static_cast<unsigned long>(fd));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string syscall;
        std::getline(std::ifstream(task.path() / "syscall"), syscall);
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        const std::size_t state = stat.rfind(") ");
        if (syscall.starts_with(call) && state != std::string::npos && stat[state + 2] == 'S')
            return std::stoi(task.path().filename().string());
    }
    return 0;
}

// A signal with a handler that does nothing, for as long as it lives: sent to a thread, it ends
// the system call in which that thread sleeps.
class Interruption {
public:
    Interruption() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        action.sa_flags = SA_RESTART;
        EXPECT_EQ(::sigaction(SIGUSR1, &action, &saved_), 0);
    }
    ~Interruption() { ::sigaction(SIGUSR1, &saved_, nullptr); }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    static bool send(pid_t thread) { return ::tgkill(::getpid(), thread, SIGUSR1) == 0; }

private:
    struct sigaction saved_ {};
};

TEST(OutputBuffer, WritesThatThePipeTakesInPartAreFinished) {
    constexpr std::size_t page = 4096;
    const struct {
        const char* name;
        std::size_t payload;
        // What the reader takes before the write that it interrupts has begun.
        std::size_t before;
    } cases[] = {
        // The packet is held whole until the flush, whose write is the first: the pipe takes a
        // page of it and the write sleeps.
        {"a packet that the buffer holds", 6000, 0},
        // The header is passed on alone; the payload goes straight from the caller's bytes, and
        // the pipe takes a page of it once the header has been read.
        {"a payload larger than the buffer", 3 * OutputBuffer::capacity, 8},
    };
    const Interruption interruption;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        // A pipe of one page, full with a page of the write that sleeps.
        ASSERT_EQ(::fcntl(static_cast<int>(pipe.write_end), F_SETPIPE_SZ, page),
                  static_cast<int>(page));
        Bytes payload(c.payload);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i % 251);
        const Bytes expected = packet(payload);

        Bytes received;
        bool interrupted = false;
        std::thread reader([&] {
            received = pipe.take(c.before);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!interrupted && std::chrono::steady_clock::now() < deadline) {
                if (pipe.waiting() == page)
                    if (const pid_t writer = thread_sleeping_in_write(pipe.write_end))
                        interrupted = Interruption::send(writer);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Then everything, up to the end of the stream.
            const Bytes rest = pipe.take(expected.size() - received.size());
            received.insert(received.end(), rest.begin(), rest.end());
        });
        OutputBuffer buffer(pipe.write_end);
        BufferedOutput output(buffer);
        const auto written =
            run_async(wire::pipes::write_packet(output, std::span<const std::uint8_t>(payload)));
        pipe.close_write();
        reader.join();

        EXPECT_TRUE(interrupted) << "no write slept with part of its bytes in the pipe";
        if (!written)
            ADD_FAILURE() << text::debug_string(written.error());
        EXPECT_EQ(buffer.held(), 0u);
        // The sizes first: a difference of the bytes themselves is long to show.
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
    }
}
#endif

} // namespace
