#pragma once

// A client of the named-pipe server, for its tests: on Linux a Unix socket that connects to the
// abstract address of the pipe's path, on Windows a file handle that opens the pipe by name.

#include "runtime/named_pipe.hpp"

#include <utility>

#if defined(_WIN32)
#include "runtime/utf16.hpp"

#include <string>
#include <windows.h>
#else
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace test_support {

class PipeClient {
public:
    // Opens the pipe `name`; the client is not connected when nobody serves the name.
    explicit PipeClient(const runtime::PipeName& name) {
#if defined(_WIN32)
        const std::u16string path = runtime::utf16_from_utf8(name.path());
        const std::wstring wide(path.begin(), path.end());
        handle_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
#else
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.path().data(), name.path().size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.path().size());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0)
            close();
#endif
    }
    PipeClient(PipeClient&& other) noexcept
#if defined(_WIN32)
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)){}
#else
        : fd_(std::exchange(other.fd_, -1)) {
    }
#endif
          PipeClient
          & operator=(PipeClient&&) = delete;
    ~PipeClient() {
        close();
    }

    bool connected() const {
#if defined(_WIN32)
        return handle_ != INVALID_HANDLE_VALUE;
#else
        return fd_ >= 0;
#endif
    }

    // Waits for the server's side to end: true when the stream ends without a byte.
    bool reads_end_of_stream() {
        char byte = 0;
#if defined(_WIN32)
        DWORD placed = 0;
        // A server that disconnected or closed its instance fails the read without a byte.
        return !::ReadFile(handle_, &byte, 1, &placed, nullptr) && placed == 0;
#else
        return ::recv(fd_, &byte, 1, 0) == 0;
#endif
    }

    void close() {
#if defined(_WIN32)
        if (handle_ != INVALID_HANDLE_VALUE)
            (void)::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
#else
        if (fd_ >= 0)
            (void)::close(std::exchange(fd_, -1));
#endif
    }

private:
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

} // namespace test_support
