#include "devices/DeviceSession.h"

#include "link/CommandNames.h"

#include <algorithm>

namespace ravlok::devices {
namespace {
constexpr int kJustResetPolls = 10; // after this many POLLs without "just reset", move on
} // namespace

const char* stateName(DeviceSession::State s) {
    switch (s) {
    case DeviceSession::State::Absent:
        return "absent";
    case DeviceSession::State::Initialising:
        return "initialising";
    case DeviceSession::State::Ready:
        return "ready";
    case DeviceSession::State::NoResponse:
        return "no response";
    }
    return "unknown";
}

DeviceSession::DeviceSession(uint8_t address, std::string name, Commands commands,
                             link::MdbLink& link, Ledger& ledger)
    : m_address(address & 0xF8), m_name(std::move(name)), m_commands(commands), m_link(link),
      m_ledger(ledger) {}

int DeviceSession::open() {
    m_open = true;
    forgetRecords();
    // Gone since the scan, or a reset it did not answer: set it up in full (with the enables).
    return m_state == State::Ready ? opened() : start();
}

int DeviceSession::close() {
    if (!m_open)
        return MDB_OK;
    m_open = false;
    forgetRecords();
    return closed();
}

int DeviceSession::fail(int code, std::string why) {
    m_why = std::move(why);
    return code;
}

void DeviceSession::pollOwedRetry() {
    if (!m_pollUnanswered)
        return;
    // The window's last POLL went unanswered and was not tried again in its call. A device busy
    // with it may answer only now: POLL takes that answer, as its retry would have, so that it is
    // never read as the answer to another command.
    m_pollUnanswered = false;
    pollOnce(link::Repeat::Safe);
}

DeviceSession::PollFailure DeviceSession::pollOnce(link::Repeat repeat) {
    const link::Exchange ex = command(m_commands.poll, std::span<const uint8_t>(), repeat);
    switch (ex.outcome) {
    case link::Outcome::Ack:
        onPollAck();
        return {};
    case link::Outcome::Data:
        if (ex.data.size() > m_commands.maxPollReply)
            return {MDB_ERR_PROTOCOL, "a POLL reply of " + std::to_string(ex.data.size()) +
                                          " bytes is no POLL reply (at most " +
                                          std::to_string(m_commands.maxPollReply) +
                                          "); it was dropped"};
        onPollReply(ex.data);
        return {};
    case link::Outcome::Timeout:
        return {MDB_ERR_NO_RESPONSE, "silent for longer than its non-response time",
                m_state == State::NoResponse};
    case link::Outcome::Disconnected:
        return {MDB_ERR_IO, "the line to the bus interface failed during POLL", false, true};
    default:
        return {link::resultOf(ex.outcome),
                std::string("POLL gave ") + link::outcomeName(ex.outcome)};
    }
}

void DeviceSession::pollDevice() {
    if (m_state != State::Ready && !moneyUnsettled()) {
        const int r = recover();
        if (r == MDB_OK)
            onRecovered();
        else if (m_state == State::NoResponse)
            onPollFailure(
                {MDB_ERR_NO_RESPONSE, "silent for longer than its non-response time", true});
        else
            onPollFailure({r, m_why.empty() ? "it does not start" : m_why});
        return;
    }
    // One try while it is silent: the next poll call tries again, so that no call holds the
    // window for the retries; its silence counts from the first.
    const PollFailure f = pollOnce(link::Repeat::Poll);
    m_pollUnanswered = f.code == MDB_ERR_NO_RESPONSE;
    if (f.code == MDB_OK || (f.code == MDB_ERR_NO_RESPONSE && !f.gone))
        return; // nothing to report, or silent for less than its non-response time
    onPollFailure(f);
}

int DeviceSession::start() {
    m_state = State::Initialising;
    return finishStart(resetDevice());
}

int DeviceSession::recover() {
    if (m_state == State::Ready)
        return MDB_OK;
    if (moneyUnsettled())
        return fail(MDB_ERR_NO_RESPONSE, "silent with money open; polled, never reset, until it "
                                         "answers");
    const uint64_t now = m_link.now();
    if (now < m_nextRecoveryUs)
        return m_recoveryResult;
    m_nextRecoveryUs = now + static_cast<uint64_t>(m_recoveryInterval.count()) * 1000;
    if (m_answeredLastStart) {
        // It answered; only its set-up failed (a late answer, say). A RESET now would wipe the
        // coins it may have taken since, and MDB allows one only after the non-response time:
        // set it up again without.
        m_state = State::Initialising;
        m_recoveryResult = initialise();
        m_state = m_recoveryResult == MDB_OK ? State::Ready
                  : m_recoveryResult == MDB_ERR_NO_RESPONSE && m_link.isGone(m_address)
                      ? State::NoResponse
                      : State::Absent;
        m_answeredLastStart = m_state == State::Absent;
        if (m_state == State::Ready)
            m_link.clearSilence(m_address);
        return m_recoveryResult;
    }
    const State before = m_state;
    const link::Exchange ex =
        command(m_commands.reset, std::span<const uint8_t>(), link::Repeat::Once);
    if (ex.outcome == link::Outcome::Ack) {
        m_state = State::Initialising;
        m_recoveryResult = finishStart(waitForJustReset());
    } else {
        m_recoveryResult =
            ex.outcome == link::Outcome::Data ? MDB_ERR_PROTOCOL : link::resultOf(ex.outcome);
        if (m_state == State::Initialising)
            m_state = before; // it answered, but not to RESET: still not started
    }
    return m_recoveryResult;
}

int DeviceSession::finishStart(int r) {
    m_answeredLastStart = r == MDB_OK; // RESET was answered
    if (r == MDB_OK)
        r = initialise();
    if (r == MDB_OK) {
        m_state = State::Ready;
        m_answeredLastStart = false; // started: a later silence needs a RESET again
        m_link.clearSilence(m_address);
    } else if (m_state == State::Initialising) {
        m_state = r == MDB_ERR_NO_RESPONSE ? State::NoResponse : State::Absent;
    }
    return r;
}

link::Exchange DeviceSession::command(uint8_t offset, std::span<const uint8_t> data,
                                      link::Repeat repeat, const std::string& name) {
    if (offset != m_commands.poll && offset != m_commands.reset)
        pollOwedRetry();
    std::vector<uint8_t> request;
    request.reserve(data.size() + 1);
    request.push_back(static_cast<uint8_t>(m_address | (offset & 0x07)));
    request.insert(request.end(), data.begin(), data.end());
    link::Exchange ex = m_link.transact(request, repeat, name);
    if (ex.outcome != link::Outcome::Timeout && ex.outcome != link::Outcome::Disconnected) {
        // It is back. With money open it carries on where it was; else the caller runs the
        // initialisation.
        if (m_state == State::NoResponse)
            m_state = moneyUnsettled() ? State::Ready : State::Initialising;
    } else if (ex.outcome == link::Outcome::Timeout && m_link.isGone(m_address)) {
        m_state = State::NoResponse;
    }
    return ex;
}

link::Exchange DeviceSession::command(uint8_t offset, std::initializer_list<uint8_t> data,
                                      link::Repeat repeat) {
    return command(offset, std::span<const uint8_t>(data.begin(), data.size()), repeat);
}

int DeviceSession::commandAck(uint8_t offset, std::initializer_list<uint8_t> data,
                              link::Repeat repeat) {
    link::Exchange ex = command(offset, data, repeat);
    // Data where only ACK makes sense is most likely the late answer to the command before, which
    // arrived while we waited for this one: a command that may be repeated goes once more.
    if (ex.outcome == link::Outcome::Data && repeat == link::Repeat::Safe)
        ex = command(offset, data, repeat);
    if (ex.outcome == link::Outcome::Data)
        return MDB_ERR_PROTOCOL; // data where only ACK makes sense
    return link::resultOf(ex.outcome);
}

int DeviceSession::commandData(uint8_t offset, std::initializer_list<uint8_t> data,
                               size_t minLength, std::vector<uint8_t>& reply, size_t maxLength) {
    const link::Exchange ex = command(offset, data);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_ERR_PROTOCOL; // the data we asked for did not come
    if (ex.outcome != link::Outcome::Data)
        return link::resultOf(ex.outcome);
    if (ex.data.size() < minLength || ex.data.size() > maxLength)
        return MDB_ERR_PROTOCOL;
    reply = ex.data;
    return MDB_OK;
}

int DeviceSession::resetDevice() {
    const int r = commandAck(m_commands.reset);
    if (r != MDB_OK)
        return r;
    return waitForJustReset();
}

int DeviceSession::waitForJustReset() {
    for (int i = 0; i < kJustResetPolls; ++i) {
        const link::Exchange ex = command(m_commands.poll);
        if (ex.outcome == link::Outcome::Disconnected)
            return MDB_ERR_IO;
        if (ex.outcome != link::Outcome::Data)
            continue;
        eventsBeforeJustReset(ex.data);
        if (isJustReset(ex.data))
            break;
    }
    return MDB_OK;
}

bool DeviceSession::isJustReset(std::span<const uint8_t> reply) const {
    return std::find(reply.begin(), reply.end(), m_commands.justReset) != reply.end();
}

int DeviceSession::restarted() {
    if (m_state != State::Ready)
        return MDB_OK; // expected during the initialisation
    m_state = State::Initialising;
    const int r = initialise();
    m_state = r == MDB_OK ? State::Ready : State::Absent;
    m_answeredLastStart = r != MDB_OK; // it reported its reset itself; only the set-up failed
    return r;
}

} // namespace ravlok::devices
