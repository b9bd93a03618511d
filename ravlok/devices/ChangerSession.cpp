/*
 * Sets up a coin changer over the MDB link, turns its POLL replies into ledger entries, tube
 * movements and queued records, and writes text to its display. initialise() has to succeed first:
 * the SETUP values price the coins, and the display size it finds decides whether writeDisplay()
 * may send. poll() hands out one queued record per call and asks the device only when the queue is
 * empty; onPollReply() and onPollFailure() fill that queue. m_enables holds the chosen coin types
 * through a close or a new set-up, while the device is sent zeros as long as the window is closed.
 */
#include "devices/ChangerSession.h"

#include "devices/Bytes.h"
#include "devices/ChangerCommands.h"
#include "link/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ravlok::devices {

using namespace changercmd;

namespace {

constexpr size_t kDisplayPiece = 28; // 36-byte block: address, 6 header bytes, text, CHK

} // namespace

std::unique_ptr<DeviceSession> makeChangerSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<ChangerSession>(link, ledger);
}

ChangerSession::ChangerSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, kName, Commands{0, 3, 0x0B}, link, ledger) {}

std::string ChangerSession::coinText(int type) const {
    char buf[64];
    // The decimals come from a device byte and may be as large as 255; the clamp to 0..9 keeps the
    // number short enough for buf.
    std::snprintf(buf, sizeof buf, "coin type %d (%.*f)", type, std::clamp(m_setup.decimals, 0, 9),
                  m_setup.value(type));
    return buf;
}

// The order matters: SETUP gives the level that decides whether the EXPANSION commands are sent at
// all. Identity, features and display size are cleared first, so a changer below level 3 does not
// keep those of one set up earlier.
int ChangerSession::initialise() {
    if (const int r = readSetup())
        return r;
    m_identity = {};
    m_enabledFeatures = 0;
    m_displayColumns = 0;
    if (m_setup.level >= 3) {
        if (const int r = readIdentity())
            return r;
        // Only features that the changer offers and this class uses are enabled. Feature bytes 00
        // 00 00 03 give want = 1, sent as 00 00 00 01. m_enabledFeatures is set after the ACK, so
        // alternativePayout() does not report a feature the changer has not confirmed.
        const uint32_t want = kAlternativePayout & m_identity.featureBits();
        const int r =
            commandAck(kExpansion, {kFeatureEnable, static_cast<uint8_t>(want >> 24),
                                    static_cast<uint8_t>(want >> 16),
                                    static_cast<uint8_t>(want >> 8), static_cast<uint8_t>(want)});
        if (r)
            return fail(r, "FEATURE ENABLE failed");
        m_enabledFeatures = want;
        // The display is our own changers' extension: ask only them about it.
        if (m_identity.manufacturer == "QVX") {
            const link::Exchange ex = command(kExpansion, {kDisplayInfo});
            // No answer here is not a set-up failure: the column count stays 0 and writeDisplay()
            // refuses with MDB_ERR_UNSUPPORTED.
            if (ex.outcome == link::Outcome::Data && !ex.data.empty())
                m_displayColumns = ex.data[0];
        }
    }
    // The counts are dropped; the read matters because a changer that cannot report its tubes
    // fails the set-up.
    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    // With the window closed, zeros go out so that no coin is taken. m_enables itself is
    // untouched, and opened() sends it later.
    const uint16_t enables = isOpen() ? m_enables : 0;
    const auto hi = static_cast<uint8_t>(enables >> 8);
    const auto lo = static_cast<uint8_t>(enables);
    if (const int r = commandAck(kCoinType, {hi, lo, hi, lo}))
        return fail(r, "COIN TYPE failed");
    return MDB_OK;
}

int ChangerSession::readSetup() {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kSetup, {}, changerreply::kSetupMin, r, changerreply::kSetupMax))
        return fail(rc, "SETUP failed");
    // The dereference relies on commandData holding the reply to kSetupMin, since the parser
    // returns empty only below that length. readIdentity() and readTubes() depend on their own
    // minimum in the same way.
    m_setup = *parseChangerSetup(r);
    // All 16 types are written, so types that are now unused or tokens overwrite an older value
    // with zero.
    for (int t = 0; t < 16; ++t)
        ledger().setCoinUnitValue(t, m_setup.money(t));
    return MDB_OK;
}

int ChangerSession::readIdentity() {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kExpansion, {kIdentification}, changerreply::kIdentityMin, r,
                                   changerreply::kIdentityMax))
        return fail(rc, "EXPANSION IDENTIFICATION failed");
    m_identity = *parseChangerIdentity(r);
    return MDB_OK;
}

int ChangerSession::readTubes(ChangerTubes& out) {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kTubeStatus, {}, changerreply::kTubeStatusMin, r,
                                   changerreply::kTubeStatusMax))
        return fail(rc, "TUBE STATUS failed");
    out = *parseChangerTubes(r);
    return MDB_OK;
}

