/*
 * Runs the validator on top of DeviceSession, which drives opening, starting and polling and calls
 * the overrides here to set the device up, switch acceptance and take in replies. Setup and
 * identity are read first and kept, because coin values and refusal texts are worked out from the
 * setup. poll() hands out one queued record per call and asks the device again only when the queue
 * is empty. Coins are booked in the ledger while a reply is being queued, not when the window
 * fetches the record. Settings travel separately, as an image moved page by page.
 */
#include "devices/CoinValidatorSession.h"

#include "devices/Bytes.h"

#include <vector>

namespace ravlok::devices {
namespace {

constexpr uint16_t kAllTypes = 0xFFFF;

} // namespace

CoinValidatorSession::CoinValidatorSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, kName, Commands{kReset, kPoll, 0x0B}, link, ledger) {}

std::unique_ptr<DeviceSession> makeCoinValidatorSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<CoinValidatorSession>(link, ledger);
}

// The old reason is cleared first, so that a non-empty why() after start() belongs to this attempt
// and is kept; otherwise what fills the gap.
int CoinValidatorSession::startAgain(const char* what) {
    clearDetail();
    const int r = start();
    // RESET itself gives no reason; the set-up after it does.
    return r == MDB_OK || !why().empty() ? r : fail(r, what);
}

int CoinValidatorSession::initialise() {
    if (const int r = readSetupAndIdentity())
        return r;
    // After a reset it accepts nothing; while the window has it open, everything its settings
    // allow.
    return sendEnables(isOpen() ? kAllTypes : 0);
}

// Both members are replaced only after both replies have arrived, so a failure in between leaves
// the previous setup and identity together.
int CoinValidatorSession::readSetupAndIdentity() {
    std::vector<uint8_t> reply;
    if (const int r = commandData(kSetup, {}, TevoSetup::kMinLength, reply))
        return fail(r, "SETUP failed");
    // The dereference relies on commandData having refused replies shorter than kMinLength, the
    // one case in which the parser returns nothing. The same holds for the identity below.
    const TevoSetup setup = *parseTevoSetup(reply);
    if (setup.level < 1)
        return fail(MDB_ERR_PROTOCOL, "SETUP names command set level 0");
    if (const int r = commandData(kExpansion, {kIdentification}, TevoIdentity::kMinLength, reply))
        return fail(r, "IDENTIFICATION failed");
    m_identity = *parseTevoIdentity(reply);
    m_setup = setup;
    // The coin statistics are shared with the change giver: fill only the types it leaves empty.
    const TMDBStat known = ledger().coinStat();
    // A unit value of 0 counts as empty; a value already there stays, even if this validator
    // reports another one.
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

// Reached from open() when the session is already Ready. In other states open() runs start()
// instead, and initialise() sends the enables.
int CoinValidatorSession::opened() {
    return sendEnables(kAllTypes);
}

int CoinValidatorSession::closed() {
    return sendEnables(0); // nobody watches the coins now: take none
}

int CoinValidatorSession::reset() {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenTevo)");
    return startAgain("RESET failed");
}

// Asks the device afresh, which also renews the m_setup that later coins are valued with. On
// failure out stays untouched.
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
    // High byte first: 12 34 (hex) gives 0x1234, which is 4660.
    out = reply[0] << 8 | reply[1];
    return MDB_OK;
}

// Collects the image from two pages, 32 bytes and then 6, and decodes it only when both have
// arrived, so out never holds half a record.
int CoinValidatorSession::readSettings(TTevoCurrent& out) {
    std::array<uint8_t, tevosettings::kLength> image{};
    for (size_t p = 0; p < tevosettings::kPages; ++p) {
        const size_t from = p * tevosettings::kPageSize;
        const size_t length = tevosettings::page(image, p).size();
        std::vector<uint8_t> reply;
        if (const int r =
                commandData(kExpansion, {kReadSettings, static_cast<uint8_t>(p)}, length, reply))
            return fail(r, "READ SETTINGS page " + std::to_string(p) + " failed");
        // Copies exactly the page's length; commandData has made sure that the reply holds at
        // least that many bytes.
        std::copy_n(reply.begin(), length, image.begin() + static_cast<std::ptrdiff_t>(from));
    }
    out = decodeTevoSettings(image);
    return MDB_OK;
}

// Takes a span because page data has a length known only at run time, which commandAck's
// initializer list cannot carry. Data in place of an ACK counts as a protocol error.
int CoinValidatorSession::expansionAck(std::span<const uint8_t> data, const char* what) {
    const link::Exchange ex = command(kExpansion, data, link::Repeat::Safe);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_OK;
    const int r = ex.outcome == link::Outcome::Data ? MDB_ERR_PROTOCOL : link::resultOf(ex.outcome);
    return fail(r, std::string(what) + " failed");
}

