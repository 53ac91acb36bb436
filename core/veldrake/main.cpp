// The worker: answers every Request packet on standard input with one ResponseEnvelope packet on
// standard output, in order, until a read or a write fails.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/path_text.hpp"
#include "runtime/program.hpp"
#include "runtime/runtime.hpp"
#include "runtime/stdio.hpp"
#include "text/text_sink.hpp"
#include "veldrake/log.hpp"
#include "veldrake/resource_path.hpp"
#include "veldrake/thumbnail_renderer.hpp"
#include "veldrake/worker_error.hpp"
#include "wire/messages.hpp"
#include "wire/pipes/packet.hpp"

#include <cstddef>
#include <expected>
#include <new>
#include <string>
#include <utility>

namespace veldrake {
namespace {

using MainResult = std::expected<void, WorkerError>;

WorkerError io_error(runtime::IoError error) {
    return WorkerError{WorkerError::IO{std::move(error)}};
}

// Why the worker ends when no memory is left to decode or log a request.
runtime::IoError out_of_memory(std::size_t payload_size) {
    return runtime::IoError::custom(runtime::ErrorKind::OutOfMemory,
                                    "cannot handle a request of " + std::to_string(payload_size) +
                                        " bytes");
}

// The answer to every request: a Response whose metadata is an empty MediaReference and whose
// snapshot is empty. It encodes to 0A 02 0A 00.
wire::ResponseEnvelope fixed_response() {
    wire::Response response;
    response.metadata.emplace();
    return wire::ResponseEnvelope{wire::ResponseEnvelope::Result(std::move(response))};
}

// The answer to a payload that is not a Request, so that every packet read whole is answered
// and a sender can still match answers to requests by their order.
wire::ResponseEnvelope invalid_request_response(std::string message) {
    return wire::ResponseEnvelope{
        wire::ResponseEnvelope::Result(wire::ResponseEnvelope::Error{std::move(message)})};
}

wire::ResponseEnvelope process_request(wire::Request request, const ThumbnailRenderer& renderer) {
    log_form("[veldrake] Handling request: ", request);
    thumbnail_renderer_render(&renderer);
    return fixed_response();
}

runtime::Async<MainResult> async_main() {
    log_line("[veldrake] Started....");

    auto path = resource_path();
    if (!path)
        co_return std::unexpected(std::move(path.error()));

    std::string path_line = "[veldrake] Resource Path: ";
    text::StringSink path_sink(path_line);
    (void)runtime::write_path(path_sink, *path);
    log_line(std::move(path_line));

    // Held here until this routine ends, on whichever path: its release writes the destructor
    // line before the runtime is shut down.
    auto renderer = ThumbnailRenderer::create(std::move(*path));
    if (!renderer)
        co_return std::unexpected(
            WorkerError{WorkerError::ThumbnailEngine{std::move(renderer.error())}});

    for (;;) {
        log_line("[veldrake] Waiting for a request....");

        runtime::IoResult<wire::pipes::PacketBuffer> packet;
        {
            runtime::BufferedInput input = runtime::standard_input();
            packet = co_await wire::pipes::read_packet(input);
        }
        if (!packet)
            co_return std::unexpected(io_error(std::move(packet.error())));

        wire::ResponseEnvelope response;
        // The request is as large as its packet, and so can be more than the memory left: the
        // worker then ends with an error instead of an abort.
        bool out_of_memory_reached = false;
        try {
            if (auto request = wire::Request::decode(packet->bytes())) {
                response = process_request(std::move(*request), renderer->get());
            } else {
                std::string form = text::debug_string(request.error());
                log_line("[veldrake] Invalid request: " + form);
                response = invalid_request_response(std::move(form));
            }
        } catch (const std::bad_alloc&) {
            out_of_memory_reached = true;
        }
        if (out_of_memory_reached)
            co_return std::unexpected(io_error(out_of_memory(packet->bytes().size())));

        // Encoding into an empty buffer always has room.
        wire::Bytes encoded;
        (void)response.encode(encoded);

        runtime::IoResult<> written;
        {
            runtime::BufferedOutput output = runtime::standard_output();
            written = co_await wire::pipes::write_packet(output, std::move(encoded));
        }
        response = wire::ResponseEnvelope();
        *packet = wire::pipes::PacketBuffer();
        if (!written)
            co_return std::unexpected(io_error(std::move(written.error())));
    }
}

} // namespace
} // namespace veldrake

int main() {
    return runtime::run_program(&veldrake::async_main);
}
