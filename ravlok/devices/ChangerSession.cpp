#include "devices/ChangerSession.h"

#include "devices/ChangerCommands.h"

#include "link/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ravlok::devices {

using namespace changercmd;

namespace {

constexpr size_t kSetupMin = 7; // the credit bytes may be left out
constexpr size_t kSetupMax = 23;
constexpr size_t kIdentityMin = 29; // the feature bytes may be left out
constexpr size_t kIdentityMax = 33;
constexpr size_t kTubeStatusMax = 18;
constexpr size_t kPollMax = 16;
constexpr size_t kDisplayPiece = 28; // 36-byte block: address, 6 header bytes, text, CHK

std::string text(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        if (b == 0)
            break;
        s += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

} // namespace

int ChangerSetup::units(int type) const {
    if (type < 0 || type > 15 || credit[type] == kToken)
        return 0;
    return credit[type] * scaling;
}

double ChangerSetup::unitsToMoney(long long u) const {
    return static_cast<double>(u) / std::pow(10.0, decimals);
}

double ChangerSetup::value(int type) const {
    return unitsToMoney(units(type));
}

uint32_t ChangerIdentity::featureBits() const {
    return static_cast<uint32_t>(features[0]) << 24 | static_cast<uint32_t>(features[1]) << 16 |
           static_cast<uint32_t>(features[2]) << 8 | features[3];
}

std::unique_ptr<DeviceSession> makeChangerSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<ChangerSession>(link, ledger);
}

ChangerSession::ChangerSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, "changer", Commands{0, 3, 0x0B}, link, ledger) {}

int ChangerSession::fail(int code, std::string why) {
    m_detail = "change giver: " + std::move(why);
    return code;
}

std::string ChangerSession::coinText(int type) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "coin type %d (%.*f)", type, std::clamp(m_setup.decimals, 0, 9),
                  m_setup.value(type));
    return buf;
}

int ChangerSession::initialise() {
    if (const int r = readSetup())
        return r;
    m_identity = {};
    m_enabledFeatures = 0;
    m_displayColumns = 0;
    if (m_setup.level >= 3) {
        if (const int r = readIdentity())
            return r;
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
            if (ex.outcome == link::Outcome::Data && !ex.data.empty())
                m_displayColumns = ex.data[0];
        }
    }
    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    const uint16_t enables = m_opened ? m_enables : 0;
    const auto hi = static_cast<uint8_t>(enables >> 8);
    const auto lo = static_cast<uint8_t>(enables);
    if (const int r = commandAck(kCoinType, {hi, lo, hi, lo}))
        return fail(r, "COIN TYPE failed");
    return MDB_OK;
}

int ChangerSession::readSetup() {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kSetup, {}, kSetupMin, r, kSetupMax))
        return fail(rc, "SETUP failed");
    ChangerSetup s;
    s.level = r[0];
    s.country = static_cast<uint16_t>(r[1] << 8 | r[2]);
    s.scaling = r[3];
    s.decimals = r[4];
    s.routing = static_cast<uint16_t>(r[5] << 8 | r[6]);
    for (size_t i = 0; i < 16 && kSetupMin + i < r.size(); ++i)
        s.credit[i] = r[kSetupMin + i];
    m_setup = s;
    for (int t = 0; t < 16; ++t)
        ledger().setCoinUnitValue(t, m_setup.money(t));
    return MDB_OK;
}

int ChangerSession::readIdentity() {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kExpansion, {kIdentification}, kIdentityMin, r, kIdentityMax))
        return fail(rc, "EXPANSION IDENTIFICATION failed");
    const std::span<const uint8_t> b(r);
    ChangerIdentity id;
    id.manufacturer = text(b.subspan(0, 3));
    id.serial = text(b.subspan(3, 12));
    id.model = text(b.subspan(15, 12));
    id.version = {r[27], r[28]};
    for (size_t i = 0; i < 4 && 29 + i < r.size(); ++i)
        id.features[i] = r[29 + i];
    m_identity = id;
    return MDB_OK;
}

int ChangerSession::readTubes(ChangerTubes& out) {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kTubeStatus, {}, 2, r, kTubeStatusMax))
        return fail(rc, "TUBE STATUS failed");
    out = {};
    out.full = static_cast<uint16_t>(r[0] << 8 | r[1]);
    for (size_t i = 0; i < 16 && 2 + i < r.size(); ++i)
        out.count[i] = r[2 + i];
    return MDB_OK;
}

int ChangerSession::setEnables(uint16_t types) {
    const auto hi = static_cast<uint8_t>(types >> 8);
    const auto lo = static_cast<uint8_t>(types);
    if (const int r = commandAck(kCoinType, {hi, lo, hi, lo}))
        return fail(r, "COIN TYPE failed");
    m_enables = types;
    return MDB_OK;
}

int ChangerSession::open() {
    m_opened = true;
    m_records.clear();
    m_last = {};
    if (state() != State::Ready)
        return start(); // gone since the scan, or a reset it did not answer: set it up in full
    return setEnables(m_enables);
}

int ChangerSession::close() {
    if (!m_opened)
        return MDB_OK;
    m_opened = false;
    m_records.clear();
    // Nobody is watching the coins any more: stop taking them. The choice is kept for the next
    // open.
    if (const int r = commandAck(kCoinType, {0, 0, 0, 0}))
        return fail(r, "COIN TYPE (all off) failed");
    return MDB_OK;
}

void ChangerSession::queue(std::vector<ChangerPollRecord> records) {
    for (ChangerPollRecord& r : records)
        m_records.push_back(std::move(r));
}

ChangerPollRecord ChangerSession::takeRecord() {
    if (m_records.empty())
        return {};
    ChangerPollRecord r = std::move(m_records.front());
    m_records.pop_front();
    return r;
}

