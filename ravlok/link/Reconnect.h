#pragma once

#include "link/Transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ravlok::link {

// What can be seen of a line that drops and comes back, from any thread: the debug window and
// the application read it while the bus is busy.
class LineHealth {
public:
    struct View {
        bool lost = false;       // the line failed and is not back yet
        std::string why;         // what failed, for texts
        int attempts = 0;        // reconnections tried since it failed
        uint64_t reconnects = 0; // times it came back since the bus opened
    };
    View view() const {
        std::lock_guard guard(m_mutex);
        return m_view;
    }
    void set(const View& v) {
        std::lock_guard guard(m_mutex);
        m_view = v;
    }

private:
    mutable std::mutex m_mutex;
    View m_view;
};

// A network or USB line that reconnects by itself: when the line fails, every exchange reports
// Disconnected at once, and a new connection is tried with a bounded back-off (the first after
// kFirstWait, then twice as long each time up to kLongestWait). What happens is told through
// note (for the trace) and health.
class ReconnectingTransport : public Transport {
public:
    using Connect = std::function<std::unique_ptr<Transport>(int& error, std::string& detail)>;
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{8000};

    // line: the connection made at open. clock: microseconds, steady (tests pass their own).
    ReconnectingTransport(std::unique_ptr<Transport> line, Connect connect,
                          std::function<void(const std::string&)> note,
                          std::shared_ptr<LineHealth> health, std::function<uint64_t()> clock = {});

    Exchange transact(std::span<const uint8_t> request) override;
    int busReset() override;
    bool hasAuxOutputs() const override;
    int setAuxOutputs(uint8_t value, uint8_t mask) override;
    std::string describe() const override { return m_description; }
    std::chrono::microseconds retryBudget() const override;
    // The connection in use; this wrapper itself while the line is down.
    Transport& framing() override { return m_line ? m_line->framing() : *this; }

private:
    // A line to use, reconnected when one is due; null while it is down.
    Transport* line();
    void lost(const std::string& why);

    std::unique_ptr<Transport> m_line;
    Connect m_connect;
    std::function<void(const std::string&)> m_note;
    std::shared_ptr<LineHealth> m_health;
    std::function<uint64_t()> m_clock;
    std::string m_description;
    bool m_hadAux;
    std::chrono::milliseconds m_wait{kFirstWait};
    uint64_t m_nextTryUs = 0;
};

} // namespace ravlok::link
