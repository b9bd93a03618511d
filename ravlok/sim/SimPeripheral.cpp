/*
 * Decodes the master's words one at a time into a block, checks it, lets the derived device answer
 * through handle(), and keeps a data reply until the master has answered it. onWord() drives the
 * states: Idle to Receiving at an own address byte, then finishBlock(), then AwaitingAck if data
 * went out. On the way injected faults and misbehaviours alter what is sent, and the judge methods
 * report what the master did wrong. They rely on m_heard and m_said holding the words of the
 * current exchange, and on m_replyClean telling whether the reply was a good one.
 */
#include "sim/SimPeripheral.h"

#include "link/LinkTiming.h"

#include <cstdio>

namespace ravlok::sim {
namespace {

constexpr link::Word kGarbageWord = 0x155; // mode bit set, neither ACK nor NAK
const std::chrono::microseconds kLateBy =
    link::kBusTiming.response + std::chrono::microseconds(1000);
constexpr std::chrono::microseconds kGap{3000};

std::string hexWords(const std::vector<link::Word>& words) {
    std::string out;
    char buf[8];
    for (link::Word w : words) {
        std::snprintf(buf, sizeof buf, "%s%03X", out.empty() ? "" : " ", w & 0x1FF);
        out += buf;
    }
    return out;
}

std::string hex(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

// DISPENSE and PAYOUT of the changer, ESCROW of the bill validator: sent twice, they pay twice.
bool movesMoney(uint8_t address, std::span<const uint8_t> block) {
    // The block must hold at least its address byte. For the changer, 0x0F 0x02 is command 7 with
    // sub-command 2 and counts as money; 0x0F 0x05 does not.
    const uint8_t command = block[0] & 0x07;
    if (address == 0x08)
        return command == 5 || (command == 7 && block.size() > 1 && block[1] == 0x02);
    return address == 0x30 && command == 5;
}

} // namespace

// The low three bits of an address byte carry the command, so they are cleared here: 0x7B would
// become 0x78.
SimPeripheral::SimPeripheral(uint8_t address, std::string name, uint8_t pollOffset)
    : m_address(address & 0xF8), m_name(std::move(name)), m_pollOffset(pollOffset & 0x07) {}

// While switched off it goes on decoding blocks, so that finishBlock() can note when the silence
// began.
void SimPeripheral::setAnswering(bool on) {
    m_answering = on;
    if (!on) {
        m_state = State::Idle; // a block cut off by switching off is lost
        m_deaf = false;        // and so is an answer still to come
        m_judgeNext = false;
    }
}

std::chrono::milliseconds SimPeripheral::nonResponseTime() const {
    // Changer (and our coin validator, which takes its shape) 2 s; bill validator and the
    // readers 5 s.
    const bool slow = m_address == 0x30 || m_address == 0x10 || m_address == 0x60;
    return std::chrono::milliseconds(slow ? 5000 : 2000);
}

void SimPeripheral::broke(MasterRule rule, std::string what) {
    if (m_rules)
        m_rules->record({rule, m_name, std::move(what), exchangeText()});
}

std::string SimPeripheral::exchangeText() const {
    std::string out = "M->P " + hexWords(m_heard);
    if (!m_said.empty())
        out += "  P->M " + hexWords(m_said);
    return out;
}

void SimPeripheral::injectFault(Fault fault, int times) {
    ++m_injected;
    m_faults[static_cast<size_t>(fault)] += times;
}

void SimPeripheral::clearFaults() {
    m_faults.fill(0);
    m_lateArmed = false;
}

void SimPeripheral::answerLate(std::chrono::milliseconds late, int command) {
    ++m_injected;
    m_lateArmed = true;
    m_late = late;
    m_lateCommand = command;
}

// Testing a fault also uses one up, so where the call stands in a condition decides whether the
// count drops.
bool SimPeripheral::takeFault(Fault f) {
    int& n = m_faults[static_cast<size_t>(f)];
    if (n <= 0)
        return false;
    --n;
    return true;
}

// Protocol state goes before the device's own reset. If m_unackedPoll stayed, the next POLL would
// repeat an old reply ahead of the reset event. Pending faults, an armed late answer and
// misbehaviours are kept.
void SimPeripheral::busReset() {
    m_state = State::Idle;
    m_judgeNext = false;
    m_lastMoney.clear();
    m_silent = false;
    m_sayResetAgain = false;
    m_resetRepeated = false;
    m_block.clear();
    m_sentData.clear();
    m_unackedPoll.clear();
    m_ackLate = false;
    m_deaf = false;
    reset();
}

void SimPeripheral::onWord(link::Word word, std::vector<TimedWord>& out) {
    if (m_deaf)
        return;
    const uint8_t b = link::byteOf(word);
    const bool mode = link::modeOf(word);
    const bool wasPoll = m_sentCommand == m_pollOffset;

    if (m_judgeNext) {
        m_judgeNext = false;
        judgeAfterExchange(word);
    }
    if (m_state == State::AwaitingAck) {
        m_heard.push_back(word);
        // Must run before m_ackLate is cleared below, since it tells a late ACK from one in time.
        judgeAnswer(word);
        if (!mode && b == link::kRet) {
            emitData(out, true); // the master saw a bad CHK: the same data once more
            for (const TimedWord& t : out)
                m_said.push_back(t.word);
            return;
        }
        // takeFault() stands last so that only an ACK that would have counted uses up an AckLost.
        const bool acked = !mode && b == link::kAck && !m_ackLate && !takeFault(Fault::AckLost);
        m_state = State::Idle;
        m_ackLate = false;
        if (acked) {
            if (wasPoll) {
                m_unackedPoll.clear();
                // Only a reply of the just-reset code alone arms the repeat, and m_resetRepeated
                // keeps it to one until the next RESET.
                if (misbehaving(Misbehaviour::JustResetAgain) && !m_resetRepeated &&
                    m_sentData == std::vector<uint8_t>{justResetCode(m_address)})
                    m_sayResetAgain = true;
            }
            acknowledged(m_sentCommand);
            m_judgeNext = true;
            m_afterLone = false;
        } else if (wasPoll && !misbehaving(Misbehaviour::ForgetUnacked)) {
            m_unackedPoll = m_sentData; // reported again on the next POLL
        }
        if (!mode)
            return;
        // No ACK came and a new block starts: decode it below.
    }

    if (mode) {
        if (m_state == State::Receiving) {
            m_heard.push_back(word);
            broke(MasterRule::ModeBit, "a word with the mode bit came inside a block");
        }
        m_state = State::Idle;
        if ((b & 0xF8) != m_address)
            return;
        // Not earlier, so that a rule broken above is reported with the words of the exchange it
        // belongs to.
        m_heard.assign(1, word);
        m_said.clear();
        m_block.assign(1, b);
        m_expected = dataLength(b & 0x07, {});
        // An unknown command otherwise leaves the device Idle and silent. With ForeignCommand on
        // it is read as a block without data bytes, which finishBlock() answers with ACK.
        m_foreign = m_expected == kUnknown && misbehaving(Misbehaviour::ForeignCommand);
        if (m_foreign)
            m_expected = 0;
        if (m_expected != kUnknown)
            m_state = State::Receiving;
        return;
    }
    if (m_state != State::Receiving)
        return;
    m_heard.push_back(word);
    m_block.push_back(b);
    if (m_block.size() > link::kMaxBlock) {
        m_state = State::Idle;
        return;
    }
    // Take a settings write to page 1 of the coin validator: 0x7F and 0x13 leave the length open,
    // then 0x01 sets it to 8.
    if (m_expected == kNeedMore) {
        // The last byte is data: the length is not known yet, so it cannot be the CHK.
        m_expected = dataLength(m_block[0] & 0x07, std::span<const uint8_t>(m_block).subspan(1));
        if (m_expected == kUnknown)
            m_state = State::Idle;
        return;
    }
    // The 2 stands for the address byte and the CHK: with 8 data bytes the block ends at its tenth
    // byte.
    if (m_block.size() >= static_cast<size_t>(m_expected) + 2)
        finishBlock(out);
}

// The master's answer to our data reply.
void SimPeripheral::judgeAnswer(link::Word word) {
    const uint8_t b = link::byteOf(word);
    if (link::modeOf(word)) {
        if (!m_replyClean)
            return; // nothing the master could take: no answer is right
        if (word == (link::kModeBit | link::kAck))
            broke(MasterRule::ModeBit, "the ACK to the reply carried the mode bit");
        else
            broke(MasterRule::AckMissing, "the next block began with the reply not acknowledged");
        return;
    }
    if (b == link::kAck) {
        if (m_replyBadChk)
            broke(MasterRule::ControlWord, "ACK to a reply whose CHK was wrong");
        else if (m_replyClean && m_ackLate)
            broke(MasterRule::AckLate, "the ACK came after t-response");
    } else if (b == link::kRet || b == link::kNak) {
        // RET and NAK are fair answers to a spoiled reply, so they count against the master only
        // when the reply went out clean.
        if (m_replyClean)
            broke(MasterRule::ControlWord,
                  std::string(b == link::kRet ? "RET" : "NAK") + " to a reply whose CHK was right");
    } else if (m_replyClean) {
        broke(MasterRule::ControlWord,
              "the reply was answered with " + hex(b) + ", neither ACK, RET nor NAK");
    }
}

// The first word after an exchange that ended: a new block begins with its mode bit.
void SimPeripheral::judgeAfterExchange(link::Word word) {
    if (link::modeOf(word))
        return;
    const uint8_t b = link::byteOf(word);
    m_heard.push_back(word);
    if (m_afterLone && (b == link::kAck || b == link::kRet || b == link::kNak))
        broke(MasterRule::ControlWord, "the device's lone ACK or NAK was answered with " + hex(b));
    else
        broke(MasterRule::ModeBit, "a block began with " + hex(b) + " without the mode bit");
}

void SimPeripheral::finishBlock(std::vector<TimedWord>& out) {
    m_state = State::Idle;
    const uint8_t chk = m_block.back();
    const auto body = std::span<const uint8_t>(m_block).first(m_block.size() - 1);
    const uint8_t command = m_block[0] & 0x07;
    const bool good = link::checksum(body) == chk;
    if (!good)
        broke(MasterRule::Checksum,
              "CHK " + hex(chk) + " where the block adds up to " + hex(link::checksum(body)));
    if (!m_answering) {
        noteSilence(command);
        return;
    }
    const size_t first = out.size();
    auto said = [&] {
        for (size_t i = first; i < out.size(); ++i)
            m_said.push_back(out[i].word);
        // A lone word ends the exchange; the next word the master sends begins a block.
        m_judgeNext = out.size() == first + 1 && m_state != State::AwaitingAck;
        m_afterLone = m_judgeNext;
    };
    // Comes before judgeCommand() and the Silence, Nak and Garbage faults. A damaged money command
    // is therefore not remembered, and sending it again is no repeat.
    if (!good && !misbehaving(Misbehaviour::AnswerBadChecksum)) {
        putReply(Reply::nak(), out);
        said();
        return;
    }
    if (good)
        judgeCommand(command, body);
    if (takeFault(Fault::Silence)) {
        noteSilence(command);
        return;
    }
    m_silent = false;
    if (takeFault(Fault::Nak)) {
        m_moneyRefused = true;
        putReply(Reply::nak(), out); // refused: the command is not carried out
        said();
        return;
    }
    if (takeFault(Fault::Garbage)) {
        out.push_back({kGarbageWord, {}});
        said();
        m_judgeNext = false;
        return;
    }
    m_sentCommand = command;
    if (command == 0) {
        m_resetRepeated = false;
        m_sayResetAgain = false;
    }
    // A POLL whose last reply went unacknowledged does not reach handle(), so newer events stay in
    // the device for a later POLL.
    Reply reply;
    if (m_foreign)
        reply = Reply::ack();
    else if (command == m_pollOffset && !m_unackedPoll.empty())
        reply = Reply::bytes(m_unackedPoll);
    else
        reply = handle(command, body.subspan(1));
    misbehaveReply(command, body.subspan(1), reply);
    if (reply.kind == Reply::Kind::Nak)
        m_moneyRefused = true;
    putReply(reply, out);
    // The command has been carried out; only its words wait. The size check keeps the late answer
    // armed when there is no reply to hold back. m_deaf lasts until lateAnswerSent() or a reset of
    // the protocol state, and m_replyClean is cleared so that the master is not blamed for a
    // missing ACK.
    if (m_lateArmed && (m_lateCommand == kAnyCommand || m_lateCommand == command) &&
        out.size() > first) {
        m_lateArmed = false;
        m_deaf = true;
        out[first].heldBack = m_late;
        m_replyClean = false;
    }
    said();
}

// Rules a whole block of the master can break, whatever the device makes of it.
void SimPeripheral::judgeCommand(uint8_t command, std::span<const uint8_t> body) {
    // Time runs from the first unanswered command. At address 0x78, silence since 10.0 s and a
    // RESET at 11.5 s give 1500 ms, under the 2000 allowed, so it is recorded. If a RESET itself
    // began the silence, repeating it early is accepted.
    if (command == 0 && m_silent && m_silentCommand != 0 &&
        m_now - m_silentSince < nonResponseTime()) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_silentSince).count();
        broke(MasterRule::EarlyReset, "RESET " + std::to_string(ms) +
                                          " ms after the device fell silent; its "
                                          "non-response time is " +
                                          std::to_string(nonResponseTime().count() / 1000) + " s");
    }
    // Another good command in between, such as a POLL, makes the money command forgotten, so the
    // same bytes later count as a new order.
    if (!movesMoney(m_address, body)) {
        m_lastMoney.clear();
        return;
    }
    const std::vector<uint8_t> block(body.begin(), body.end());
    if (block == m_lastMoney && !m_moneyRefused)
        broke(MasterRule::MoneyRepeat,
              "the same money command again with nothing asked of the device between");
    m_lastMoney = block;
    m_moneyRefused = false;
}

