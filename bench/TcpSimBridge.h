#pragma once

#include "sim/SimBus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace bench {

// A TCP bus bridge on 127.0.0.1 in front of the simulated bus with its three devices: the library
// reaches them over a tcp: port, with the stream line's timeouts, as it would a real bridge. Each
// word travels as two bytes, low byte first, the mode bit in bit 0 of the second. Serves one
// connection at a time.
class TcpSimBridge {
public:
    TcpSimBridge();
    ~TcpSimBridge();
    TcpSimBridge(const TcpSimBridge&) = delete;
    TcpSimBridge& operator=(const TcpSimBridge&) = delete;

    bool ok() const { return m_listen >= 0; }
    uint16_t port() const { return m_port; }
    // Works the simulated devices between words.
    void use(const std::function<void(ravlok::sim::SimBus&)>& f);

private:
    void run();
    void serve(int fd);

    std::unique_ptr<ravlok::sim::SimBus> m_bus;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace bench
