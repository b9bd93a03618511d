#include "devices/BillValidatorSession.h"

#include <chrono>
#include <thread>
#include <vector>

namespace ravlok::devices {
namespace {

// Command offsets from 0x30.
constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kBillType = 4;
constexpr uint8_t kEscrow = 5;
constexpr uint8_t kStacker = 6;
constexpr uint8_t kExpansion = 7;
constexpr uint8_t kJustReset = 0x06;

// Expansion sub-commands.
constexpr uint8_t kIdentification = 0x00;
constexpr uint8_t kFeatureEnable = 0x01;
constexpr uint8_t kIdentificationWithOptions = 0x02;

// ESCROW after an outcome we cannot read: poll, and send again only when no event says the bill
// left the escrow position. A validator that is moving the bill answers POLL with nothing at
// first, and a late answer can take the place of the first POLL's, so one empty POLL proves
// nothing: it takes several.
constexpr int kEscrowTries = 3;
constexpr int kEscrowChecks = 3;
constexpr uint8_t kInvalidEscrow = 0x0A;
constexpr uint8_t kValidatorBusy = 0x03;
constexpr auto kBusyPollInterval = std::chrono::milliseconds(25);
// The longest POLL reply: a whole block less its CHK. Every byte is one event, so only the
// length shows a reply that belongs to another command.
constexpr size_t kMaxPollReply = 16;

bool ambiguous(link::Outcome o) {
    return o == link::Outcome::Timeout || o == link::Outcome::BadChecksum ||
           o == link::Outcome::Garbage || o == link::Outcome::Data;
}

} // namespace

BillValidatorSession::BillValidatorSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, "bill validator", Commands{kReset, kPoll, kJustReset}, link, ledger) {
}

int BillValidatorSession::initialise() {
    int r = readSetupAndIdentity();
    BillStacker stacker;
    if (r == MDB_OK)
        r = readStacker(stacker);
    if (r != MDB_OK)
        return r;
    dropEscrow();
    // Disabled until the window opens it; after a restart while open, the user's enables again.
    return m_open ? sendEnables(m_enable, m_escrow) : sendEnables(0, 0);
}

int BillValidatorSession::readSetupAndIdentity() {
    std::vector<uint8_t> reply;
    int r = commandData(kSetup, {}, BillSetup::kMinLength, reply);
    if (r != MDB_OK)
        return r;
    const BillSetup setup = *parseBillSetup(reply);

    r = MDB_ERR_NAK;
    if (setup.level >= 2)
        r = commandData(kExpansion, {kIdentificationWithOptions}, BillIdentity::kMinLength, reply);
    if (r == MDB_ERR_NAK) // level 1, or a level 2 device that does not know 37 02
        r = commandData(kExpansion, {kIdentification}, BillIdentity::kMinLength, reply);
    if (r != MDB_OK)
        return r;
    const BillIdentity identity = *parseBillIdentity(reply);
    if (setup.level >= 2 && reply.size() >= BillIdentity::kWithFeatures) {
        // We use none of the options (file transport, recycling): enable none.
        r = commandAck(kExpansion, {kFeatureEnable, 0, 0, 0, 0});
        if (r != MDB_OK)
            return r;
    }
    m_setup = setup;
    m_identity = identity;
    for (int i = 0; i < 16; ++i)
        ledger().setBillUnitValue(i, m_setup.money(i));
    return MDB_OK;
}

int BillValidatorSession::readStacker(BillStacker& out) {
    std::vector<uint8_t> reply;
    const int r = commandData(kStacker, {}, BillStacker::kLength, reply);
    if (r == MDB_OK)
        out = *parseBillStacker(reply);
    return r;
}

int BillValidatorSession::sendEnables(uint16_t enable, uint16_t escrow) {
    const auto b = billTypeBytes(enable, escrow);
    return commandAck(kBillType, {b[0], b[1], b[2], b[3]});
}

void BillValidatorSession::dropEscrow() {
    if (!ledger().hasEscrowedBill())
        return;
    ledger().billReturned();
    m_ledgerChanged = true;
}

int BillValidatorSession::open() {
    const int r = state() == State::Ready ? readSetupAndIdentity() : start();
    if (r != MDB_OK)
        return r;
    m_open = true;
    return sendEnables(m_enable, m_escrow);
}

int BillValidatorSession::close() {
    if (!m_open)
        return MDB_OK;
    m_open = false;
    return sendEnables(0, 0); // nobody watches it now: accept nothing
}

int BillValidatorSession::reset() {
    if (!m_open)
        return MDB_ERR_DEVICE_NOT_OPEN;
    return start();
}

int BillValidatorSession::info(TBLVInfo& out) {
    const int r = readSetupAndIdentity();
    if (r == MDB_OK)
        out = toInfoRecord(m_setup, m_identity);
    return r;
}

int BillValidatorSession::stacker(TBLVStacker& out) {
    BillStacker s;
    const int r = readStacker(s);
    if (r == MDB_OK)
        out = TBLVStacker{s.count, s.full ? -1 : 0};
    return r;
}

int BillValidatorSession::setCurrent(const TBLVCurrent& current) {
    if (!m_open)
        return MDB_ERR_DEVICE_NOT_OPEN;
    m_enable = flagMask(current.Enable);
    m_escrow = flagMask(current.Escrow);
    return sendEnables(m_enable, m_escrow);
}

