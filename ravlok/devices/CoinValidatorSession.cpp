#include "devices/CoinValidatorSession.h"

#include "link/Clock.h"

#include <cstdio>
#include <vector>

namespace ravlok::devices {
namespace {

constexpr const char* kPrefix = "coin validator: ";
constexpr uint16_t kAllTypes = 0xFFFF;

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

TTevoPoll emptyRecord(uint32_t status) {
    return TTevoPoll{status, -1, -1, 0, 0, 0};
}

} // namespace

CoinValidatorSession::CoinValidatorSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, "coin validator", Commands{kReset, kPoll, 0x0B}, link, ledger) {}

std::unique_ptr<DeviceSession> makeCoinValidatorSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<CoinValidatorSession>(link, ledger);
}

std::string CoinValidatorSession::detail() const {
    return kPrefix + m_why;
}

int CoinValidatorSession::fail(int code, std::string why) {
    m_why = std::move(why);
    return code;
}

int CoinValidatorSession::startAgain(const char* what) {
    m_why.clear();
    const int r = start();
    // RESET itself gives no reason; the set-up after it does.
    return r == MDB_OK || !m_why.empty() ? r : fail(r, what);
}

int CoinValidatorSession::initialise() {
    if (const int r = readSetupAndIdentity())
        return r;
    // After a reset it accepts nothing; while the window has it open, everything its settings
    // allow.
    return sendEnables(m_open ? kAllTypes : 0);
}

int CoinValidatorSession::readSetupAndIdentity() {
    std::vector<uint8_t> reply;
    if (const int r = commandData(kSetup, {}, TevoSetup::kMinLength, reply))
        return fail(r, "SETUP failed");
    const TevoSetup setup = *parseTevoSetup(reply);
    if (setup.level < 1)
        return fail(MDB_ERR_PROTOCOL, "SETUP names command set level 0");
    if (const int r = commandData(kExpansion, {kIdentification}, TevoIdentity::kMinLength, reply))
        return fail(r, "IDENTIFICATION failed");
    m_identity = *parseTevoIdentity(reply);
    m_setup = setup;
    // The coin statistics are shared with the change giver: fill only the types it leaves empty.
    const TMDBStat known = ledger().coinStat();
    for (int t = 0; t < 16; ++t)
        if (known.UnitValue[t] == 0)
            ledger().setCoinUnitValue(t, m_setup.money(t));
    return MDB_OK;
}

int CoinValidatorSession::sendEnables(uint16_t types) {
    const int r =
        commandAck(kCoinType, {static_cast<uint8_t>(types >> 8), static_cast<uint8_t>(types)});
    return r ? fail(r, "COIN TYPE failed") : MDB_OK;
}

int CoinValidatorSession::open() {
    m_open = true;
    m_queue.clear();
    m_last = {};
    m_lastDetail.clear();
    if (state() != State::Ready)
        return startAgain("it does not start"); // gone since the scan; this sends the enables
    return sendEnables(kAllTypes);
}

int CoinValidatorSession::close() {
    if (!m_open)
        return MDB_OK;
    m_open = false;
    m_queue.clear();
    return sendEnables(0); // nobody watches the coins now: take none
}

int CoinValidatorSession::reset() {
    if (!m_open)
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenTevo)");
    return startAgain("RESET failed");
}

int CoinValidatorSession::info(TTevoInfo& out) {
    if (const int r = readSetupAndIdentity())
        return r;
    out = toTevoInfo(m_setup, m_identity);
    return MDB_OK;
}

int CoinValidatorSession::customer(int32_t& out) {
    std::vector<uint8_t> reply;
    if (const int r = commandData(kExpansion, {kCustomerCode}, 2, reply))
        return fail(r, "CUSTOMER CODE failed");
    out = reply[0] << 8 | reply[1];
    return MDB_OK;
}