// Only the first unanswered command sets the time and the command, so the master's retries do not
// push the start forward.
void SimPeripheral::noteSilence(uint8_t command) {
    if (m_silent)
        return;
    m_silent = true;
    m_silentSince = m_now;
    m_silentCommand = command;
}

void SimPeripheral::misbehaveReply(uint8_t command, std::span<const uint8_t> data, Reply& reply) {
    const bool isData = reply.kind == Reply::Kind::Data;
    if (command == 1 && isData) {
        const auto fields = setupFields(m_address);
        // 0xFF skips the comparison; otherwise the first data byte must match, so replies to other
        // SETUP sub-commands are left as they are.
        if (fields &&
            (fields->subCommand == 0xFF || (!data.empty() && data[0] == fields->subCommand))) {
            for (Misbehaviour m : {Misbehaviour::ScaleZero, Misbehaviour::BadDecimals,
                                   Misbehaviour::CountryNotBcd, Misbehaviour::BadLevel})
                if (misbehaving(m))
                    spoilSetup(m_address, m, reply.data);
            if (misbehaving(Misbehaviour::ShortSetup) && reply.data.size() > 1)
                reply.data.pop_back();
        }
    }
    if (command != m_pollOffset)
        return;
    const std::vector<uint8_t> justReset{justResetCode(m_address)};
    if (isData && misbehaving(Misbehaviour::CreditWhileDisabled))
        creditRefused(m_address, reply.data);
    if (isData && misbehaving(Misbehaviour::NoJustReset) && reply.data == justReset)
        reply = Reply::ack();
    // Waits for a POLL with nothing to report, so that no event of the device is overwritten.
    if (m_sayResetAgain && reply.kind == Reply::Kind::Ack) {
        m_sayResetAgain = false;
        m_resetRepeated = true;
        reply = Reply::bytes(justReset);
    }
}

