#include "debugwin/TraceText.h"

#include <cstdio>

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

std::string traceLine(const TraceEntry& entry, uint64_t baseUs, std::optional<uint8_t> address) {
    std::string line;
    appendPadded(line, relativeTimeText(entry.timeUs, baseUs), 11, true);
    line += "  ";
    appendPadded(line, directionText(entry.direction), 5, false);
    line += "  ";
    appendPadded(line, addressText(address), 2, false);
    line += "  ";
    appendPadded(line, entry.text, 24, false);
    line += "  ";
    appendPadded(line, wordsText(entry.words), 24, false);
    line += "  ";
    line += entry.outcome;
    // A stray line break in a note must not split the entry over two lines.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace ravlok::debugwin
