#pragma once

#include "Ravlok32.h"
#include "api/PortMap.h"
#include "devices/DeviceSession.h"
#include "devices/Ledger.h"
#include "link/MdbLink.h"
#include "link/Reconnect.h"
#include "link/Trace.h"
#include "link/Transport.h"
#include "sim/SimBus.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ravlok::api {

// The one state of the library behind the exported operations: the bus, the trace, the ledger
// and the device sessions. Every operation holds lock() for its whole run, so the scan thread's
// CheckMDB and the GUI thread's calls never meet on the bus. The lock is recursive: an operation
// may call another method here while holding it.
class Library {
public:
    static Library& instance();

    std::unique_lock<std::recursive_mutex> lock() {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

    // The bus operations (each takes the lock itself).
    int open(int32_t port);
    int close();
    int resetDevices();
    int check(int32_t address, TMDBDevice* device);
    int setAux(uint8_t value, uint8_t mask);
    int credit(double* credit, int32_t mode);
    int coinStat(TMDBStat* stat, int32_t mode);
    int billStat(TMDBStat* stat, int32_t mode);
    // The text for a code, with the detail of the last failure with that code; valid until the
    // calling thread's next call.
    const char* message(int32_t code);

    // Records the detail for a failure and returns its code. Call with the lock held or not.
    // The credit, the statistics and the texts do not take the bus lock: a payout may hold it
    // for seconds.
    int fail(int code, std::string detail);
    // MDB_ERR_NOT_OPEN (with its detail) while the bus is closed, else MDB_OK.
    int requireOpen();

    // Hold lock() while using these.
    bool isOpen() const { return m_link != nullptr; }
    link::MdbLink* link() { return m_link.get(); }
    link::TraceRing& trace() { return m_trace; }
    devices::Ledger& ledger() { return m_ledger; }
    // The session CheckMDB initialised at a bus address (0-15), or null.
    devices::DeviceSession* session(int busAddress);
    template <class T> T* sessionAs(int busAddress) {
        return dynamic_cast<T*>(session(busAddress));
    }
    // The simulated bus while the bus open is "sim", else null.
    sim::SimBus* simBus() { return m_sim; }

    // What the debug window shows of the bus. Read without lock(), which a scan or a silent
    // device holds for long while the window runs on the GUI thread.
    struct BusSnapshot {
        bool open = false;
        bool simulated = false;
        std::string description;    // "simulated bus", "/dev/ttyS0", ...
        std::string port;           // the port and its entry in the port map: "COM1 = sim"
        std::optional<uint8_t> aux; // the auxiliary outputs, where there are any
        uint64_t opened = 0;        // counts bus opens, so a new bus tells from the last
        std::shared_ptr<link::LineHealth> health; // a line that reconnects by itself, else null
    };
    BusSnapshot busSnapshot() const;
    // Runs use on the simulated bus under the bus's own lock, not lock(): the simulator only
    // waits for the word the link is passing. False (use not called) without a simulated bus.
    bool withSimBus(const std::function<void(sim::SimBus&)>& use);

private:
    Library() = default;
    int readStat(TMDBStat* stat, int32_t mode, bool coins);
    void note(const std::string& text);
    // Hands the bus state to busSnapshot() and withSimBus(); call with lock() held.
    void publish();
    // A tcp: or usb: line wrapped so that it reconnects by itself; null with error and detail
    // set when the first connection fails.
    std::unique_ptr<link::Transport> reconnecting(const PortTarget& target, int& error,
                                                  std::string& detail);
    // Sets every device up again once the line has come back; call with lock() held.
    void setUpAfterReconnect();

    std::recursive_mutex m_mutex;
    link::TraceRing m_trace;
    devices::Ledger m_ledger;
    std::unique_ptr<link::Transport> m_transport;
    std::unique_ptr<link::MdbLink> m_link;
    sim::SimBus* m_sim = nullptr;
    std::array<std::unique_ptr<devices::DeviceSession>, 16> m_sessions;
    std::mutex m_detailMutex; // for m_details only; never wait for the bus under it
    std::map<int, std::string> m_details;
    mutable std::mutex m_viewMutex;
    BusSnapshot m_view;
    sim::SimBus* m_viewSim = nullptr;           // m_sim, for withSimBus()
    std::string m_portText;                     // "COM1 = sim", for texts
    std::shared_ptr<link::LineHealth> m_health; // of a line that reconnects, else null
    uint64_t m_reconnectsSeen = 0;
    bool m_settingUp = false;
};

} // namespace ravlok::api
