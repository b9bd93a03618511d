/*
 * Wraps a Transport so that a failed connection is dropped and later replaced without the caller
 * reopening anything. Each operation first asks line() for a connection, which may make one new
 * attempt if the wait is over; if there is none, the operation fails at once. An I/O failure
 * during an operation goes to lost(), which starts the back-off. There is no background thread, so
 * reconnecting happens only when someone uses the line.
 */
#include "link/Reconnect.h"

#include "Ravlok32.h"
#include "link/Clock.h"

#include <algorithm>

namespace ravlok::link {

namespace {

// Cuts to tenths and drops a zero tenth: 250 ms reads "0.2 s", 8000 ms reads "8 s".
std::string seconds(std::chrono::milliseconds t) {
    const auto tenths = t.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " s";
}

} // namespace

// line must not be null. The description and the aux capability are read from m_line, already
// filled because it is declared first, and kept so that both can be answered while the line is
// down.
ReconnectingTransport::ReconnectingTransport(std::unique_ptr<Transport> line, Connect connect,
                                             std::function<void(const std::string&)> note,
                                             std::shared_ptr<LineHealth> health,
                                             std::function<uint64_t()> clock)
    : m_line(std::move(line)), m_connect(std::move(connect)), m_note(std::move(note)),
      m_health(std::move(health)), m_clock(clock ? std::move(clock) : nowUs),
      m_description(m_line->describe()), m_hadAux(m_line->hasAuxOutputs()) {}

// Destroys the transport, so a pointer obtained from line() must not be used afterwards.
void ReconnectingTransport::lost(const std::string& why) {
    m_line.reset(); // closes the dead connection
    m_wait = kFirstWait;
    m_nextTryUs = m_clock() + static_cast<uint64_t>(m_wait.count()) * 1000;
    // Starting from the current view carries the reconnects count over.
    LineHealth::View v = m_health->view();
    v.lost = true;
    v.why = why;
    v.attempts = 0;
    m_health->set(v);
    m_note("line lost: " + why + "; reconnecting to " + m_description + " (every " +
           seconds(kFirstWait) + " at first, at most every " + seconds(kLongestWait) + ")");
}

Transport* ReconnectingTransport::line() {
    if (m_line)
        return m_line.get();
    const uint64_t now = m_clock();
    if (now < m_nextTryUs)
        return nullptr;
    int error = MDB_OK;
    std::string detail;
    m_line = m_connect(error, detail);
    LineHealth::View v = m_health->view();
    ++v.attempts;
    if (!m_line) {
        // After the first try at 250 ms, failures give waits of 500, 1000, 2000, 4000 and then
        // 8000 ms.
        m_wait = std::min(m_wait * 2, kLongestWait);
        // Reads the clock again, so time spent in a slow connect does not shorten the wait.
        m_nextTryUs = m_clock() + static_cast<uint64_t>(m_wait.count()) * 1000;
        m_health->set(v);
        m_note("reconnect " + std::to_string(v.attempts) + " failed" +
               (detail.empty() ? std::string() : ": " + detail) + "; next try in " +
               seconds(m_wait));
        return nullptr;
    }
    // Must come before attempts is cleared, as the text reports it.
    m_note("line back: " + m_description + " after " + std::to_string(v.attempts) +
           (v.attempts == 1 ? " try" : " tries") + "; the devices are set up again");
    v.lost = false;
    v.why.clear();
    v.attempts = 0;
    ++v.reconnects;
    m_health->set(v);
    return m_line.get();
}

Exchange ReconnectingTransport::transact(std::span<const uint8_t> request) {
    Transport* t = line();
    if (!t) {
        Exchange ex;
        ex.outcome = Outcome::Disconnected;
        ex.startUs = ex.endUs = m_clock();
        return ex;
    }
    Exchange ex = t->transact(request);
    // The failed exchange is still returned as it is; the request is not resent on a new
    // connection.
    if (ex.outcome == Outcome::Disconnected)
        lost("the connection to " + m_description + " failed");
    return ex;
}

int ReconnectingTransport::busReset() {
    Transport* t = line();
    if (!t)
        return MDB_ERR_IO;
    const int r = t->busReset();
    // Other errors, such as a line that cannot send a break, keep the connection.
    if (r == MDB_ERR_IO)
        lost("the connection to " + m_description + " failed during the bus reset");
    return r;
}

bool ReconnectingTransport::hasAuxOutputs() const {
    return m_hadAux;
}

int ReconnectingTransport::setAuxOutputs(uint8_t value, uint8_t mask) {
    Transport* t = line();
    if (!t)
        return MDB_ERR_IO;
    const int r = t->setAuxOutputs(value, mask);
    if (r == MDB_ERR_IO)
        lost("the connection to " + m_description + " failed");
    return r;
}

std::chrono::microseconds ReconnectingTransport::retryBudget() const {
    // While the line is down there is no transport to ask, so a fixed 100 ms stands in.
    return m_line ? m_line->retryBudget() : std::chrono::milliseconds(100);
}

} // namespace ravlok::link