// The 16-bit mask is sent twice, first for acceptance and then for manual dispense: types 0 and 9
// are 0x0201 and go out as 02 01 02 01. m_enables changes only after the ACK, so a failed command
// leaves the earlier choice to be sent again.
int ChangerSession::setEnables(uint16_t types) {
    const auto hi = static_cast<uint8_t>(types >> 8);
    const auto lo = static_cast<uint8_t>(types);
    if (const int r = commandAck(kCoinType, {hi, lo, hi, lo}))
        return fail(r, "COIN TYPE failed");
    m_enables = types;
    return MDB_OK;
}

int ChangerSession::info(TCHGInfo& out) {
    if (const int r = readSetup())
        return r;
    // The identity is the one read at the last initialise(); only the SETUP part is fresh.
    out = toInfoRecord(m_setup, m_identity);
    return MDB_OK;
}

int ChangerSession::tubes(TCHGTubeStat& out) {
    ChangerTubes t;
    if (const int r = readTubes(t))
        return r;
    out = toTubeRecord(t);
    return MDB_OK;
}

int ChangerSession::setCurrent(const TCHGCurrent& current) {
    return setEnables(flagMask(current.Enable));
}

int ChangerSession::dispenseCoins(const TCHGDispense& dispense) {
    std::array<int, 16> number{};
    for (size_t i = 0; i < 16; ++i)
        number[i] = dispense.Number[i];
    return dispenseCoins(number);
}

int ChangerSession::closed() {
    m_hold.clear();
    // Nobody is watching the coins any more: stop taking them. The choice is kept for the next
    // open.
    if (const int r = commandAck(kCoinType, {0, 0, 0, 0}))
        return fail(r, "COIN TYPE (all off) failed");
    return MDB_OK;
}

void ChangerSession::queue(std::vector<ChangerPollRecord> records) {
    for (ChangerPollRecord& r : records)
        m_records.push(r.poll, 0, std::move(r.detail));
}

// The flag is cleared on entry, so it covers only this call. If one reply credits a coin and
// leaves several records, the first call returns CHG_STATUS_COIN_ACCEPTED and the calls served
// from the queue do not, even for a coin record.
int32_t ChangerSession::poll() {
    m_creditChanged = false;
    if (m_records.empty())
        pollDevice();
    auto entry = m_records.take();
    ChangerPollRecord record{entry.record, std::move(entry.detail)};
    m_hold.apply(record, link::nowUs());
    // Stored after the hold has been applied, so lastPoll() shows the held conditions too. Its
    // Status keeps the record's own coin bit; the masking below affects only the return value.
    m_records.setLast({record.poll, 0, std::move(record.detail)});
    // Bit 1 says whether the credit and the coin statistics changed in this call.
    uint32_t result = static_cast<uint32_t>(record.poll.Status) & ~CHG_STATUS_COIN_ACCEPTED;
    if (m_creditChanged)
        result |= CHG_STATUS_COIN_ACCEPTED;
    return static_cast<int32_t>(result);
}

// The first matching case wins: a device that is gone outranks a line failure, which outranks a
// failed set-up. The set-up case reports MDB_ERR_DEVICE_FAULT in place of f.code and leaves the
// cause to the text. Coin type -1 means that no coin is concerned.
void ChangerSession::onPollFailure(const PollFailure& f) {
    ChangerRecordBuilder records;
    if (f.gone)
        records.add(CHG_STATUS_NO_RESPONSE);
    else if (f.lineFailed)
        records.add(CHG_STATUS_NO_MDB | CHG_STATUS_ERROR, -1, 0, f.code, withName(f.why));
    else if (state() != State::Ready) // it answers, but its set-up fails
        records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_DEVICE_FAULT, withName(f.why));
    else
        records.add(CHG_STATUS_ERROR, -1, 0, f.code, withName(f.why));
    queue(records.take());
}

void ChangerSession::onPollReply(std::span<const uint8_t> reply) {
    // The events are counted before the open payout is told whether the changer still reports
    // busy.
    handleReply(reply, false);
    settleOpenPayout(reportsBusy(reply));
}
void ChangerSession::eventsBeforeJustReset(std::span<const uint8_t> reply) {
    // A coin it reports now is in the machine all the same.
    handleReply(reply, false);
}

// The reply is split into events instead of being searched for the byte, because a tube count
// after a coin event can have the same value as the reset code.
bool ChangerSession::isJustReset(std::span<const uint8_t> reply) const {
    for (const ChangerEvent& e : parseChangerPoll(reply))
        if (e.kind == ChangerEvent::Kind::Status && e.code == commands().justReset)
            return true;
    return false;
}

