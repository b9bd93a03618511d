#include "devices/BillValidatorSession.h"

#include "devices/Bytes.h"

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

bool ambiguous(link::Outcome o) {
    return o == link::Outcome::Timeout || o == link::Outcome::BadChecksum ||
           o == link::Outcome::Garbage || o == link::Outcome::Data;
}

} // namespace

BillValidatorSession::BillValidatorSession(link::MdbLink& link, Ledger& ledger)
    : DeviceSession(kAddress, kName, Commands{kReset, kPoll, kJustReset}, link, ledger) {}

int BillValidatorSession::initialise() {
    int r = readSetupAndIdentity();
    BillStacker stacker;
    if (r == MDB_OK)
        r = readStacker(stacker);
    if (r != MDB_OK)
        return r;
    dropEscrow();
    // Disabled until the window opens it; after a restart while open, the user's enables again.
    return isOpen() ? sendEnables(m_enable, m_escrow) : sendEnables(0, 0);
}

int BillValidatorSession::readSetupAndIdentity() {
    std::vector<uint8_t> reply;
    int r = commandData(kSetup, {}, BillSetup::kMinLength, reply);
    if (r != MDB_OK)
        return fail(r, "SETUP failed");
    const BillSetup setup = *parseBillSetup(reply);

    r = MDB_ERR_NAK;
    if (setup.level >= 2)
        r = commandData(kExpansion, {kIdentificationWithOptions}, BillIdentity::kMinLength, reply);
    if (r == MDB_ERR_NAK) // level 1, or a level 2 device that does not know 37 02
        r = commandData(kExpansion, {kIdentification}, BillIdentity::kMinLength, reply);
    if (r != MDB_OK)
        return fail(r, "EXPANSION IDENTIFICATION failed");
    const BillIdentity identity = *parseBillIdentity(reply);
    if (setup.level >= 2 && reply.size() >= BillIdentity::kWithFeatures) {
        // We use none of the options (file transport, recycling): enable none.
        r = commandAck(kExpansion, {kFeatureEnable, 0, 0, 0, 0});
        if (r != MDB_OK)
            return fail(r, "FEATURE ENABLE failed");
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
    if (r != MDB_OK)
        return fail(r, "STACKER failed");
    out = *parseBillStacker(reply);
    return MDB_OK;
}

int BillValidatorSession::sendEnables(uint16_t enable, uint16_t escrow) {
    const auto b = billTypeBytes(enable, escrow);
    const int r = commandAck(kBillType, {b[0], b[1], b[2], b[3]});
    return r == MDB_OK ? MDB_OK : fail(r, "BILL TYPE failed");
}

void BillValidatorSession::dropEscrow() {
    m_escrowOpen = false;
    if (!ledger().hasEscrowedBill())
        return;
    ledger().billReturned();
    m_ledgerChanged = true;
}

int BillValidatorSession::opened() {
    if (const int r = readSetupAndIdentity())
        return r;
    return sendEnables(m_enable, m_escrow);
}

int BillValidatorSession::closed() {
    return sendEnables(0, 0); // nobody watches it now: accept nothing
}

int BillValidatorSession::reset() {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenBLV)");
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
        out = toStackerRecord(s);
    return r;
}

int BillValidatorSession::setCurrent(const TBLVCurrent& current) {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenBLV)");
    m_enable = flagMask(current.Enable);
    m_escrow = flagMask(current.Escrow);
    return sendEnables(m_enable, m_escrow);
}

int BillValidatorSession::escrow(bool stack) {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenBLV)");
    if (!ledger().hasEscrowedBill())
        return fail(MDB_ERR_NO_ESCROW, "no bill waits in escrow");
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
        if (!ambiguous(ex.outcome)) // refused, or the line is gone
            return fail(link::resultOf(ex.outcome), "ESCROW failed");
        r = ex.outcome == link::Outcome::Data ? MDB_ERR_PROTOCOL : link::resultOf(ex.outcome);
        // It may have acted on it: watch it before sending it again. Whether *a* bill waits in
        // escrow is no answer, since the next customer's bill may already be there. A validator
        // that moves the bill says "busy" meanwhile, for up to many seconds: only a few quiet
        // POLLs in a row, with no event that the bill left escrow, let the command go again.
        m_escrowSettled = false;
        for (int quiet = 0; quiet < kEscrowChecks && !m_escrowSettled;) {
            m_validatorBusy = false;
            if (const PollFailure f = pollOnce(); f.code != MDB_OK)
                return fail(f.code, f.why);
            quiet = m_validatorBusy ? 0 : quiet + 1;
            if (m_escrowSettled)
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                m_escrowOpen = true;
                return fail(MDB_ERR_BUSY, "it is still moving the escrow bill; the next POLL "
                                          "says where it went");
            }
            std::this_thread::sleep_for(kBusyPollInterval);
        }
        if (m_escrowSettled || !ledger().hasEscrowedBill())
            return MDB_OK; // stacked or returned; the queued event says which
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return fail(r, "no readable answer to ESCROW");
}

void BillValidatorSession::onPollReply(std::span<const uint8_t> reply) {
    for (uint8_t b : reply) {
        const BillEvent e = decodeBillPollByte(b);
        if (e.effect == BillEffect::Stacked || e.effect == BillEffect::Returned ||
            e.effect == BillEffect::JustReset || b == kInvalidEscrow) {
            m_escrowSettled = true;
            m_escrowOpen = false;
        }
        if (b == kValidatorBusy)
            m_validatorBusy = true;
        apply(e);
        const bool counts = e.status == BLV_STATUS_BILL || e.effect == BillEffect::Rejected ||
                            e.effect == BillEffect::Attempts;
        m_records.push(toPollRecord(e), counts ? 1 : 0);
    }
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

void BillValidatorSession::onRecovered() {
    m_records.push(TBLVPoll{BLV_STATUS_RESET, -1, -1, 0}); // the window learns it was reset
}

void BillValidatorSession::onPollFailure(const PollFailure& f) {
    const uint32_t status = BLV_STATUS_ERROR | (f.gone ? BLV_STATUS_NO_RESPONSE : 0);
    m_records.push(TBLVPoll{status, -1, -1, f.code}, 0, withName(f.why));
}

int32_t BillValidatorSession::poll() {
    if (!isOpen()) {
        m_records.setLast({TBLVPoll{BLV_STATUS_ERROR, -1, -1, MDB_ERR_DEVICE_NOT_OPEN}, 0,
                           withName("it is not open (OpenBLV)")});
        return 0;
    }
    if (m_records.empty())
        pollDevice();
    const bool counts =
        m_records.next({TBLVPoll{0, -1, -1, 0}, 0, {}}).result != 0 || m_ledgerChanged;
    m_ledgerChanged = false;
    return counts ? 1 : 0;
}

std::unique_ptr<DeviceSession> makeBillValidatorSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<BillValidatorSession>(link, ledger);
}

} // namespace ravlok::devices
