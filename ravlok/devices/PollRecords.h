#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace ravlok::devices {

// The poll records a session hands its window one per call, in the order the events came, and
// the last one handed out. Record is the kind's ABI record (TCHGPoll, ...).
template <class Record> class PollRecords {
public:
    struct Entry {
        Record record{};
        int32_t result = 0; // what the poll operation returns with it
        std::string detail; // the text of its ErrorCode, with the device's name
    };

    void push(Record record, int32_t result = 0, std::string detail = {}) {
        m_queue.push_back({record, result, std::move(detail)});
    }
    bool empty() const { return m_queue.empty(); }
    size_t size() const { return m_queue.size(); }
    // Drops the queue and the last record.
    void clear() {
        m_queue.clear();
        m_last = Entry{};
    }
    // The next entry, or none when the queue is empty. It does not become the last one until
    // setLast(), so the kind may change it first.
    Entry take(Entry none = {}) {
        if (m_queue.empty())
            return none;
        Entry e = std::move(m_queue.front());
        m_queue.pop_front();
        return e;
    }
    void setLast(Entry e) { m_last = std::move(e); }
    // take() and setLast() in one.
    const Entry& next(Entry none = {}) {
        setLast(take(std::move(none)));
        return m_last;
    }

    const Record& last() const { return m_last.record; }
    // The text of the last record's ErrorCode: this device's own, whatever another device
    // reported with the same code since.
    const std::string& lastDetail() const { return m_last.detail; }

private:
    std::deque<Entry> m_queue;
    Entry m_last;
};

} // namespace ravlok::devices
