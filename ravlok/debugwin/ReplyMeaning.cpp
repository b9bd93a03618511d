#include "debugwin/ReplyMeaning.h"

#include "devices/CashlessPoll.h"
#include "devices/ChangerPoll.h"
#include "devices/CoinValidatorPoll.h"

#include <span>

namespace ravlok::debugwin {
namespace {

// Which device's POLL the request was; the reply decoder for it.
using Decoder = std::string (*)(std::span<const uint8_t>);

struct PollDecoder {
    uint8_t address;
    Decoder decode;
    uint8_t poll = 3; // POLL's offset: +3, or +2 for cashless readers
};

constexpr PollDecoder kDecoders[] = {
    {0x08, devices::changerPollMeaning},
    {0x78, devices::tevoPollMeaning},
    {0x10, devices::cashlessPollMeaning, 2},
    {0x60, devices::cashlessPollMeaning, 2},
};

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
        if (entry.words.size() >= 2 && link::modeOf(entry.words.front()))
            m_request = bytesOf(std::span(entry.words).first(entry.words.size() - 1));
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
    const uint8_t address = m_request.front();
    if (m_request.size() != 1)
        return {};
    const std::vector<uint8_t> reply =
        bytesOf(std::span(entry.words).first(entry.words.size() - 1));
    for (const PollDecoder& d : kDecoders)
        if (d.address == (address & 0xF8) && d.poll == (address & 0x07))
            return d.decode(reply);
    return {};
}

} // namespace ravlok::debugwin
