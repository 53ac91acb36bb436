#pragma once

// Conversions between the project's messages and libprotobuf's messages of the same schema.

#include "schema.pb.h"
#include "wire/messages.hpp"

#include <string>

namespace interop {

Request to_protobuf(const wire::Request& request);
ResponseEnvelope to_protobuf(const wire::ResponseEnvelope& envelope);

wire::Request from_protobuf(const Request& request);
wire::ResponseEnvelope from_protobuf(const ResponseEnvelope& envelope);

// libprotobuf's bytes for the project's message. Two messages are the same value, bit for bit
// (a NaN's payload and the sign of a zero included), exactly when these bytes are the same.
template <class Message>
std::string protobuf_bytes(const Message& message) {
    return to_protobuf(message).SerializeAsString();
}

} // namespace interop
