#pragma once

#include "link/Word.h"
#include "sim/MasterRules.h"
#include "sim/Misbehave.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::sim {

// What a peripheral answers to one block.
struct Reply {
    enum class Kind { Silent, Ack, Nak, Data };
    Kind kind = Kind::Silent;
    std::vector<uint8_t> data; // Kind::Data: the bytes before the CHK (1 to 35)

    static Reply silent() { return {}; }
    static Reply ack() { return {Kind::Ack, {}}; }
    static Reply nak() { return {Kind::Nak, {}}; }
    static Reply bytes(std::vector<uint8_t> d) { return {Kind::Data, std::move(d)}; }
};

// One word a peripheral puts on the bus, after `delay` of silence. A reply whose first word has
// `heldBack` set goes on the line that long after the block it answers, whatever the master
// sends meanwhile (the bus keeps it until then).
struct TimedWord {
    link::Word word;
    std::chrono::microseconds delay{0};
    std::chrono::microseconds heldBack{0};
};

// Faults a test or the debug window injects; each applies to the next `times` blocks addressed
// to the peripheral (BadChecksum, GapInReply and MissingModeBit to the next data replies,
// a RET's repeat included; AckLost to the next ACKs of the master).
enum class Fault {
    LateReply,      // the reply starts after t-response + 1 ms
    GapInReply,     // 3 ms of silence before the last word of a data reply
    BadChecksum,    // the CHK of a data reply is wrong
    Nak,            // NAK in place of the answer
    Silence,        // no answer at all
    Garbage,        // a lone mode-1 word that is neither ACK nor NAK
    MissingModeBit, // the last word of a data reply lacks its mode bit
    AckLost         // the master's ACK counts as late: the data stays unacknowledged
};
constexpr size_t kFaultKinds = 8;

// A simulated MDB peripheral. It decodes the master's words one at a time as a real device does:
// the address byte (mode bit set, own address), the command, the data bytes the command takes,
// the CHK. A bad CHK gets a NAK; a good block goes to handle(). A data reply waits for the
// master's ACK: RET repeats it, and a POLL reply that was not acknowledged is sent again,
// unchanged, on the next POLL.
//
// To build a device, derive and implement dataLength() and handle(); override reset() for a bus
// reset and acknowledged() to learn that the master took a data reply.
class SimPeripheral {
public:
    static constexpr int kNeedMore = -1; // dataLength(): the length depends on bytes not yet seen
    static constexpr int kUnknown = -2;  // dataLength(): no such command; the block is ignored
    static constexpr int kAnyCommand = -1;

    SimPeripheral(uint8_t address, std::string name, uint8_t pollOffset = 3);
    virtual ~SimPeripheral() = default;

    uint8_t address() const { return m_address; }
    const std::string& name() const { return m_name; }

    // Switched off: it ignores the bus.
    void setAnswering(bool on);
    bool answering() const { return m_answering; }

    void injectFault(Fault fault, int times = 1);
    void clearFaults();
    // Faults and late answers asked for since the peripheral was made: after them a master has
    // to guess, and its guesses are not judged by the same measure.
    int faultsInjected() const { return m_injected; }

    // The next answer to `command` (0-7, the offset from the address; kAnyCommand: the next
    // answer of all) goes on the line `late` after its block: later than the master's response
    // time and its retries, so it arrives while the master waits for some later answer. The
    // command itself is carried out at once. Until its answer has gone out the device hears
    // nothing, as one busy answering does.
    void answerLate(std::chrono::milliseconds late, int command = kAnyCommand);
    // The bus put the late answer on the line.
    void lateAnswerSent() { m_deaf = false; }

    // Bus time, set by the bus before every word it hands over: the device's own clock for what
    // takes time (a payout, a bill on its way to the stacker).
    void setTime(std::chrono::microseconds now) { m_now = now; }

