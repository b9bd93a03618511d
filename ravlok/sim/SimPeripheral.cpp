#include "sim/SimPeripheral.h"

#include "link/LinkTiming.h"

namespace ravlok::sim {
namespace {

constexpr link::Word kGarbageWord = 0x155; // mode bit set, neither ACK nor NAK
const std::chrono::microseconds kLateBy =
    link::kBusTiming.response + std::chrono::microseconds(1000);
constexpr std::chrono::microseconds kGap{3000};

} // namespace

SimPeripheral::SimPeripheral(uint8_t address, std::string name, uint8_t pollOffset)
    : m_address(address & 0xF8), m_name(std::move(name)), m_pollOffset(pollOffset & 0x07) {}

void SimPeripheral::setAnswering(bool on) {
    m_answering = on;
    if (!on) {
        m_state = State::Idle; // a block cut off by switching off is lost
        m_deaf = false;        // and so is an answer still to come
    }
}

void SimPeripheral::injectFault(Fault fault, int times) {
    m_faults[static_cast<size_t>(fault)] += times;
}

void SimPeripheral::clearFaults() {
    m_faults.fill(0);
    m_lateArmed = false;
}

void SimPeripheral::answerLate(std::chrono::milliseconds late, int command) {
    m_lateArmed = true;
    m_late = late;
    m_lateCommand = command;
}

bool SimPeripheral::takeFault(Fault f) {
    int& n = m_faults[static_cast<size_t>(f)];
    if (n <= 0)
        return false;
    --n;
    return true;
}

void SimPeripheral::busReset() {
    m_state = State::Idle;
    m_block.clear();
    m_sentData.clear();
    m_unackedPoll.clear();
    m_ackLate = false;
    m_deaf = false;
    reset();
}

void SimPeripheral::onWord(link::Word word, std::vector<TimedWord>& out) {
    if (!m_answering || m_deaf)
        return;
    const uint8_t b = link::byteOf(word);
    const bool mode = link::modeOf(word);
    const bool wasPoll = m_sentCommand == m_pollOffset;

    if (m_state == State::AwaitingAck) {
        if (!mode && b == link::kRet) {
            emitData(out); // the master saw a bad CHK: the same data once more
            return;
        }
        const bool acked = !mode && b == link::kAck && !m_ackLate && !takeFault(Fault::AckLost);
        m_state = State::Idle;
        m_ackLate = false;
        if (acked) {
            if (wasPoll)
                m_unackedPoll.clear();
            acknowledged(m_sentCommand);
        } else if (wasPoll) {
            m_unackedPoll = m_sentData; // reported again on the next POLL
        }
        if (!mode)
            return;
        // No ACK came and a new block starts: decode it below.
    }

    if (mode) {
        m_state = State::Idle;
        if ((b & 0xF8) != m_address)
            return;
        m_block.assign(1, b);
        m_expected = dataLength(b & 0x07, {});
        if (m_expected != kUnknown)
            m_state = State::Receiving;
        return;
    }
    if (m_state != State::Receiving)
        return;
    m_block.push_back(b);
    if (m_block.size() > link::kMaxBlock) {
        m_state = State::Idle;
        return;
    }
    if (m_expected == kNeedMore) {
        // The last byte is data: the length is not known yet, so it cannot be the CHK.
        m_expected = dataLength(m_block[0] & 0x07, std::span<const uint8_t>(m_block).subspan(1));
        if (m_expected == kUnknown)
            m_state = State::Idle;
        return;
    }
    if (m_block.size() >= static_cast<size_t>(m_expected) + 2)
        finishBlock(out);
}

void SimPeripheral::finishBlock(std::vector<TimedWord>& out) {
    m_state = State::Idle;
    const uint8_t chk = m_block.back();
    const auto body = std::span<const uint8_t>(m_block).first(m_block.size() - 1);
    if (link::checksum(body) != chk) {
        putReply(Reply::nak(), out);
        return;
    }
    if (takeFault(Fault::Silence))
        return;
    if (takeFault(Fault::Nak)) {
        putReply(Reply::nak(), out); // refused: the command is not carried out
        return;
    }
    if (takeFault(Fault::Garbage)) {
        out.push_back({kGarbageWord, {}});
        return;
    }
    const uint8_t command = m_block[0] & 0x07;
    m_sentCommand = command;
    const size_t first = out.size();
    if (command == m_pollOffset && !m_unackedPoll.empty())
        putReply(Reply::bytes(m_unackedPoll), out);
    else
        putReply(handle(command, body.subspan(1)), out);
    if (m_lateArmed && (m_lateCommand == kAnyCommand || m_lateCommand == command) &&
        out.size() > first) {
        m_lateArmed = false;
        m_deaf = true;
        out[first].heldBack = m_late;
    }
}

void SimPeripheral::putReply(const Reply& reply, std::vector<TimedWord>& out) {
    const size_t first = out.size();
    switch (reply.kind) {
    case Reply::Kind::Silent:
        return;
    case Reply::Kind::Ack:
        out.push_back({link::kModeBit | link::kAck, {}});
        break;
    case Reply::Kind::Nak:
        out.push_back({link::kModeBit | link::kNak, {}});
        break;
    case Reply::Kind::Data:
        m_sentData = reply.data;
        emitData(out);
        break;
    }
    if (takeFault(Fault::LateReply) && out.size() > first)
        out[first].delay += kLateBy;
}

void SimPeripheral::emitData(std::vector<TimedWord>& out) {
    if (m_sentData.empty())
        return;
    for (uint8_t b : m_sentData)
        out.push_back({b, {}});
    uint8_t chk = link::checksum(m_sentData);
    if (takeFault(Fault::BadChecksum))
        chk = static_cast<uint8_t>(chk + 1);
    const bool mode = !takeFault(Fault::MissingModeBit);
    out.push_back({static_cast<link::Word>(chk | (mode ? link::kModeBit : 0)), {}});
    if (takeFault(Fault::GapInReply) && out.size() >= 2)
        out.back().delay += kGap;
    m_state = State::AwaitingAck;
    m_ackLate = false;
}

} // namespace ravlok::sim
