#include "runtime/join_set.hpp"
#include "runtime/named_pipe.hpp"
#include "support/refusing_sink.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"

#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using runtime::NamedPipeListener;
using runtime::PipeName;

using namespace std::string_literals;

TEST(PipeName, PrintsEveryCharacterWithTheTerminatingNul) {
    struct Case {
        std::string name;
        std::string printed;
    };
    const Case cases[] = {
        {"larkspan_operator.sock", R"(Name(NamedPipe("\\\\.\\pipe\\larkspan_operator.sock\0")))"},
        {"larkspan_O'Brien.sock", R"(Name(NamedPipe("\\\\.\\pipe\\larkspan_O\'Brien.sock\0")))"},
        {"a\"b\tc", R"(Name(NamedPipe("\\\\.\\pipe\\a\"b\tc\0")))"},
    };
    for (const Case& c : cases) {
        const auto name = PipeName::from_name(c.name);
        ASSERT_TRUE(name) << c.name;
        EXPECT_EQ(text::debug_string(*name), c.printed);
        test_support::expect_form_stops_at_each_refusal(*name);
        EXPECT_EQ(name->path(), R"(\\.\pipe\)" + c.name);
    }
}

TEST(PipeName, ANulInTheNameIsRefusedWithItsPositionInUtf16Units) {
    struct Case {
        std::string name;
        int position;
    };
    const Case cases[] = {
        {"\0"s, 9},
        {"larkspan_a\0b.sock"s, 19},
        // é takes one UTF-16 unit, the emoji two.
        {"\xC3\xA9\0"s, 10},
        {"\xF0\x9F\x98\x80\0"s, 11},
    };
    for (const Case& c : cases) {
        const auto name = PipeName::from_name(c.name);
        ASSERT_FALSE(name);
        EXPECT_EQ(text::debug_string(name.error()),
                  "Custom { kind: InvalidInput, error: \"invalid named pipe path: invalid nul "
                  "value found at position " +
                      std::to_string(c.position) + "\" }");
    }
}

// A pipe name of this test process alone.
PipeName private_name(const std::string& tag) {
    return *PipeName::from_name("larkspan_test_" + tag + "_" + std::to_string(::getpid()));
}

// Connects a client to `name`; gives its descriptor, or -1.
int connect_client(const PipeName& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.path().data(), name.path().size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.path().size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(NamedPipeListener, TheFirstInstanceIsExclusiveAndItsReleaseFreesTheName) {
    asio::io_context context;
    const PipeName name = private_name("exclusive");
    {
        auto first = NamedPipeListener::create(context.get_executor(), name);
        ASSERT_TRUE(first);
        const auto second = NamedPipeListener::create(context.get_executor(), name);
        ASSERT_FALSE(second);
        EXPECT_EQ(text::debug_string(second.error()),
                  "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
    }
    EXPECT_EQ(connect_client(name), -1);
    EXPECT_TRUE(NamedPipeListener::create(context.get_executor(), name));
}

TEST(NamedPipeListener, AcceptsAClientThatClosedAlreadyAndClosesAConnectionByItsHalves) {
    const PipeName name = private_name("accept");
    test_support::run_async([&]() -> runtime::Async<int> {
        auto listener = NamedPipeListener::create(co_await asio::this_coro::executor, name);
        EXPECT_TRUE(listener);

        // Connected and gone before the accept saw it: still a connection.
        ::close(connect_client(name));
        EXPECT_TRUE(co_await listener->accept());

        const int client = connect_client(name);
        EXPECT_GE(client, 0);
        auto accepted = co_await listener->accept();
        EXPECT_TRUE(accepted);
        runtime::ConnectionHalves halves = std::move(*accepted).split();
        { runtime::ConnectionWriteHalf sending = std::move(halves.sending); }
        char byte = 0;
        // The client reads the end of the stream, without a byte.
        EXPECT_EQ(::recv(client, &byte, 1, 0), 0);
        ::close(client);
        co_return 0;
    }());
}

TEST(NamedPipeListener, ReleasingATaskThatWaitsForAClientReleasesTheEndpointAtOnce) {
    asio::io_context context;
    const PipeName name = private_name("task");
    auto listener = NamedPipeListener::create(context.get_executor(), name);
    ASSERT_TRUE(listener);
    auto shared = std::make_shared<NamedPipeListener>(std::move(*listener));
    bool accepted = false;
    {
        runtime::JoinSet<int> set;
        set.spawn(
            context.get_executor(),
            [](std::shared_ptr<NamedPipeListener> listener, bool& accepted) -> runtime::Async<int> {
                accepted = static_cast<bool>(co_await listener->accept());
                co_return 0;
            }(std::move(shared), accepted));
        context.poll();
        ASSERT_FALSE(context.stopped());
    }
    // The task held the last reference: the name is free again.
    EXPECT_TRUE(NamedPipeListener::create(context.get_executor(), name));
    context.run();
    EXPECT_FALSE(accepted);
}

} // namespace
