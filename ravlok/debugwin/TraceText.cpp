#include "debugwin/TraceText.h"

#include <cstdio>
#include <ctime>

namespace ravlok::debugwin {

const char* directionText(TraceEntry::Direction direction) {
    switch (direction) {
    case TraceEntry::Direction::MasterToPeripheral:
        return "M->P";
    case TraceEntry::Direction::PeripheralToMaster:
        return "P->M";
    case TraceEntry::Direction::BusReset:
        return "reset";
    case TraceEntry::Direction::Note:
        break;
    }
    return "note";
}

namespace {

struct LocalTime {
    std::tm tm{};
    unsigned ms = 0;
};

LocalTime localTime(uint64_t wallUs) {
    LocalTime t;
    const auto seconds = static_cast<std::time_t>(wallUs / 1'000'000);
    localtime_r(&seconds, &t.tm);
    t.ms = static_cast<unsigned>(wallUs % 1'000'000 / 1000);
    return t;
}

} // namespace

std::string clockTimeText(uint64_t wallUs) {
    const LocalTime t = localTime(wallUs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03u", t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                  t.ms);
    return buf;
}

std::string isoTimeText(uint64_t wallUs) {
    const LocalTime t = localTime(wallUs);
    const long offset = t.tm.tm_gmtoff / 60;
    const long abs = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03u%c%02ld:%02ld",
                  t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min,
                  t.tm.tm_sec, t.ms, offset < 0 ? '-' : '+', abs / 60, abs % 60);
    return buf;
}

std::string deltaText(std::optional<int64_t> deltaUs) {
    if (!deltaUs)
        return {};
    const bool negative = *deltaUs < 0;
    const uint64_t d =
        negative ? static_cast<uint64_t>(-*deltaUs) : static_cast<uint64_t>(*deltaUs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%llu.%03llu", negative ? '-' : '+',
                  static_cast<unsigned long long>(d / 1000),
                  static_cast<unsigned long long>(d % 1000));
    return buf;
}

std::string relativeTimeText(uint64_t timeUs, uint64_t baseUs) {
    const bool before = timeUs < baseUs;
    const uint64_t delta = before ? baseUs - timeUs : timeUs - baseUs;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%llu.%03llu", before ? "-" : "",
                  static_cast<unsigned long long>(delta / 1000),
                  static_cast<unsigned long long>(delta % 1000));
    return buf;
}

std::string wordsText(std::span<const link::Word> words) {
    std::string out;
    out.reserve(words.size() * 4);
    char buf[8];
    for (link::Word w : words) {
        std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(w & 0x1FF));
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

std::string addressText(std::optional<uint8_t> address) {
    if (!address)
        return {};
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(*address));
    return buf;
}

std::optional<uint8_t> AddressTracker::next(const TraceEntry& entry) {
    switch (entry.direction) {
    case TraceEntry::Direction::MasterToPeripheral:
        if (!entry.words.empty() && link::modeOf(entry.words.front()))
            m_last = static_cast<uint8_t>(link::byteOf(entry.words.front()) & 0xF8);
        return m_last;
    case TraceEntry::Direction::PeripheralToMaster:
        return m_last;
    case TraceEntry::Direction::BusReset:
        // Every peripheral starts over; what follows names its own address.
        m_last.reset();
        return std::nullopt;
    case TraceEntry::Direction::Note:
        break;
    }
    return std::nullopt;
}

namespace {

void appendPadded(std::string& line, const std::string& field, size_t width, bool right) {
    const size_t pad = field.size() < width ? width - field.size() : 0;
    if (right)
        line.append(pad, ' ');
    line += field;
    if (!right)
        line.append(pad, ' ');
}

} // namespace

TraceRow TraceAnnotator::next(TraceEntry entry) {
    TraceRow row;
    row.address = m_addresses.next(entry);
    row.meaning = m_meanings.next(entry);
    if (m_lastUs)
        row.deltaUs = static_cast<int64_t>(entry.timeUs) - static_cast<int64_t>(*m_lastUs);
    m_lastUs = entry.timeUs;
    row.entry = std::move(entry);
    return row;
}

void TraceAnnotator::reset() {
    m_addresses.reset();
    m_meanings.reset();
    m_lastUs.reset();
}

std::string traceLine(const TraceRow& row) {
    const TraceEntry& entry = row.entry;
    std::string line;
    line += isoTimeText(entry.wallUs);
    line += "  ";
    appendPadded(line, deltaText(row.deltaUs), 11, true);
    line += "  ";
    appendPadded(line, directionText(entry.direction), 5, false);
    line += "  ";
    appendPadded(line, addressText(row.address), 2, false);
    line += "  ";
    appendPadded(line, entry.text, 24, false);
    line += "  ";
    appendPadded(line, wordsText(entry.words), 24, false);
    line += "  ";
    appendPadded(line, entry.outcome, 12, false);
    line += "  ";
    line += row.meaning;
    // A stray line break in a note must not split the entry over two lines.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace ravlok::debugwin
