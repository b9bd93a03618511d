#include "debugwin/ReplyMeaning.h"

#include "devices/FrameMeaning.h"

#include <span>

namespace ravlok::debugwin {
namespace {

std::vector<uint8_t> bytesOf(std::span<const link::Word> words) {
    std::vector<uint8_t> out;
    out.reserve(words.size());
    for (link::Word w : words)
        out.push_back(link::byteOf(w));
    return out;
}

} // namespace

std::string ReplyMeaning::next(const link::TraceEntry& entry) {
    using Direction = link::TraceEntry::Direction;
    switch (entry.direction) {
    case Direction::MasterToPeripheral:
        // A block starts with the address byte (mode bit set); the ACK after a reply does not.
        if (entry.words.size() >= 2 && link::modeOf(entry.words.front())) {
            m_request = bytesOf(std::span(entry.words).first(entry.words.size() - 1));
            return devices::requestMeaning(m_request);
        }
        return {};
    case Direction::PeripheralToMaster:
        break;
    case Direction::BusReset:
        m_request.clear();
        return {};
    case Direction::Note:
        return {};
    }
    // Data and its CHK, the CHK with the mode bit: a reply read in full.
    if (entry.outcome != "data" || entry.words.size() < 2 || m_request.empty() ||
        !link::modeOf(entry.words.back()))
        return {};
    const std::vector<uint8_t> reply =
        bytesOf(std::span(entry.words).first(entry.words.size() - 1));
    return devices::replyMeaning(m_request, reply);
}

} // namespace ravlok::debugwin
