#include "link/Trace.h"

#include "link/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ravlok::link {

uint64_t wallClockUs(uint64_t steadyUs) {
    using namespace std::chrono;
    const auto wall = static_cast<uint64_t>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
    const uint64_t steadyNow = nowUs();
    // A stamp from an injected clock can lie ahead of the steady clock: take the wall clock now.
    const uint64_t age = steadyUs <= steadyNow ? steadyNow - steadyUs : 0;
    return age < wall ? wall - age : wall;
}

TraceRing::TraceRing(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {
    m_ring.reserve(std::min<size_t>(m_capacity, 1024));
}

void TraceRing::add(TraceEntry entry) {
    if (entry.wallUs == 0)
        entry.wallUs = wallClockUs(entry.timeUs);
    std::lock_guard lock(m_mutex);
    entry.seq = m_nextSeq++;
    if (m_ring.size() < m_capacity) {
        m_ring.push_back(std::move(entry));
        return;
    }
    m_ring[m_head] = std::move(entry);
    m_head = (m_head + 1) % m_capacity;
}

std::vector<TraceEntry> TraceRing::since(uint64_t after) const {
    return since(after, SIZE_MAX);
}

std::vector<TraceEntry> TraceRing::since(uint64_t after, size_t limit) const {
    std::lock_guard lock(m_mutex);
    std::vector<TraceEntry> out;
    const size_t n = m_ring.size();
    if (n == 0)
        return out;
    // Numbers in the ring run without gaps from the oldest: start right at the first new one, so
    // that a viewer polling a ring of a million entries copies only what is new.
    const uint64_t oldest = m_ring[m_head % n].seq;
    const size_t skip =
        after < oldest ? 0 : static_cast<size_t>(std::min<uint64_t>(after - oldest + 1, n));
    const size_t end = n - skip > limit ? skip + limit : n;
    out.reserve(end - skip);
    for (size_t i = skip; i < end; ++i)
        out.push_back(m_ring[(m_head + i) % n]);
    return out;
}

void TraceRing::clear() {
    std::lock_guard lock(m_mutex);
    m_ring.clear();
    m_head = 0; // seq keeps running so that a viewer never sees a number twice
}

size_t TraceRing::size() const {
    std::lock_guard lock(m_mutex);
    return m_ring.size();
}

uint64_t TraceRing::lastSeq() const {
    std::lock_guard lock(m_mutex);
    return m_nextSeq - 1;
}

size_t TraceRing::capacity() const {
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void TraceRing::setCapacity(size_t capacity) {
    capacity = std::max<size_t>(capacity, 1);
    std::lock_guard lock(m_mutex);
    if (capacity == m_capacity)
        return;
    const size_t n = m_ring.size();
    const size_t keep = std::min(n, capacity);
    std::vector<TraceEntry> ordered;
    ordered.reserve(std::max(keep, std::min<size_t>(capacity, 1024)));
    for (size_t i = n - keep; i < n; ++i)
        ordered.push_back(std::move(m_ring[(m_head + i) % n]));
    m_ring = std::move(ordered);
    m_head = 0;
    m_capacity = capacity;
}

} // namespace ravlok::link