int CoinValidatorSession::writeSettings(const TTevoCurrent& current) {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenTevo)");
    std::string why;
    // Encoded before the first page goes out, so a number that does not fit is reported without
    // sending anything.
    const auto image = encodeTevoSettings(current, why);
    if (!image)
        return fail(MDB_ERR_BAD_ARGUMENT, why);
    // The pages wait in the validator until COMMIT, which checks them together: a write cut
    // short leaves the settings as they were.
    for (size_t p = 0; p < tevosettings::kPages; ++p) {
        // Sub-command and page number precede the bytes: page 0 makes 34 bytes of data, page 1
        // makes 8.
        std::vector<uint8_t> data = {kWriteSettings, static_cast<uint8_t>(p)};
        const auto bytes = tevosettings::page(*image, p);
        data.insert(data.end(), bytes.begin(), bytes.end());
        const std::string what = "WRITE SETTINGS page " + std::to_string(p);
        if (const int r = expansionAck(data, what.c_str()))
            return r;
    }
    const uint8_t commit[] = {kCommitSettings};
    // Sent with command() directly, because data is a meaningful answer here: it carries the
    // reason for a refusal, which expansionAck would reduce to a protocol error.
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
    // A reply without a second byte yields 0xFF, which fails the type < 16 test. That test also
    // keeps the index into sent.Slot within its 16 entries; a slot refusal without a usable type
    // ends in the general message.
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
    if (!isOpen()) {
        TTevoPoll p = emptyTevoRecord(TEVO_STATUS_ERROR);
        p.ErrorCode = MDB_ERR_DEVICE_NOT_OPEN;
        // Set as the last record without being queued, so lastPoll() explains this result and no
        // later call returns it again.
        m_records.setLast({p, kOtherEvent, withName("it is not open (OpenTevo)")});
        return kOtherEvent;
    }
    if (m_records.empty())
        pollDevice();
    // One reply may have queued several events; the rest wait for the next calls. If the poll
    // queued nothing, the fallback entry gives result 0.
    return m_records.next({TTevoPoll{}, 0, {}}).result;
}

void CoinValidatorSession::onPollFailure(const PollFailure& f) {
    TTevoPoll p = emptyTevoRecord(TEVO_STATUS_ERROR | (f.gone ? TEVO_STATUS_NO_RESPONSE : 0));
    p.ErrorCode = f.code;
    m_records.push(p, kOtherEvent, withName(f.why));
}

// Looks at parsed events rather than searching the raw bytes as the base class does, so the second
// byte of a two-byte event cannot pass for a reset.
bool CoinValidatorSession::isJustReset(std::span<const uint8_t> reply) const {
    for (const TevoEvent& e : parseTevoPoll(reply))
        if (e.effect == TevoEffect::JustReset)
            return true;
    return false;
}

void CoinValidatorSession::onRecovered() {
    // Back, and set up in full: the window learns it was reset.
    m_records.push(emptyTevoRecord(TEVO_STATUS_RESET), kOtherEvent);
}

void CoinValidatorSession::onPollReply(std::span<const uint8_t> reply) {
    for (const TevoEvent& e : parseTevoPoll(reply)) {
        if (e.effect == TevoEffect::JustReset && state() != State::Ready)
            continue; // expected while it starts
        Record r = recordFor(e);
        m_records.push(r.record, r.result, std::move(r.detail));
    }
}

// Builds the record for one event and carries out its side effects, so it must run once per event:
// a second call would book the coin again. The result stays kOtherEvent unless credit was added.
CoinValidatorSession::Record CoinValidatorSession::recordFor(const TevoEvent& e) {
    Record rec{emptyTevoRecord(e.status), kOtherEvent, {}};
    TTevoPoll& p = rec.record;
    p.ErrorCode = e.errorCode;
    switch (e.effect) {
    case TevoEffect::Accepted: {
        p.CoinType = e.coinType;
        p.Slot = e.slot;
        p.Detail = e.slot != 0 ? 1 : 0; // slot 0: the device did not say
        // Zero for a type the setup does not use or that lies outside 0-15. Such a coin is still
        // reported, but adds no credit and leaves the result at kOtherEvent.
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
        // Each coin is booked by its own call: a count of 3 adds three rejects but makes one
        // record.
        for (int i = 0; i < e.count; ++i)
            ledger().coinRejected();
        break;
    case TevoEffect::JustReset: {
        // It restarted on its own: set it up again and send the enables.
        clearDetail();
        const int r = restarted();
        if (r != MDB_OK) {
            // Added to the reset bit, not put in its place: the window sees both the restart and
            // the failed set-up.
            p.Status |= TEVO_STATUS_ERROR;
            p.ErrorCode = r;
            rec.detail = "it reset itself and could not be set up again" +
                         (why().empty() ? std::string() : ": " + why());
            // Keeps the full text as the session's reason too, before the name is added to the
            // record's copy below.
            fail(r, rec.detail);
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
        rec.detail = withName(rec.detail);
    return rec;
}

} // namespace ravlok::devices
