/*
 * Carries out the bus-wide operations on the one Library object. open() turns a COM number into a
 * transport through the port map and puts the MdbLink on top; check() then fills one session slot
 * per bus address, and close() takes everything down in reverse. Most bus operations start with
 * requireOpen(), which also sets the devices up again after a reconnect. Failures leave a detail
 * by code for message() to add. The bus lock guards the working state, while publish() copies what
 * other threads may see under a separate view lock.
 */
#include "api/Library.h"
#include "api/TraceSettings.h"

#include "api/ErrorTexts.h"
#include "api/PortMap.h"
#include "devices/DeviceRegistry.h"
#include "devices/Probe.h"
#include "link/Clock.h"
#include "link/Ports.h"
#include "link/Reconnect.h"
#include "link/TcpWordPort.h"
#include "link/WordFramer.h"
#include "sim/DefaultSimBus.h"

#include <cstdio>

namespace ravlok::api {
namespace {

// open() accepts 1 to this value, so COM0 and COM256 are refused before the port map is read.
constexpr int kMaxComPort = 255;

std::string busAddressText(int address) {
    char buf[48];
    // MDB carries the address in the upper five bits of the command byte, hence the factor 8:
    // address 2 reads "bus address 2 (MDB 0x10)".
    std::snprintf(buf, sizeof buf, "bus address %d (MDB 0x%02X)", address, address * 8);
    return buf;
}

} // namespace

// The object is built on the first call; the language makes that first call safe when threads race
// for it.
Library& Library::instance() {
    static Library library;
    return library;
}

int Library::fail(int code, std::string detail) {
    std::lock_guard guard(m_detailMutex);
    // One detail is kept per code, and the newest wins. An empty detail therefore also wipes an
    // older one, so message() does not show a stale cause.
    m_details[code] = std::move(detail);
    return code;
}

// Call this after the members have changed, since it reads them to build the view. The snapshot is
// filled before the view lock is taken, which keeps that lock short.
void Library::publish() {
    BusSnapshot view;
    view.open = isOpen();
    if (view.open) {
        view.simulated = m_sim != nullptr;
        view.description = m_transport->describe();
        view.port = m_portText;
        if (m_sim)
            view.aux = static_cast<uint8_t>(m_sim->auxOutputs() & sim::SimBus::kAuxMask);
        view.health = m_health;
    }
    std::lock_guard guard(m_viewMutex);
    // Only the step from closed to open counts. A first open gives 1, a publish() from setAux()
    // keeps 1, close() keeps 1, and the next open gives 2.
    view.opened = m_view.opened + (view.open && !m_view.open ? 1 : 0);
    m_view = std::move(view);
    m_viewSim = m_sim;
}

Library::BusSnapshot Library::busSnapshot() const {
    std::lock_guard guard(m_viewMutex);
    return m_view;
}

bool Library::withSimBus(const std::function<void(sim::SimBus&)>& use) {
    // The view lock keeps the bus from being closed under use; close() takes it after lock().
    std::lock_guard guard(m_viewMutex);
    // This reads m_viewSim and not m_sim, because m_sim belongs to lock(), which is not held here.
    if (!m_viewSim)
        return false;
    const std::lock_guard simGuard(m_viewSim->mutex());
    use(*m_viewSim);
    return true;
}

int Library::requireOpen() {
    auto guard = lock();
    if (!isOpen())
        return fail(MDB_ERR_NOT_OPEN, {});
    // Operations that begin with requireOpen() thus find the devices set up again before they send
    // anything of their own.
    setUpAfterReconnect();
    return MDB_OK;
}

void Library::setUpAfterReconnect() {
    // The bus lock is recursive and would let a nested call from start() through, so m_settingUp
    // is what stops a second round inside the first.
    if (!m_health || m_settingUp)
        return;
    const uint64_t reconnects = m_health->view().reconnects;
    if (reconnects == m_reconnectsSeen)
        return;
    // The count is stored before the sessions start. If the line drops and returns during the
    // setup, the counts differ again and the next requireOpen() runs another round. Several
    // reconnects between two operations cost one round.
    m_reconnectsSeen = reconnects;
    // The devices may have reset or given up on the master while the line was down: each is set
    // up again (with its enables where a window has it open); the ledger keeps the credit.
    m_settingUp = true;
    for (auto& s : m_sessions)
        if (s)
            s->start();
    m_settingUp = false;
}

devices::DeviceSession* Library::session(int busAddress) {
    // An address outside 0 to 15 and a slot without a session both give null.
    if (busAddress < 0 || busAddress >= static_cast<int>(m_sessions.size()))
        return nullptr;
    return m_sessions[static_cast<size_t>(busAddress)].get();
}

void Library::note(const std::string& text) {
    link::TraceEntry e;
    e.timeUs = link::nowUs();
    e.direction = link::TraceEntry::Direction::Note;
    e.text = text;
    m_trace.add(std::move(e));
}

std::unique_ptr<link::Transport> Library::reconnecting(const PortTarget& target, int& error,
                                                       std::string& detail) {
    // A network bridge or a USB interface can drop and come back: the library reconnects it.
    auto connect = [target](int& e, std::string& d) -> std::unique_ptr<link::Transport> {
        if (target.kind == PortTarget::Kind::Usb)
            return link::openUsbInterface(target.path, e, d);
        if (auto line = link::TcpWordPort::connect(target.path, target.port, e, d))
            return std::make_unique<link::WordFramer>(std::move(line), link::kStreamTiming);
        return nullptr;
    };
    // The first connection is made here, so a wrong host or path fails open() at once instead of
    // starting a reconnect loop.
    auto first = connect(error, detail);
    if (!first)
        return nullptr;
    auto health = std::make_shared<link::LineHealth>();
    m_health = health;
    m_reconnectsSeen = 0;
    return std::make_unique<link::ReconnectingTransport>(
        std::move(first), connect, [this](const std::string& text) { note(text); },
        std::move(health));
}

// Everything is built in locals, and the members are set once a transport exists, so a failed open
// leaves the bus closed and can be repeated.
int Library::open(int32_t port) {
    auto guard = lock();
    if (isOpen())
        return fail(MDB_ERR_ALREADY_OPEN, "on " + m_portText);
    if (port < 1 || port > kMaxComPort)
        return fail(MDB_ERR_BAD_ARGUMENT,
                    "COM" + std::to_string(port) + " is no serial port number");

    const std::string com = "COM" + std::to_string(port);
    PortTarget target;
    std::string why;
    if (!lookUpPort(port, target, why))
        return fail(MDB_ERR_PORT_CONFIG,
                    com + " = \"" + target.value + "\" in " + portMapPath() + ": " + why);

    int error = MDB_ERR_PORT_OPEN;
    std::string detail;
    std::unique_ptr<link::Transport> transport;
    sim::SimBus* simBus = nullptr;
    switch (target.kind) {
    case PortTarget::Kind::Sim: {
        auto bus = sim::makeDefaultSimBus();
        // The raw pointer is taken before the move. The framer owns the bus from then on, so
        // simBus is valid only as long as the transport.
        simBus = bus.get();
        transport = std::make_unique<link::WordFramer>(std::move(bus), link::kBusTiming);
        break;
    }
    case PortTarget::Kind::Uart:
        if (auto line = link::openUartPort(target.path, error, detail))
            transport = std::make_unique<link::WordFramer>(std::move(line), link::kUartTiming);
        break;
    case PortTarget::Kind::Usb:
    case PortTarget::Kind::Tcp:
        transport = reconnecting(target, error, detail);
        break;
    }
    if (!transport) {
        if (error == MDB_OK)
            error = MDB_ERR_PORT_OPEN;
        return fail(error, com + " = " + target.value + (detail.empty() ? "" : ": " + detail));
    }
    m_transport = std::move(transport);
    m_sim = simBus;
    // The link refers to *m_transport, so the transport must be in place first and must outlive
    // the link. Setting m_link is also what makes isOpen() true.
    m_link = std::make_unique<link::MdbLink>(*m_transport, &m_trace);
    m_portText = com + " = " + target.value;
    m_trace.setCapacity(traceCapacitySetting());
    note("bus open: " + m_portText + " (" + m_transport->describe() + ")");
    publish();
    return MDB_OK;
}

int Library::close() {
    auto guard = lock();
    if (!isOpen())
        return fail(MDB_ERR_NOT_OPEN, "nothing to close");
    // Sessions go first, then the link they work over, and the transport last.
    for (auto& s : m_sessions)
        s.reset();
    m_link.reset();
    m_sim = nullptr;
    m_health.reset();
    // With m_link gone this publishes a closed view and a null m_viewSim. It also waits for a
    // withSimBus() call in progress, so the bus is not freed under it.
    publish(); // before the simulated bus goes
    m_transport.reset();
    note("bus closed: " + m_portText);
    return MDB_OK;
}

int Library::resetDevices() {
    auto guard = lock();
    if (const int r = requireOpen())
        return r;
    int r = m_link->busReset();
    bool answered = false;
    if (r == MDB_ERR_UNSUPPORTED) {
        // The line cannot send a break: reset every supported device by its RESET command.
        r = MDB_OK;
        for (int a = 0; a < 16; ++a) {
            if (devices::deviceKindAt(a).kind == devices::DeviceKind::None)
                continue;
            // The low three bits select the command and 0 is RESET, so address 1 sends 0x08.
            const uint8_t request[] = {static_cast<uint8_t>(a << 3)};
            const link::Outcome o = m_link->transact(request, link::Repeat::Once).outcome;
            // A lost line is remembered but the loop goes on. Any outcome other than this and a
            // timeout shows that something is there.
            if (o == link::Outcome::Disconnected)
                r = MDB_ERR_IO;
            else if (o != link::Outcome::Timeout)
                answered = true;
        }
    }
    if (r != MDB_OK)
        return fail(r, "bus reset on " + m_portText);
    // Every device is back in its power-up state: bring the known ones up again. One that does
    // not answer stays known and is set up again when it answers, as after any silence.
    bool anySession = false;
    for (auto& s : m_sessions) {
        if (!s)
            continue;
        anySession = true;
        // A device whose start() failed still counts as having answered unless its state is
        // NoResponse.
        if (s->start() == MDB_OK || s->state() != devices::DeviceSession::State::NoResponse)
            answered = true;
    }
    // Silence is an error only when some session was known; a bus without sessions gives MDB_OK.
    if (anySession && !answered)
        return fail(MDB_ERR_RESET_UNANSWERED, "on " + m_portText);
    return MDB_OK;
}

int Library::check(int32_t address, TMDBDevice* device) {
    auto guard = lock();
    if (!device)
        return fail(MDB_ERR_NULL_POINTER, "CheckMDB needs a TMDBDevice record");
    if (address < 0 || address > 15)
        return fail(MDB_ERR_BAD_ARGUMENT,
                    "bus address " + std::to_string(address) + " is not between 0 and 15");
    if (const int r = requireOpen())
        return r;
    devices::ProbeResult probe = devices::probeAddress(*m_link, m_ledger, address);
    *device = TMDBDevice{};
    device->Present = probe.present ? 1 : 0;
    device->Usable = probe.usable ? 1 : 0;
    for (size_t i = 0; i < 3 && i < probe.manufacturerCode.size(); ++i)
        device->ManufacturerCode[i] = probe.manufacturerCode[i];
    // The slot takes whatever the probe found, so an earlier session at this address is destroyed,
    // and a null probe.session empties the slot.
    m_sessions[static_cast<size_t>(address)] = std::move(probe.session);
    if (probe.result == MDB_OK)
        return MDB_OK;
    const std::string where = busAddressText(address);
    if (!probe.present)
        return fail(probe.result,
                    probe.result == MDB_ERR_NO_RESPONSE ? "nothing answered at " + where : where);
    return fail(probe.result, "the " + std::string(devices::deviceKindAt(address).name) + " at " +
                                  where + " did not start");
}

int Library::setAux(uint8_t value, uint8_t mask) {
    auto guard = lock();
    if (const int r = requireOpen())
        return r;
    if (!m_transport->hasAuxOutputs())
        return fail(MDB_ERR_NO_AUX_OUTPUTS, m_portText);
    const int r = m_transport->setAuxOutputs(value, mask);
    // This comes before the result is checked, so the view follows the simulator's outputs either
    // way.
    publish();
    if (r != MDB_OK)
        return fail(r, r == MDB_ERR_BAD_ARGUMENT ? "the interface has four outputs (mask 0x0F)"
                                                 : m_portText);
    return MDB_OK;
}

int Library::credit(double* credit, int32_t mode) {
    // Not under the bus lock: the credit can be read while a payout runs.
    if (mode == 0) {
        if (!credit)
            return fail(MDB_ERR_NULL_POINTER, "GetMDBCredit needs a place for the credit");
        *credit = m_ledger.credit().toCurrency();
        return MDB_OK;
    }
    if (mode == -1) {
        m_ledger.clearCredit();
        // Clearing works without a place for the credit; only reading needs one.
        if (credit)
            *credit = 0;
        return MDB_OK;
    }
    return fail(MDB_ERR_BAD_ARGUMENT, "mode " + std::to_string(mode) + ": 0 reads, -1 clears");
}

int Library::readStat(TMDBStat* stat, int32_t mode, bool coins) {
    // The mode is judged before the pointer. After a clear, a given stat receives the statistics
    // as they stand then.
    if (mode == -1) {
        coins ? m_ledger.clearCoinStat() : m_ledger.clearBillStat();
    } else if (mode != 0) {
        return fail(MDB_ERR_BAD_ARGUMENT, "mode " + std::to_string(mode) + ": 0 reads, -1 clears");
    } else if (!stat) {
        return fail(MDB_ERR_NULL_POINTER, "the statistics need a TMDBStat record");
    }
    if (stat)
        *stat = coins ? m_ledger.coinStat() : m_ledger.billStat();
    return MDB_OK;
}

int Library::coinStat(TMDBStat* stat, int32_t mode) {
    return readStat(stat, mode, true);
}

int Library::billStat(TMDBStat* stat, int32_t mode) {
    return readStat(stat, mode, false);
}

const char* Library::message(int32_t code) {
    // Each thread has its own string, so another thread's call cannot change the text behind a
    // returned pointer.
    thread_local std::string text;
    std::lock_guard guard(m_detailMutex);
    text = errorText(code);
    if (!knownCode(code))
        text += " (" + std::to_string(code) + ")";
    if (code != MDB_OK) {
        // find() is used because operator[] would add an empty entry for each code asked about.
        if (auto it = m_details.find(code); it != m_details.end() && !it->second.empty())
            text += ": " + it->second;
    }
    return text.c_str();
}

} // namespace ravlok::api