int CoinValidatorSession::readSettings(TTevoCurrent& out) {
    std::array<uint8_t, tevosettings::kLength> image{};
    for (size_t p = 0; p < tevosettings::kPages; ++p) {
        const size_t from = p * tevosettings::kPageSize;
        const size_t length = tevosettings::page(image, p).size();
        std::vector<uint8_t> reply;
        if (const int r =
                commandData(kExpansion, {kReadSettings, static_cast<uint8_t>(p)}, length, reply))
            return fail(r, "READ SETTINGS page " + std::to_string(p) + " failed");
        std::copy_n(reply.begin(), length, image.begin() + static_cast<std::ptrdiff_t>(from));
    }
    out = decodeTevoSettings(image);
    return MDB_OK;
}

int CoinValidatorSession::expansionAck(std::span<const uint8_t> data, const char* what) {
    const link::Exchange ex = command(kExpansion, data, link::Repeat::Safe);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_OK;
    const int r = ex.outcome == link::Outcome::Data ? MDB_ERR_PROTOCOL : link::resultOf(ex.outcome);
    return fail(r, std::string(what) + " failed");
}

int CoinValidatorSession::writeSettings(const TTevoCurrent& current) {
    if (!m_open)
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenTevo)");
    std::string why;
    const auto image = encodeTevoSettings(current, why);
    if (!image)
        return fail(MDB_ERR_BAD_ARGUMENT, why);
    // The pages wait in the validator until COMMIT, which checks them together: a write cut
    // short leaves the settings as they were.
    for (size_t p = 0; p < tevosettings::kPages; ++p) {
        std::vector<uint8_t> data = {kWriteSettings, static_cast<uint8_t>(p)};
        const auto bytes = tevosettings::page(*image, p);
        data.insert(data.end(), bytes.begin(), bytes.end());
        const std::string what = "WRITE SETTINGS page " + std::to_string(p);
        if (const int r = expansionAck(data, what.c_str()))
            return r;
    }
    const uint8_t commit[] = {kCommitSettings};
    const link::Exchange ex = command(kExpansion, commit, link::Repeat::Safe);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_OK;
    if (ex.outcome == link::Outcome::Data)
        return commitRefused(ex.data, current);
    return fail(link::resultOf(ex.outcome), "COMMIT SETTINGS failed");
}

int CoinValidatorSession::commitRefused(std::span<const uint8_t> reply, const TTevoCurrent& sent) {
    const std::string range =
        m_setup.slots > 0 ? "; its slots are 1 to " + std::to_string(m_setup.slots) : std::string();
    const uint8_t reason = reply[0];
    const int type = reply.size() > 1 ? reply[1] : 0xFF;
    if (reason == kSlotOutOfRange && type < 16)
        return fail(MDB_ERR_BAD_ARGUMENT, "it refused the slot " + std::to_string(sent.Slot[type]) +
                                              " of coin type " + std::to_string(type) + range);
    if (reason == kCashBoxOutOfRange)
        return fail(MDB_ERR_BAD_ARGUMENT,
                    "it refused the cash box " + std::to_string(sent.Cashbox) + range);
    return fail(MDB_ERR_DEVICE_FAULT, "it refused the settings (reason " + hexByte(reason) + ")");
}

int32_t CoinValidatorSession::poll() {
    if (!m_open) {
        m_last = emptyRecord(tevo::kError);
        m_last.ErrorCode = MDB_ERR_DEVICE_NOT_OPEN;
        m_lastDetail = std::string(kPrefix) + "it is not open (OpenTevo)";
        return kOtherEvent;
    }
    if (m_queue.empty())
        fetch();
    if (m_queue.empty()) {
        m_last = {};
        m_lastDetail.clear();
        return 0;
    }
    Record r = std::move(m_queue.front());
    m_queue.pop_front();
    m_last = r.poll;
    m_lastDetail = std::move(r.detail);
    return r.result;
}

void CoinValidatorSession::queueError(uint32_t status, int code, std::string detail) {
    TTevoPoll p = emptyRecord(status | tevo::kError);
    p.ErrorCode = code;
    m_queue.push_back({p, kOtherEvent, kPrefix + std::move(detail)});
}

