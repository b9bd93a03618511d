#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velt::mdbsim {

// Where to listen: "HOST:PORT", "[v6]:PORT" or just "PORT" (loopback). Port 0 takes a free one.
struct Endpoint {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string text() const;
};

std::optional<Endpoint> parseEndpoint(const std::string& text, std::string& why);

// A listening TCP socket for the endpoint; the port chosen is written back into it. -1 on
// failure with why set.
int listenOn(Endpoint& endpoint, std::string& why);

// The peer's address of a connected socket, for the log.
std::string peerName(int fd);

} // namespace velt::mdbsim
