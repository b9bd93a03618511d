#pragma once

#include "link/Word.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ravlok::link {

// One line of the bus trace.
struct TraceEntry {
    enum class Direction { MasterToPeripheral, PeripheralToMaster, BusReset, Note };
    uint64_t seq = 0;    // running number, never reused; lets a viewer fetch only what is new
    uint64_t timeUs = 0; // steady clock, microseconds
    uint64_t wallUs = 0; // wall clock, microseconds since 1970; the ring fills it in when 0
    Direction direction = Direction::Note;
    std::vector<Word> words; // 9-bit words as on the wire (the mode bit included)
    std::string outcome;     // "ACK", "NAK", "RET", "timeout", "bad checksum", "data", ...
    std::string text;        // command name or note, for example "changer POLL"
};

// A bounded, thread-safe ring of trace entries: the oldest go when it is full.
class TraceRing {
public:
    static constexpr size_t kDefaultCapacity = 10000;
    static constexpr size_t kMinCapacity = 100;
    static constexpr size_t kMaxCapacity = 2'000'000;

    explicit TraceRing(size_t capacity = kDefaultCapacity);

    // Assigns seq, and the wall clock from timeUs when the entry has none.
    void add(TraceEntry entry);
    // Entries with seq > after, oldest first.
    std::vector<TraceEntry> since(uint64_t after) const;
    // At most limit of them: a large ring read in pieces, without holding the lock for long.
    std::vector<TraceEntry> since(uint64_t after, size_t limit) const;
    void clear();
    size_t size() const;
    // The number the newest entry got (0 before the first).
    uint64_t lastSeq() const;
    size_t capacity() const;
    // Keeps the newest entries that fit; numbers keep running.
    void setCapacity(size_t capacity);

private:
    mutable std::mutex m_mutex;
    size_t m_capacity;
    std::vector<TraceEntry> m_ring;
    size_t m_head = 0; // index of the oldest entry when full
    uint64_t m_nextSeq = 1;
};

// The wall clock in microseconds for a steady-clock stamp taken a moment ago.
uint64_t wallClockUs(uint64_t steadyUs);

} // namespace ravlok::link
