#include "runtime/join_set.hpp"
#include "runtime/named_pipe.hpp"
#include "support/pipe_client.hpp"
#include "support/platform.hpp"
#include "support/refusing_sink.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using runtime::Async;
using runtime::NamedPipeListener;
using runtime::PipeName;
using test_support::PipeClient;

using namespace std::string_literals;

TEST(PipeName, PrintsEveryCharacterWithTheTerminatingNul) {
    struct Case {
        std::string name;
        std::string printed;
    };
    // Backslashes and quotes are escaped, a single quote included, and the printed form ends with
    // an escaped NUL that path() leaves out.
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
    // The dereference relies on the tag holding no NUL, which from_name would refuse.
    return *PipeName::from_name("larkspan_test_" + tag + "_" + test_support::process_id());
}

TEST(NamedPipeListener, TheFirstInstanceIsExclusive) {
    if (test_support::running_under_wine())
        GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE: a second first instance of a "
                        "name is not refused there";
    asio::io_context context;
    const PipeName name = private_name("exclusive");
    auto first = NamedPipeListener::create(context.get_executor(), name);
    ASSERT_TRUE(first);
    const auto second = NamedPipeListener::create(context.get_executor(), name);
    // A second listener on a name that already has a live one must fail.
    ASSERT_FALSE(second);
#if defined(_WIN32)
    EXPECT_EQ(text::debug_string(second.error()),
              "Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" }");
#else
    // Here the listener is a socket, so claiming the name a second time fails in the bind with
    // address in use.
    EXPECT_EQ(text::debug_string(second.error()),
              "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
#endif
}

TEST(NamedPipeListener, ClientsReachTheNameUntilTheListenerIsReleased) {
    asio::io_context context;
    const PipeName name = private_name("release");
    {
        auto listener = NamedPipeListener::create(context.get_executor(), name);
        ASSERT_TRUE(listener);
        EXPECT_TRUE(PipeClient(name).connected());
    }
    // Once the listener has left scope, connecting fails and the name can be created again.
    EXPECT_FALSE(PipeClient(name).connected());
    EXPECT_TRUE(NamedPipeListener::create(context.get_executor(), name));
}

TEST(NamedPipeListener, AcceptsAClientThatClosedAlreadyAndClosesAConnectionByItsHalves) {
    const PipeName name = private_name("accept");
    test_support::run_async([&]() -> runtime::Async<int> {
        auto listener = NamedPipeListener::create(co_await asio::this_coro::executor, name);
        EXPECT_TRUE(listener);

        // Connected and gone before the accept saw it: still a connection.
        EXPECT_TRUE(PipeClient(name).connected());
        // A client that connected and closed before the accept ran still completes the accept.
        EXPECT_TRUE(co_await listener->accept());

        PipeClient client(name);
        EXPECT_TRUE(client.connected());
        auto accepted = co_await listener->accept();
        EXPECT_TRUE(accepted);
        // split consumes the connection into a sending half and a receiving half, which are
        // released one at a time below.
        runtime::ConnectionHalves halves = std::move(*accepted).split();
        { runtime::ConnectionWriteHalf sending = std::move(halves.sending); }
#if !defined(_WIN32)
        // A socket ends one direction alone: the client reads the end of the stream at once,
        // without a byte.
        EXPECT_TRUE(client.reads_end_of_stream());
#endif
        { runtime::ConnectionReadHalf receiving = std::move(halves.receiving); }
        // Closed with its last half: the client finds the end without a byte.
        EXPECT_TRUE(client.reads_end_of_stream());
        co_return 0;
    }());
}

// The shared_ptr keeps the listener alive for as long as any accept task holds it.
Async<bool> accept_one(std::shared_ptr<NamedPipeListener> listener) {
    co_return static_cast<bool>(co_await listener->accept());
}

TEST(NamedPipeListener, AcceptsTakeTurnsAndEachLeavesAFreshInstanceWaiting) {
    const PipeName name = private_name("turns");
    test_support::run_async([&]() -> runtime::Async<int> {
        const auto executor = co_await asio::this_coro::executor;
        auto created = NamedPipeListener::create(executor, name);
        EXPECT_TRUE(created);
        auto listener = std::make_shared<NamedPipeListener>(std::move(*created));
        runtime::JoinSet<bool> accepts;
        accepts.spawn(executor, accept_one(listener));
        // Two accepts run at once on one listener.
        accepts.spawn(executor, accept_one(listener));
        // Both accepts have started and wait, one for a client, one for its turn.
        for (int turn = 0; turn < 10; ++turn)
            co_await asio::post(asio::use_awaitable);

        PipeClient first(name);
        EXPECT_TRUE(first.connected());
        const auto one = co_await accepts.join_next();
        // The second client can connect only because the first accept left a new instance waiting.
        PipeClient second(name);
        EXPECT_TRUE(second.connected());
        const auto two = co_await accepts.join_next();
        EXPECT_TRUE(one && one->has_value() && one->value());
        EXPECT_TRUE(two && two->has_value() && two->value());
        co_return 0;
    }());
}

TEST(NamedPipeListener, ReleasingATaskThatWaitsForAClientReleasesTheEndpointAtOnce) {
    asio::io_context context;
    const PipeName name = private_name("task");
    auto listener = NamedPipeListener::create(context.get_executor(), name);
    ASSERT_TRUE(listener);
    // The pointer is moved into the task so that the task holds the only reference to the
    // listener.
    auto shared = std::make_shared<NamedPipeListener>(std::move(*listener));
    bool accepted = false;
    {
        runtime::JoinSet<int> set;
        set.spawn(
            context.get_executor(),
            [](std::shared_ptr<NamedPipeListener> serving, bool& done) -> runtime::Async<int> {
                done = static_cast<bool>(co_await serving->accept());
                co_return 0;
            }(std::move(shared), accepted));
        // poll runs the task until its accept suspends; a loop that has not stopped still has that
        // accept outstanding.
        context.poll();
        ASSERT_FALSE(context.stopped());
    }
    // The task held the last reference: the name is free again.
    EXPECT_FALSE(PipeClient(name).connected());
    EXPECT_TRUE(NamedPipeListener::create(context.get_executor(), name));
    // Draining the loop afterwards shows the destroyed task never resumed to set accepted.
    context.run();
    EXPECT_FALSE(accepted);
}

} // namespace