int BillValidatorSession::escrow(bool stack) {
    if (!m_open)
        return MDB_ERR_DEVICE_NOT_OPEN;
    if (!ledger().hasEscrowedBill())
        return MDB_ERR_NO_ESCROW;
    const auto deadline = std::chrono::steady_clock::now() + kMoneyCallLimit;
    int r = MDB_ERR_NO_RESPONSE;
    for (int attempt = 0; attempt < kEscrowTries; ++attempt) {
        const link::Exchange ex =
            command(kEscrow, {static_cast<uint8_t>(stack ? 1 : 0)}, link::Repeat::MovesMoney);
        if (ex.outcome == link::Outcome::Ack) {
            if (!stack) {
                ledger().billReturned(); // off the credit at once, not when the POLL says so
                m_ledgerChanged = true;
            }
            return MDB_OK;
        }
        if (!ambiguous(ex.outcome))
            return link::resultOf(ex.outcome); // refused, or the line is gone
        r = ex.outcome == link::Outcome::Data ? MDB_ERR_PROTOCOL : link::resultOf(ex.outcome);
        // It may have acted on it: watch it before sending it again. Whether *a* bill waits in
        // escrow is no answer, since the next customer's bill may already be there. A validator
        // that moves the bill says "busy" meanwhile, for up to many seconds: only a few quiet
        // POLLs in a row, with no event that the bill left escrow, let the command go again.
        bool settled = false;
        for (int quiet = 0; quiet < kEscrowChecks && !settled;) {
            bool busy = false;
            if (const int polled = fetch(&settled, &busy))
                return polled;
            quiet = busy ? 0 : quiet + 1;
            if (settled)
                break;
            if (std::chrono::steady_clock::now() >= deadline)
                return MDB_ERR_BUSY; // not sent again: the next POLL brings the outcome
            std::this_thread::sleep_for(kBusyPollInterval);
        }
        if (settled || !ledger().hasEscrowedBill())
            return MDB_OK; // stacked or returned; the queued event says which
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return r;
}

int BillValidatorSession::fetch(bool* settled, bool* busy) {
    const link::Exchange ex = command(kPoll);
    if (ex.outcome == link::Outcome::Ack)
        return MDB_OK;
    if (ex.outcome != link::Outcome::Data)
        return link::resultOf(ex.outcome);
    if (ex.data.size() > kMaxPollReply)
        return MDB_ERR_PROTOCOL; // no POLL reply: a late answer to something else, or noise
    for (uint8_t b : ex.data) {
        const BillEvent e = decodeBillPollByte(b);
        if (settled && (e.effect == BillEffect::Stacked || e.effect == BillEffect::Returned ||
                        e.effect == BillEffect::JustReset || b == kInvalidEscrow))
            *settled = true;
        if (busy && b == kValidatorBusy)
            *busy = true;
        apply(e);
        TBLVPoll record{e.status, e.billType, e.route, 0};
        const bool counts = e.status == blvbits::kBill || e.effect == BillEffect::Rejected ||
                            e.effect == BillEffect::Attempts;
        m_queue.push_back({record, counts});
    }
    return MDB_OK;
}

void BillValidatorSession::apply(const BillEvent& e) {
    Ledger& l = ledger();
    const Money value = m_setup.money(e.billType);
    switch (e.effect) {
    case BillEffect::None:
        return;
    case BillEffect::Stacked:
        l.billStacked(e.billType, value);
        break;
    case BillEffect::Escrowed:
        l.billEscrowed(e.billType, value);
        break;
    case BillEffect::Returned:
        l.billReturned();
        break;
    case BillEffect::Rejected:
    case BillEffect::Attempts:
        for (int i = 0; i < e.count; ++i)
            l.billRejected();
        break;
    case BillEffect::JustReset:
        restarted(); // it restarted on its own: set it up again and send the enables
        return;
    }
    m_ledgerChanged = true;
}

void BillValidatorSession::queueError(int code) {
    uint32_t status = blvbits::kError;
    std::string detail = "bill validator: POLL failed";
    if (code == MDB_ERR_NO_RESPONSE && state() == State::NoResponse) {
        status |= blvbits::kNoResponse;
        detail = "bill validator: silent for longer than its non-response time";
    } else if (state() != State::Ready) {
        detail = "bill validator: it does not start";
    }
    m_queue.push_back({TBLVPoll{status, -1, -1, code}, false, std::move(detail)});
}

int32_t BillValidatorSession::poll() {
    if (!m_open) {
        m_last = TBLVPoll{blvbits::kError, -1, -1, MDB_ERR_DEVICE_NOT_OPEN};
        m_lastDetail = "bill validator: it is not open (OpenBLV)";
        return 0;
    }
    if (m_queue.empty()) {
        if (state() != State::Ready) {
            // Gone, or its restart failed: RESET now and then finds it again, then the set-up.
            const int r = recover();
            if (r == MDB_OK)
                m_queue.push_back({TBLVPoll{blvbits::kJustReset, -1, -1, 0}, false});
            else
                queueError(r);
        } else if (const int r = fetch(); r != MDB_OK) {
            queueError(r);
        }
    }
    bool counts = false;
    if (m_queue.empty()) {
        m_last = TBLVPoll{0, -1, -1, 0};
        m_lastDetail.clear();
    } else {
        m_last = m_queue.front().record;
        m_lastDetail = std::move(m_queue.front().detail);
        counts = m_queue.front().counts;
        m_queue.pop_front();
    }
    counts = counts || m_ledgerChanged;
    m_ledgerChanged = false;
    return counts ? 1 : 0;
}

std::unique_ptr<DeviceSession> makeBillValidatorSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<BillValidatorSession>(link, ledger);
}

} // namespace ravlok::devices