void ChangerSession::handleReply(std::span<const uint8_t> reply, bool duringPayout) {
    ChangerRecordBuilder records;
    for (const ChangerEvent& e : parseChangerPoll(reply)) {
        switch (e.kind) {
        case ChangerEvent::Kind::Deposited:
            if (e.routing == 0 || e.routing == 1) {
                const Money value = m_setup.money(e.coinType);
                // An unused type or a token is worth zero: it is recorded and its tube move
                // counted, but the credit stays, so poll() leaves the accepted bit out of its
                // result.
                if (value > Money()) {
                    ledger().coinAccepted(e.coinType, value);
                    m_creditChanged = true;
                }
                // Routing 1 sends the coin to a tube; routing 0 does not, so the tube balance
                // stays as it is.
                if (e.routing == 1)
                    ++m_tubeMoves[static_cast<size_t>(e.coinType)];
                records.add(CHG_STATUS_COIN_ACCEPTED, e.coinType, e.tubeCount);
            } else if (e.routing == 3) {
                ledger().coinRejected();
                records.add(CHG_STATUS_REJECT);
            } else {
                records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_PROTOCOL,
                            withName("coin type " + std::to_string(e.coinType) +
                                     " reported with routing 10, which MDB does not use"));
            }
            break;
        case ChangerEvent::Kind::ManualDispensed:
            m_tubeMoves[static_cast<size_t>(e.coinType)] -= e.count;
            records.add(CHG_STATUS_MANUAL_DISPENSED, e.coinType, e.tubeCount);
            break;
        case ChangerEvent::Kind::Slugs:
            // One event can stand for several slugs: a count of 3 adds three rejects to the ledger
            // but a single record.
            for (int i = 0; i < e.count; ++i)
                ledger().coinRejected();
            records.add(CHG_STATUS_LEAD);
            break;
        case ChangerEvent::Kind::Status: {
            const ChangerStatusRow row = changerStatus(e.code);
            if (e.code == commands().justReset) {
                // This break leaves only the switch, so the events after the reset in the same
                // reply are still handled.
                if (state() != State::Ready)
                    break; // expected while starting
                if (restarted() == MDB_OK)
                    records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_DEVICE_RESET);
                else
                    records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_DEVICE_FAULT,
                                withName("it reset itself and could not be set up again"));
            } else if (row.bit == CHG_STATUS_BUSY) {
                if (!duringPayout) // the payout we are waiting for
                    records.add(CHG_STATUS_BUSY);
            } else if (row.bit == CHG_STATUS_ERROR) {
                // The code names the condition; the status byte says which for an undefined one.
                records.add(CHG_STATUS_ERROR, -1, 0, row.errorCode,
                            row.errorCode == MDB_ERR_UNKNOWN_STATUS
                                ? withName("status " + hexByte(e.code))
                                : std::string());
            } else {
                records.add(row.bit);
            }
            break;
        }
        case ChangerEvent::Kind::Malformed:
            records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_PROTOCOL,
                        withName("POLL reply byte " + hexByte(e.code) +
                                 " cannot be read; the rest of the reply was dropped"));
            break;
        }
    }
    queue(records.take());
}

// All arguments are checked before the first page goes out, because position, length and offset
// each travel as one byte. Text of 60 characters is sent at offsets 0, 28 and 56 with 28, 28 and 4
// characters. If a later page fails, the earlier ones have already been sent.
int ChangerSession::writeDisplay(int attributes, int x, int y, std::string_view text) {
    clearDetail();
    if (m_displayColumns <= 0)
        return fail(MDB_ERR_UNSUPPORTED, "this changer has no display we can write to");
    if (attributes & ~0x83)
        return fail(MDB_ERR_BAD_ARGUMENT, "display attributes " + hexByte(attributes) +
                                              ": only clear (0x80), scroll (0x01) and flash "
                                              "(0x02) exist");
    if (x < 1 || x > 255 || y < 0 || y > 255)
        return fail(MDB_ERR_BAD_ARGUMENT, "display position x " + std::to_string(x) + ", y " +
                                              std::to_string(y) + " is out of range");
    if (text.size() > kMaxDisplayText)
        return fail(MDB_ERR_BAD_ARGUMENT, "the display text is longer than 255 characters");
    size_t offset = 0;
    // The loop tests at the end so that an empty text still sends one page, which lets the clear
    // attribute work alone.
    do {
        if (const int r = sendDisplayPage(attributes, x, y, text, offset))
            return r;
        offset += kDisplayPiece;
    } while (offset < text.size());
    return MDB_OK;
}

int ChangerSession::sendDisplayPage(int attributes, int x, int y, std::string_view text,
                                    size_t offset) {
    // Six header bytes come before the text. The length is that of the whole text and not of this
    // piece, and is the same on each page; only the offset changes.
    std::vector<uint8_t> data = {kDisplayText,
                                 static_cast<uint8_t>(attributes),
                                 static_cast<uint8_t>(x),
                                 static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(text.size()),
                                 static_cast<uint8_t>(offset)};
    // substr throws when the start lies past the end, so the offset is capped; at the end it gives
    // an empty piece.
    const std::string_view piece = text.substr(std::min(offset, text.size()), kDisplayPiece);
    data.insert(data.end(), piece.begin(), piece.end());
    const link::Exchange ex = command(kExpansion, data, link::Repeat::Safe);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_OK;
    if (ex.outcome == link::Outcome::Data)
        return fail(MDB_ERR_PROTOCOL, "the display answered with data");
    return fail(link::resultOf(ex.outcome),
                "the display text from character " + std::to_string(offset) + " was not taken");
}

} // namespace ravlok::devices
