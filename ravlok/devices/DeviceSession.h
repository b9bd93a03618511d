#pragma once

#include "devices/Ledger.h"
#include "link/MdbLink.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// The master's side of one device on the bus, with what every kind shares: the start and the
// recovery of a device, the window's open and close, the text of the last failure, and the POLL
// with its outcomes. A kind derives from it, runs its set-up in initialise() and turns POLL
// replies into money for the Ledger and into poll records (PollRecords) for its window.
class DeviceSession {
public:
    enum class State { Absent, Initialising, Ready, NoResponse };

    // Command offsets and the "just reset" code of the device class (coin and bill devices
    // POLL at +3; the changer reports "just reset" as 0x0B, the bill validator as 0x06), and the
    // longest POLL reply the class sends: a longer one belongs to another command. Coin and bill
    // devices send at most 16 bytes; a cashless reader's messages fill a whole block.
    struct Commands {
        uint8_t reset = 0;
        uint8_t poll = 3;
        uint8_t justReset = 0x0B;
        size_t maxPollReply = 16;
    };

    // name: the device as texts name it ("change giver").
    DeviceSession(uint8_t address, std::string name, Commands commands, link::MdbLink& link,
                  Ledger& ledger);
    virtual ~DeviceSession() = default;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    uint8_t address() const { return m_address; }
    const std::string& name() const { return m_name; }
    State state() const { return m_state; }

    // The window works with a device between open and close. Open sets a device that is not
    // Ready up in full, else hands over to opened(); either way the session counts as open, so
    // that its polls go on looking for a device that did not answer. The queued poll records
    // belong to the window that is gone and are dropped both ways.
    bool isOpen() const { return m_open; }
    int open();
    int close();

    // The text of the last failure: "bill validator: SETUP failed". clearDetail() before an
    // operation; empty when nothing said why.
    std::string detail() const { return m_why.empty() ? std::string() : withName(m_why); }
    void clearDetail() { m_why.clear(); }
    // "<name>: text".
    std::string withName(const std::string& text) const { return m_name + ": " + text; }

    // Runs the whole initialisation; MDB_OK leaves the session Ready.
    int start();
    // The one recovery rule for every kind, for a device that is not Ready (silent for longer
    // than its non-response time, or a start that failed): at most once per recovery interval,
    // one RESET with a single try and, when it is answered, the whole initialisation. Between
    // attempts nothing goes on the bus, so a poll of a gone device costs at most one short try.
    // MDB_OK once the device is Ready again; otherwise the code of the last attempt.
    int recover();
    void setRecoveryInterval(std::chrono::milliseconds t) { m_recoveryInterval = t; }
    // Three letters from the device's identification, or empty where it has none.
    virtual std::string manufacturerCode() const { return {}; }

protected:
    // The device-specific part of the initialisation, after RESET and the "just reset" POLL
    // (setup, identification, enables; the enables as isOpen() says). An MDB_* code.
    virtual int initialise() = 0;
    // Open on a Ready device: what the window needs before it starts (the enables).
    virtual int opened() = 0;
    // Close: the device stops taking money, as nobody watches it now.
    virtual int closed() = 0;
    // Drops the queued poll records and the last one.
    virtual void forgetRecords() = 0;
    // A command that moves money is open at the device (a payout still running, a vend the
    // reader approved): a RESET now would settle it the device's way, so a silent device is only
    // polled, however long, until it answers again.
    virtual bool moneyUnsettled() const { return false; }

    // Records why an operation failed and returns its code.
    int fail(int code, std::string why);
    const std::string& why() const { return m_why; }

    // Why a POLL gave no events.
    struct PollFailure {
        int code = MDB_OK;
        std::string why;         // without the device's name
        bool gone = false;       // silent for longer than its non-response time
        bool lineFailed = false; // the line to the bus interface, not the device
    };
    // One POLL. A reply goes to onPollReply(), an ACK to onPollAck(); anything else comes back.
    PollFailure pollOnce(link::Repeat repeat = link::Repeat::Safe);
    // The retry of a window POLL that went unanswered, owed before any other command; command()
    // sends it itself, an operation whose checks its events could change calls it first.
    void pollOwedRetry();
    // What a window's poll does: recovery for a device that is not Ready, else pollOnce(). The
    // outcome goes to the hooks below; a device silent for less than its non-response time
    // reports nothing yet.
    void pollDevice();
    virtual void onPollReply(std::span<const uint8_t> reply) = 0;
    virtual void onPollAck() {}
    // Recovery set the device up again.
    virtual void onRecovered() = 0;
    virtual void onPollFailure(const PollFailure& failure) = 0;
    // The longest POLL reply of a coin or bill device (Commands::maxPollReply by default).
    static constexpr size_t kMaxPollReply = 16;

    // Sends address + offset and data. Tracks silence: a device silent for longer than its
    // non-response time goes to NoResponse.
    link::Exchange command(uint8_t offset, std::span<const uint8_t> data, link::Repeat repeat,
                           const std::string& name = {});
    link::Exchange command(uint8_t offset, std::initializer_list<uint8_t> data = {},
                           link::Repeat repeat = link::Repeat::Safe);
    // A command that must be answered with ACK.
    int commandAck(uint8_t offset, std::initializer_list<uint8_t> data = {},
                   link::Repeat repeat = link::Repeat::Safe);
    // A command that must be answered with minLength to maxLength bytes of data. A reply of
    // another length is no answer to this command (a late one to another, or noise).
    int commandData(uint8_t offset, std::initializer_list<uint8_t> data, size_t minLength,
                    std::vector<uint8_t>& reply, size_t maxLength = kMaxReply);
    static constexpr size_t kMaxReply = 35; // a block less its CHK

    // RESET, then POLL until "just reset". MDB_OK once the device answered.
    int resetDevice();
    // Whether a POLL reply holds the kind's "just reset". Each byte is one event unless a kind
    // says otherwise (the changer's two-byte events can carry the same value as data).
    virtual bool isJustReset(std::span<const uint8_t> reply) const;
    // Events in the POLL replies while waiting for "just reset". A kind whose events are money
    // takes them; the rest is dropped, since the device has just started.
    virtual void eventsBeforeJustReset(std::span<const uint8_t> /*reply*/) {}

    // A poll parser calls this when "just reset" comes while the session is Ready: the device
    // restarted on its own, so the initialisation and the enables are sent again.
    int restarted();

    link::MdbLink& link() { return m_link; }
    Ledger& ledger() { return m_ledger; }
    const Commands& commands() const { return m_commands; }
    void setState(State s) { m_state = s; }

private:
    int finishStart(int resetResult);
    int waitForJustReset();

    uint8_t m_address;
    std::string m_name;
    Commands m_commands;
    link::MdbLink& m_link;
    Ledger& m_ledger;
    State m_state = State::Absent;
    uint64_t m_nextRecoveryUs = 0;
    int m_recoveryResult = MDB_ERR_NO_RESPONSE;
    bool m_answeredLastStart = false; // the device answered; only its set-up failed
    std::chrono::milliseconds m_recoveryInterval{2000};
    bool m_open = false;
    bool m_pollUnanswered = false; // a window POLL timed out; its retry is still owed
    std::string m_why;
};

const char* stateName(DeviceSession::State s);

} // namespace ravlok::devices