void CoinValidatorSession::fetch() {
    if (state() != State::Ready) {
        queueRecovery();
        return;
    }
    const link::Exchange ex = command(kPoll);
    switch (ex.outcome) {
    case link::Outcome::Ack:
        return;
    case link::Outcome::Data:
        handleReply(ex.data);
        return;
    case link::Outcome::Timeout:
        // Silent for less than its non-response time: keep polling, nothing to say yet.
        if (state() == State::NoResponse)
            queueError(tevo::kNoResponse, MDB_ERR_NO_RESPONSE,
                       "silent for longer than its non-response time");
        return;
    case link::Outcome::Disconnected:
        queueError(0, MDB_ERR_IO, "the line to the bus interface failed during POLL");
        return;
    default:
        queueError(0, link::resultOf(ex.outcome),
                   std::string("POLL gave ") + link::outcomeName(ex.outcome));
        return;
    }
}

bool CoinValidatorSession::isJustReset(std::span<const uint8_t> reply) const {
    for (const TevoEvent& e : parseTevoPoll(reply))
        if (e.effect == TevoEffect::JustReset)
            return true;
    return false;
}

void CoinValidatorSession::queueRecovery() {
    const int r = recover();
    if (r == MDB_OK) {
        // Back, and set up in full: the window learns it was reset.
        m_queue.push_back({emptyRecord(tevo::kJustReset), kOtherEvent, {}});
        return;
    }
    if (state() == State::NoResponse)
        queueError(tevo::kNoResponse, MDB_ERR_NO_RESPONSE,
                   "silent for longer than its non-response time");
    else
        queueError(0, r, m_why.empty() ? "it does not start" : m_why);
}

void CoinValidatorSession::handleReply(std::span<const uint8_t> reply) {
    for (const TevoEvent& e : parseTevoPoll(reply)) {
        if (e.effect == TevoEffect::JustReset && state() != State::Ready)
            continue; // expected while it starts
        m_queue.push_back(recordFor(e));
    }
}

CoinValidatorSession::Record CoinValidatorSession::recordFor(const TevoEvent& e) {
    Record rec{emptyRecord(e.status), kOtherEvent, {}};
    TTevoPoll& p = rec.poll;
    p.ErrorCode = e.errorCode;
    switch (e.effect) {
    case TevoEffect::Accepted: {
        p.CoinType = e.coinType;
        p.Slot = e.slot;
        p.Detail = e.slot != 0 ? 1 : 0; // slot 0: the device did not say
        const Money value = m_setup.money(e.coinType);
        if (value > Money()) {
            ledger().coinAccepted(e.coinType, value);
            rec.result = kCreditChanged;
        }
        break;
    }
    case TevoEffect::RejectedWithType:
        p.CoinType = e.coinType;
        p.RejectNumber = e.rejectNumber;
        p.Detail = 1;
        ledger().coinRejected();
        break;
    case TevoEffect::RejectedNoType:
        p.RejectNumber = e.rejectNumber;
        ledger().coinRejected();
        break;
    case TevoEffect::Slugs:
        for (int i = 0; i < e.count; ++i)
            ledger().coinRejected();
        break;
    case TevoEffect::JustReset: {
        // It restarted on its own: set it up again and send the enables.
        m_why.clear();
        const int r = restarted();
        if (r != MDB_OK) {
            p.Status |= tevo::kError;
            p.ErrorCode = r;
            rec.detail = "it reset itself and could not be set up again" +
                         (m_why.empty() ? std::string() : ": " + m_why);
            m_why = rec.detail;
        }
        break;
    }
    case TevoEffect::Fault:
        break; // the code names the condition
    case TevoEffect::Unreadable:
        rec.detail = "POLL reply byte " + hexByte(e.code) + ": " + e.text +
                     "; the rest of the reply was dropped";
        break;
    case TevoEffect::Unknown:
        break;
    }
    if (!rec.detail.empty())
        rec.detail = kPrefix + rec.detail;
    return rec;
}

} // namespace ravlok::devices