void SimPeripheral::putReply(const Reply& reply, std::vector<TimedWord>& out) {
    const size_t first = out.size();
    // Cleared for each kind of reply; only emitData() can set them, so a lone word or silence does
    // not count as a clean data reply.
    m_replyClean = false;
    m_replyBadChk = false;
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
    // Stands after the return for silence, so a block without an answer uses up no LateReply. The
    // repeat after a RET goes straight to emitData() and is not delayed here.
    const bool late = takeFault(Fault::LateReply);
    if ((late || misbehaving(Misbehaviour::SlowReply)) && out.size() > first) {
        out[first].delay += kLateBy;
        m_replyClean = false; // a master rightly takes it for no answer
    }
}

void SimPeripheral::emitData(std::vector<TimedWord>& out, bool repeat) {
    if (m_sentData.empty())
        return;
    // Works on a copy, so m_sentData stays as it was for a further RET or the next POLL.
    std::vector<uint8_t> data = m_sentData;
    if (repeat && misbehaving(Misbehaviour::RetChanged))
        data.back() = static_cast<uint8_t>(data.back() + 1);
    for (uint8_t b : data)
        out.push_back({b, {}});
    // Computed after the change above, so a changed repeat still carries a CHK that fits it.
    uint8_t chk = link::checksum(data);
    const bool badChk = takeFault(Fault::BadChecksum) || misbehaving(Misbehaviour::BadChecksum);
    if (badChk)
        chk = static_cast<uint8_t>(chk + 1);
    const bool noMode = takeFault(Fault::MissingModeBit) || misbehaving(Misbehaviour::NoModeBit);
    out.push_back({static_cast<link::Word>(chk | (noMode ? 0 : link::kModeBit)), {}});
    const bool gap = takeFault(Fault::GapInReply) || misbehaving(Misbehaviour::ReplyGap);
    if (gap && out.size() >= 2)
        out.back().delay += kGap;
    m_state = State::AwaitingAck;
    m_ackLate = false;
    m_replyClean = !badChk && !noMode && !gap;
    m_replyBadChk = badChk;
}

} // namespace ravlok::sim
