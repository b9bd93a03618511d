/*
 * Parses endpoint text, opens listening TCP sockets and names connected peers. An Endpoint filled
 * by parseEndpoint can go to listenOn, which replaces its port with the one the system bound, so
 * text() then gives the address really in use. Failures to parse or listen leave their message in
 * why.
 */
#include "simserver/Endpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velt::mdbsim {

std::string Endpoint::text() const {
    // A colon in the host means IPv6, and the brackets keep its colons apart from the port's:
    // "::1" with port 80 gives "[::1]:80".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<Endpoint> parseEndpoint(const std::string& text, std::string& why) {
    Endpoint e;
    std::string portText = text;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:80" close is 4, so the host is the 3 characters from index 1 and the port
        // text starts at index 6.
        const size_t close = text.find("]:");
        if (close == std::string::npos) {
            why = "an IPv6 address is written [ADDRESS]:PORT";
            return std::nullopt;
        }
        e.host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        // A leading colon, as in ":5000", keeps the loopback default; with no colon at all the
        // whole text is taken as the port.
        if (colon > 0)
            e.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    unsigned port = 0;
    const char* end = portText.data() + portText.size();
    auto [p, ec] = std::from_chars(portText.data(), end, port);
    // p must reach the end, which refuses "80x"; a sign is refused too, as from_chars reads an
    // unsigned number. The empty host catches "[]:80".
    if (portText.empty() || ec != std::errc() || p != end || port > 65535 || e.host.empty()) {
        why = "'" + text + "' is not HOST:PORT or PORT (0-65535)";
        return std::nullopt;
    }
    e.port = static_cast<uint16_t>(port);
    return e;
}

int listenOn(Endpoint& endpoint, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int g =
        ::getaddrinfo(endpoint.host.c_str(), std::to_string(endpoint.port).c_str(), &hints, &list);
    if (g != 0) {
        why = endpoint.text() + ": " + ::gai_strerror(g);
        return -1;
    }
    int fd = -1;
    // why is filled before the first attempt and not cleared on success, so callers must go by the
    // returned descriptor.
    why = endpoint.text() + ": no address";
    // A host may resolve to several addresses; the first one that both binds and listens ends the
    // loop.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            why = endpoint.text() + ": " + std::strerror(errno);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
            // errno is read before close, which may overwrite it.
            why = endpoint.text() + ": " + std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0)
        return -1;
    // With port 0 the system picks the port, so it is read back from the socket and converted from
    // network byte order.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
        if (bound.ss_family == AF_INET)
            endpoint.port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        else if (bound.ss_family == AF_INET6)
            endpoint.port = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    return fd;
}

std::string peerName(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return "?";
    char host[NI_MAXHOST];
    char serv[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    Endpoint e{host, 0};
    std::from_chars(serv, serv + std::strlen(serv), e.port);
    return e.text();
}

} // namespace velt::mdbsim
