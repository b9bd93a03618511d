#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A network bus interface between the program and velt-mdb-sim, on a thread of its own: it
// forwards the bytes both ways on a fixed loopback port. pull() is its plug pulled (every
// connection drops, nothing answers on the port); plugIn() puts it back on the same port.
class TcpBridge {
public:
    explicit TcpBridge(uint16_t target);
    ~TcpBridge();
    TcpBridge(const TcpBridge&) = delete;
    TcpBridge& operator=(const TcpBridge&) = delete;

    uint16_t port() const { return m_port; }
    void pull();
    void plugIn();

private:
    void run();
    void listen();
    void dropAll();

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::vector<std::pair<int, int>> m_pairs; // program side, simulator side
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