void ChangerSession::poll(bool& creditChanged) {
    creditChanged = false;
    ChangerRecordBuilder records;
    if (state() != State::Ready) {
        if (recover() == MDB_OK)
            return;
        if (state() == State::NoResponse)
            records.add(chg::kNoResponse);
        else
            records.add(chg::kError, -1, 0, MDB_ERR_DEVICE_FAULT,
                        m_detail.empty() ? "change giver: it does not start" : m_detail);
        queue(records.take());
        return;
    }
    const link::Exchange ex = command(commands().poll);
    switch (ex.outcome) {
    case link::Outcome::Ack:
        settleOpenPayout(false, creditChanged);
        return;
    case link::Outcome::Data:
        if (ex.data.size() > kPollMax) {
            records.add(chg::kError, -1, 0, MDB_ERR_PROTOCOL,
                        "change giver: a POLL reply of " + std::to_string(ex.data.size()) +
                            " bytes is no POLL reply (at most 16); it was dropped");
            break;
        }
        handleReply(ex.data, creditChanged, false);
        settleOpenPayout(reportsBusy(ex.data), creditChanged);
        return;
    case link::Outcome::Timeout:
        // Silent for less than its non-response time: keep polling.
        if (state() == State::NoResponse)
            records.add(chg::kNoResponse);
        break;
    case link::Outcome::Disconnected:
        records.add(chg::kInterfaceFault | chg::kError, -1, 0, MDB_ERR_IO,
                    "change giver: the line to the bus interface failed during POLL");
        break;
    default:
        records.add(chg::kError, -1, 0, link::resultOf(ex.outcome),
                    std::string("change giver: POLL gave ") + link::outcomeName(ex.outcome));
        break;
    }
    queue(records.take());
}

void ChangerSession::eventsBeforeJustReset(std::span<const uint8_t> reply) {
    // A coin it reports now is in the machine all the same.
    bool creditChanged = false;
    handleReply(reply, creditChanged, false);
}

bool ChangerSession::isJustReset(std::span<const uint8_t> reply) const {
    for (const ChangerEvent& e : parseChangerPoll(reply))
        if (e.kind == ChangerEvent::Kind::Status && e.code == commands().justReset)
            return true;
    return false;
}

void ChangerSession::handleReply(std::span<const uint8_t> reply, bool& creditChanged,
                                 bool duringPayout) {
    ChangerRecordBuilder records;
    for (const ChangerEvent& e : parseChangerPoll(reply)) {
        switch (e.kind) {
        case ChangerEvent::Kind::Deposited:
            if (e.routing == 0 || e.routing == 1) {
                const Money value = m_setup.money(e.coinType);
                if (value > Money()) {
                    ledger().coinAccepted(e.coinType, value);
                    creditChanged = true;
                }
                if (e.routing == 1)
                    ++m_tubeMoves[static_cast<size_t>(e.coinType)];
                records.add(chg::kCoinAccepted, e.coinType, e.tubeCount);
            } else if (e.routing == 3) {
                ledger().coinRejected();
                records.add(chg::kRejected);
            } else {
                records.add(chg::kError, -1, 0, MDB_ERR_PROTOCOL,
                            "change giver: coin type " + std::to_string(e.coinType) +
                                " reported with routing 10, which MDB does not use");
            }
            break;
        case ChangerEvent::Kind::ManualDispensed:
            m_tubeMoves[static_cast<size_t>(e.coinType)] -= e.count;
            records.add(chg::kManualDispensed, e.coinType, e.tubeCount);
            break;
        case ChangerEvent::Kind::Slugs:
            for (int i = 0; i < e.count; ++i)
                ledger().coinRejected();
            records.add(chg::kSlug);
            break;
        case ChangerEvent::Kind::Status: {
            const ChangerStatusRow row = changerStatus(e.code);
            if (e.code == commands().justReset) {
                if (state() != State::Ready)
                    break; // expected while starting
                if (restarted() == MDB_OK)
                    records.add(chg::kError, -1, 0, MDB_ERR_DEVICE_RESET);
                else
                    records.add(chg::kError, -1, 0, MDB_ERR_DEVICE_FAULT,
                                "change giver: it reset itself and could not be set up again");
            } else if (row.bit == chg::kBusy) {
                if (!duringPayout) // the payout we are waiting for
                    records.add(chg::kBusy);
            } else if (row.bit == chg::kError) {
                // The code names the condition; the status byte says which for an undefined one.
                records.add(chg::kError, -1, 0, row.errorCode,
                            row.errorCode == MDB_ERR_UNKNOWN_STATUS
                                ? "change giver: status " + hexByte(e.code)
                                : std::string());
            } else {
                records.add(row.bit);
            }
            break;
        }
        case ChangerEvent::Kind::Malformed:
            records.add(chg::kError, -1, 0, MDB_ERR_PROTOCOL,
                        "change giver: POLL reply byte " + hexByte(e.code) +
                            " cannot be read; the rest of the reply was dropped");
            break;
        }
    }
    queue(records.take());
}

int ChangerSession::writeDisplay(int attributes, int x, int y, std::string_view text) {
    m_detail.clear();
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
    do {
        if (const int r = sendDisplayPage(attributes, x, y, text, offset))
            return r;
        offset += kDisplayPiece;
    } while (offset < text.size());
    return MDB_OK;
}

int ChangerSession::sendDisplayPage(int attributes, int x, int y, std::string_view text,
                                    size_t offset) {
    std::vector<uint8_t> data = {kDisplayText,
                                 static_cast<uint8_t>(attributes),
                                 static_cast<uint8_t>(x),
                                 static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(text.size()),
                                 static_cast<uint8_t>(offset)};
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
