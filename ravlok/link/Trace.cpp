#include "link/Trace.h"

#include <algorithm>

namespace ravlok::link {

TraceRing::TraceRing(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {
    m_ring.reserve(std::min<size_t>(m_capacity, 1024));
}

void TraceRing::add(TraceEntry entry) {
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
    std::lock_guard lock(m_mutex);
    std::vector<TraceEntry> out;
    const size_t n = m_ring.size();
    for (size_t i = 0; i < n; ++i) {
        const TraceEntry& e = m_ring[(m_head + i) % n];
        if (e.seq > after)
            out.push_back(e);
    }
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

} // namespace ravlok::link
