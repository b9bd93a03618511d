#include "devices/ChangerSession.h"

#include "devices/CoinChoice.h"
#include "link/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace ravlok::devices {
namespace {

constexpr uint8_t kSetup = 1;
constexpr uint8_t kTubeStatus = 2;
constexpr uint8_t kCoinType = 4;
constexpr uint8_t kDispense = 5;
constexpr uint8_t kExpansion = 7;
constexpr uint8_t kIdentification = 0x00;
constexpr uint8_t kFeatureEnable = 0x01;
constexpr uint8_t kPayout = 0x02;
constexpr uint8_t kPayoutStatus = 0x03;
constexpr uint8_t kPayoutValuePoll = 0x04;

constexpr size_t kSetupMin = 7;     // the credit bytes may be left out
constexpr size_t kIdentityMin = 29; // the feature bytes may be left out
constexpr int kMaxPerDispense = 15;
constexpr int kMaxPerPayout = 255;
constexpr size_t kDisplayPiece = 28; // 36-byte block: address, 6 header bytes, text, CHK
constexpr auto kPayoutDeadline = std::chrono::seconds(60);
constexpr int kMaxGarbledPolls = 10;
// After a DISPENSE or PAYOUT whose answer was lost or garbled: a changer that is about to pay may
// answer the first poll without busy (or a late answer may take that poll's place), so quiet
// counts only when it comes this many times in a row.
constexpr int kQuietPollsAfterLostAnswer = 3;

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

bool isBusy(std::span<const uint8_t> reply) {
    for (const ChangerEvent& e : parseChangerPoll(reply))
        if (e.kind == ChangerEvent::Kind::Status && changerStatus(e.code).bit == chg::kBusy)
            return true;
    return false;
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
    if (const int rc = commandData(kSetup, {}, kSetupMin, r))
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
        ledger().setCoinUnitValue(t, m_setup.value(t));
    return MDB_OK;
}

int ChangerSession::readIdentity() {
    std::vector<uint8_t> r;
    if (const int rc = commandData(kExpansion, {kIdentification}, kIdentityMin, r))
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
    if (const int rc = commandData(kTubeStatus, {}, 2, r))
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
        // Gone silent, or a start that failed: try a full start now and then, not on every tick.
        const uint64_t now = link::nowUs();
        if (now >= m_nextRecoveryUs) {
            m_nextRecoveryUs = now + static_cast<uint64_t>(m_recoveryInterval.count()) * 1000;
            if (start() == MDB_OK)
                return;
        }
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
        return;
    case link::Outcome::Data:
        handleReply(ex.data, creditChanged, false);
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

void ChangerSession::handleReply(std::span<const uint8_t> reply, bool& creditChanged,
                                 bool duringPayout) {
    ChangerRecordBuilder records;
    for (const ChangerEvent& e : parseChangerPoll(reply)) {
        switch (e.kind) {
        case ChangerEvent::Kind::Deposited:
            if (e.routing == 0 || e.routing == 1) {
                const double value = m_setup.value(e.coinType);
                if (value > 0) {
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
                const int r = restarted();
                records.add(chg::kError, -1, 0, MDB_ERR_DEVICE_FAULT,
                            r == MDB_OK ? "change giver: it reset itself and was set up again"
                                        : "change giver: it reset itself and could not be set "
                                          "up again");
            } else if (row.bit == chg::kBusy) {
                if (!duringPayout) // the payout we are waiting for
                    records.add(chg::kBusy);
            } else if (row.bit == chg::kError) {
                records.add(chg::kError, -1, 0, MDB_ERR_DEVICE_FAULT,
                            "change giver: status " + hexByte(e.code) + ": " +
                                (row.text ? row.text : "a code MDB does not define"));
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

int ChangerSession::waitWhileBusy(int quietPolls) {
    const auto deadline = std::chrono::steady_clock::now() + kPayoutDeadline;
    int garbled = 0;
    int quiet = 0;
    bool wasBusy = false;
    for (;;) {
        const link::Exchange ex = command(commands().poll);
        switch (ex.outcome) {
        case link::Outcome::Ack:
            if (wasBusy || ++quiet >= quietPolls)
                return MDB_OK;
            break;
        case link::Outcome::Data: {
            bool credit = false;
            const bool busy = isBusy(ex.data);
            handleReply(ex.data, credit, true);
            if (busy)
                wasBusy = true;
            else if (wasBusy || ++quiet >= quietPolls)
                return MDB_OK;
            break;
        }
        case link::Outcome::Timeout:
            if (state() == State::NoResponse)
                return fail(MDB_ERR_NO_RESPONSE, "it stopped answering during the payout");
            break;
        case link::Outcome::Disconnected:
            return fail(MDB_ERR_IO, "the line to the bus interface failed during the payout");
        default:
            if (++garbled > kMaxGarbledPolls)
                return fail(link::resultOf(ex.outcome), "POLL kept failing during the payout");
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return fail(MDB_ERR_BUSY, "still paying out after a minute");
        std::this_thread::sleep_for(m_payoutPollInterval);
    }
}

int ChangerSession::dispenseType(int type, int n, int& paid) {
    paid = 0;
    ChangerTubes before;
    ChangerTubes after;
    if (const int r = readTubes(before))
        return r;
    const auto t = static_cast<size_t>(type);
    m_tubeMoves.fill(0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint8_t y1 = static_cast<uint8_t>(n << 4 | type);
        const link::Exchange ex =
            command(kDispense, std::span<const uint8_t>(&y1, 1), link::Repeat::MovesMoney);
        if (ex.outcome == link::Outcome::Nak)
            return fail(MDB_ERR_NAK, "the changer refused to pay out " + std::to_string(n) + " x " +
                                         coinText(type));
        if (ex.outcome == link::Outcome::Disconnected)
            return fail(MDB_ERR_IO, "the line failed while paying out " + std::to_string(n) +
                                        " x " + coinText(type) +
                                        "; whether coins came out is not known");
        const bool clear = ex.outcome == link::Outcome::Ack;
        if (const int r = waitWhileBusy(clear ? 1 : kQuietPollsAfterLostAnswer))
            return r;
        if (const int r = readTubes(after))
            return fail(r, "TUBE STATUS after paying out " + std::to_string(n) + " x " +
                               coinText(type) + " failed; whether coins came out is not known");
        paid = std::clamp(before.count[t] + m_tubeMoves[t] - after.count[t], 0, n);
        // A lost answer with nothing paid: the changer never took the command, so it may go
        // once more. Anything paid means it did.
        if (clear || paid > 0)
            break;
    }
    if (paid < n)
        return fail(MDB_ERR_PAYOUT_INCOMPLETE, coinText(type) + ": " + std::to_string(n) +
                                                   " asked, " + std::to_string(paid) + " came out");
    return MDB_OK;
}

int ChangerSession::dispenseCoins(const std::array<int, 16>& number) {
    m_detail.clear();
    bool any = false;
    for (int t = 0; t < 16; ++t) {
        if (number[static_cast<size_t>(t)] < 0)
            return fail(MDB_ERR_BAD_ARGUMENT, coinText(t) + ": " +
                                                  std::to_string(number[static_cast<size_t>(t)]) +
                                                  " coins cannot be paid out");
        any = any || number[static_cast<size_t>(t)] > 0;
    }
    if (!any)
        return MDB_OK;
    // Every tube is checked before the first coin moves: nothing is paid in part because a later
    // tube runs short.
    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    for (int t = 0; t < 16; ++t) {
        const int n = number[static_cast<size_t>(t)];
        const int have = tubes.count[static_cast<size_t>(t)];
        if (n == 0)
            continue;
        if (!m_setup.hasTube(t))
            return fail(MDB_ERR_TUBE_EMPTY, coinText(t) + " has no tube");
        if (((tubes.full >> t) & 1) && have == 0)
            return fail(MDB_ERR_TUBE_EMPTY, "the tube of " + coinText(t) + " is faulty");
        if (n > have)
            return fail(MDB_ERR_TUBE_EMPTY, coinText(t) + ": " + std::to_string(n) + " asked, " +
                                                std::to_string(have) + " in the tube");
    }
    for (int t = 0; t < 16; ++t) {
        for (int left = number[static_cast<size_t>(t)]; left > 0;) {
            const int n = std::min(left, kMaxPerDispense);
            int paid = 0;
            if (const int r = dispenseType(t, n, paid))
                return r;
            left -= n;
        }
    }
    return MDB_OK;
}

int ChangerSession::dispenseValue(double& amount, bool force) {
    m_detail.clear();
    const double asked = amount;
    amount = 0;
    if (!std::isfinite(asked) || asked < 0)
        return fail(MDB_ERR_BAD_ARGUMENT,
                    "an amount of " + std::to_string(asked) + " cannot be paid out");
    if (m_setup.scaling <= 0)
        return fail(MDB_ERR_DEVICE_FAULT, "its setup gives a scaling factor of 0");
    if (asked == 0)
        return MDB_OK;
    const int decimals = std::clamp(m_setup.decimals, 0, 9);
    // In credit units of the scaling factor; far beyond any tube's content is simply "a lot".
    const double u = std::min(asked * std::pow(10.0, decimals) / m_setup.scaling, 1e8);
    const double whole = std::round(u);
    const bool exact = std::fabs(u - whole) < 1e-6;
    char money[64];
    std::snprintf(money, sizeof money, "%.*f", decimals, asked);
    if (!exact && !force)
        return fail(MDB_ERR_CANNOT_PAY_EXACT,
                    std::string(money) + " is no whole number of its smallest unit");
    const int target = static_cast<int>(exact ? whole : std::floor(u));

    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    std::array<int, 16> unit{};
    std::array<int, 16> have{};
    for (int t = 0; t < 16; ++t) {
        if (!m_setup.hasTube(t))
            continue;
        unit[static_cast<size_t>(t)] =
            m_setup.credit[static_cast<size_t>(t)] == ChangerSetup::kToken
                ? 0
                : m_setup.credit[static_cast<size_t>(t)];
        have[static_cast<size_t>(t)] = tubes.count[static_cast<size_t>(t)];
    }
    const CoinChoice choice = chooseCoins(unit, have, target, force);
    if (!force && choice.total != target)
        return fail(MDB_ERR_CANNOT_PAY_EXACT,
                    "the coins in the tubes cannot make " + std::string(money) + " exactly");
    if (choice.total == 0)
        return MDB_OK; // with force: there is nothing in the tubes that fits

    int paidUnits = 0;
    int r = MDB_OK;
    if (alternativePayout()) {
        r = payoutLevel3(choice.total, paidUnits);
    } else {
        for (int t = 0; t < 16 && r == MDB_OK; ++t) {
            for (int left = choice.count[static_cast<size_t>(t)]; left > 0 && r == MDB_OK;) {
                const int n = std::min(left, kMaxPerDispense);
                int paid = 0;
                r = dispenseType(t, n, paid);
                paidUnits += paid * unit[static_cast<size_t>(t)];
                left -= n;
            }
        }
    }
    // Units of credit bytes to money: x scaling / 10^decimals.
    const double paid = m_setup.unitsToMoney(static_cast<long long>(paidUnits) * m_setup.scaling);
    ledger().valuePaidOut(paid);
    amount = paid;
    if (r != MDB_OK)
        return r;
    if (paidUnits < choice.total)
        return fail(MDB_ERR_PAYOUT_INCOMPLETE, "less came out than was asked for");
    return MDB_OK;
}

int ChangerSession::payoutLevel3(int total, int& paid) {
    paid = 0;
    const auto ask = [this](uint8_t sub) {
        const uint8_t data[] = {sub};
        return command(kExpansion, data, link::Repeat::Safe);
    };
    // PAYOUT VALUE POLL until a lone ACK says the payout is over; until a value has come, that
    // takes quietPolls lone ACKs in a row.
    const auto waitForPayout = [&](int quietPolls) -> int {
        const auto deadline = std::chrono::steady_clock::now() + kPayoutDeadline;
        int garbled = 0;
        int quiet = 0;
        bool paying = false;
        for (;;) {
            const link::Exchange ex = ask(kPayoutValuePoll);
            if (ex.outcome == link::Outcome::Ack && (paying || ++quiet >= quietPolls))
                return MDB_OK;
            if (ex.outcome == link::Outcome::Data)
                paying = true;
            if (ex.outcome == link::Outcome::Disconnected)
                return fail(MDB_ERR_IO, "the line to the bus interface failed during the payout");
            if (ex.outcome == link::Outcome::Timeout && state() == State::NoResponse)
                return fail(MDB_ERR_NO_RESPONSE, "it stopped answering during the payout");
            if (ex.outcome != link::Outcome::Data && ex.outcome != link::Outcome::Timeout &&
                ex.outcome != link::Outcome::Ack && ++garbled > kMaxGarbledPolls)
                return fail(link::resultOf(ex.outcome), "PAYOUT VALUE POLL kept failing");
            if (std::chrono::steady_clock::now() > deadline)
                return fail(MDB_ERR_BUSY, "still paying out after a minute");
            std::this_thread::sleep_for(m_payoutPollInterval);
        }
    };
    const auto tubeValue = [this](const ChangerTubes& t) {
        int v = 0;
        for (int i = 0; i < 16; ++i)
            v += t.count[static_cast<size_t>(i)] * m_setup.credit[static_cast<size_t>(i)] *
                 (m_setup.credit[static_cast<size_t>(i)] != ChangerSetup::kToken);
        return v;
    };

    for (int left = total; left > 0;) {
        const int n = std::min(left, kMaxPerPayout);
        ChangerTubes before;
        ChangerTubes after;
        if (const int r = readTubes(before))
            return r;
        m_tubeMoves.fill(0);
        int got = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const uint8_t data[] = {kPayout, static_cast<uint8_t>(n)};
            const link::Exchange ex = command(kExpansion, data, link::Repeat::MovesMoney);
            if (ex.outcome == link::Outcome::Nak)
                return fail(MDB_ERR_NAK, "the changer refused the PAYOUT");
            if (ex.outcome == link::Outcome::Disconnected)
                return fail(MDB_ERR_IO, "the line failed during the PAYOUT; whether coins came "
                                        "out is not known");
            const bool clear = ex.outcome == link::Outcome::Ack;
            if (const int r = waitForPayout(clear ? 1 : kQuietPollsAfterLostAnswer))
                return r;
            if (ex.outcome == link::Outcome::Ack) {
                const link::Exchange st = ask(kPayoutStatus);
                if (st.outcome == link::Outcome::Data) {
                    for (size_t i = 0; i < 16 && i < st.data.size(); ++i)
                        if (m_setup.credit[i] != ChangerSetup::kToken)
                            got += st.data[i] * m_setup.credit[i];
                    break;
                }
            }
            // No clear word on what was paid: the tubes tell.
            if (const int r = readTubes(after))
                return fail(r, "TUBE STATUS after the PAYOUT failed; whether coins came out is "
                               "not known");
            ChangerTubes expected = after;
            for (size_t i = 0; i < 16; ++i)
                expected.count[i] -= m_tubeMoves[i];
            got = std::max(0, tubeValue(before) - tubeValue(expected));
            if (ex.outcome == link::Outcome::Ack || got > 0)
                break;
        }
        paid += got;
        if (got < n)
            return fail(MDB_ERR_PAYOUT_INCOMPLETE, "the PAYOUT paid less than was asked for");
        left -= n;
    }
    return MDB_OK;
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