    // A word from the master; the reply words, if any, are appended to out.
    void onWord(link::Word word, std::vector<TimedWord>& out);
    // The master's ACK came later than t-response (the simulated wire measured it).
    void onLateAck() { m_ackLate = true; }
    // Bus reset (break): back to the power-up state.
    void busReset();

    // Where the rules the master breaks are recorded; null records nothing.
    void setRuleRecorder(RuleRecorder* rules) { m_rules = rules; }
    void setMisbehaving(Misbehaviour m, bool on) { m_misbehave[static_cast<size_t>(m)] = on; }
    bool misbehaving(Misbehaviour m) const { return m_misbehave[static_cast<size_t>(m)]; }
    void clearMisbehaviour() { m_misbehave.fill(false); }
    // The longest the device may stay silent before a master may count it as gone.
    std::chrono::milliseconds nonResponseTime() const;

protected:
    // Data bytes that follow the command byte (0..7 = offset from the address).
    virtual int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const = 0;
    virtual Reply handle(uint8_t command, std::span<const uint8_t> data) = 0;
    // The master acknowledged the data reply to this command.
    virtual void acknowledged(uint8_t /*command*/) {}
    // Power-up state after a bus reset.
    virtual void reset() {}

    std::chrono::microseconds now() const { return m_now; }
    // The master broke a rule: recorded with the words of this exchange.
    void broke(MasterRule rule, std::string what);

private:
    enum class State { Idle, Receiving, AwaitingAck };

    bool takeFault(Fault f);
    void finishBlock(std::vector<TimedWord>& out);
    void putReply(const Reply& reply, std::vector<TimedWord>& out);
    void emitData(std::vector<TimedWord>& out, bool repeat = false);
    void judgeAnswer(link::Word word);
    void judgeAfterExchange(link::Word word);
    void judgeCommand(uint8_t command, std::span<const uint8_t> body);
    void misbehaveReply(uint8_t command, std::span<const uint8_t> data, Reply& reply);
    void noteSilence(uint8_t command);
    std::string exchangeText() const;

    uint8_t m_address;
    std::string m_name;
    uint8_t m_pollOffset;
    bool m_answering = true;
    std::array<int, kFaultKinds> m_faults{};
    int m_injected = 0;

    State m_state = State::Idle;
    std::vector<uint8_t> m_block; // address byte and what followed, CHK included
    int m_expected = kNeedMore;

    std::vector<uint8_t> m_sentData; // the data reply waiting for the master's ACK
    uint8_t m_sentCommand = 0;
    std::vector<uint8_t> m_unackedPoll; // a POLL reply the master never acknowledged
    bool m_ackLate = false;

    bool m_lateArmed = false;
    int m_lateCommand = kAnyCommand;
    std::chrono::milliseconds m_late{0};
    bool m_deaf = false; // its late answer has not gone out yet
    std::chrono::microseconds m_now{0};

    // Judging the master.
    RuleRecorder* m_rules = nullptr;
    std::array<bool, kMisbehaviours> m_misbehave{};
    std::vector<link::Word> m_heard;  // the master's words of this exchange
    std::vector<link::Word> m_said;   // ours
    bool m_replyClean = false;        // the data reply went out as a good one
    bool m_replyBadChk = false;       // ... with a wrong CHK
    bool m_judgeNext = false;         // the next word follows a finished exchange
    bool m_afterLone = false;         // ... that ended in our lone ACK or NAK
    bool m_foreign = false;           // the block's command is not one of ours
    std::vector<uint8_t> m_lastMoney; // the last money command, while nothing else came
    bool m_moneyRefused = false;      // ... and we NAKed it
    bool m_silent = false;            // we stopped answering the master ...
    std::chrono::microseconds m_silentSince{0};
    uint8_t m_silentCommand = 0; // ... at this command
    bool m_sayResetAgain = false;
    bool m_resetRepeated = false;
};

} // namespace ravlok::sim
