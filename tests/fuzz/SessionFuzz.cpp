// One response decoder of a device session at a time: a simulated device answers everything,
// except the one command under test, whose replies (data, or ACK, NAK, silence, a bad checksum,
// garbage, a cut line) come from the fuzzer. The session runs its initialisation, the window's
// operations and its polls; the credit, the statistics and the records must stay sound.
#include "FuzzInput.h"
#include "Ravlok32.h"
#include "devices/BillValidatorSession.h"
#include "devices/CashlessSession.h"
#include "devices/ChangerSession.h"
#include "devices/CoinValidatorSession.h"
#include "link/WordFramer.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#ifndef VELT_FUZZ_STEP
#error "VELT_FUZZ_STEP names the command under test"
#endif

using namespace ravlok;

namespace {

enum class Device { Changer, BillValidator, CoinValidator, Cashless };

// A step: the device, and the command whose replies the fuzzer writes (address byte, and the
// EXPANSION sub-commands it covers; none = any).
struct Step {
    std::string_view name;
    Device device;
    uint8_t command;
    std::initializer_list<uint8_t> subCommands;
};

constexpr Step kSteps[] = {
    {"changer_setup", Device::Changer, 0x09, {}},
    {"changer_identification", Device::Changer, 0x0F, {0x00}},
    {"changer_tube_status", Device::Changer, 0x0A, {}},
    {"changer_poll", Device::Changer, 0x0B, {}},
    {"bill_setup", Device::BillValidator, 0x31, {}},
    {"bill_identification", Device::BillValidator, 0x37, {0x00, 0x02}},
    {"bill_stacker", Device::BillValidator, 0x36, {}},
    {"bill_poll", Device::BillValidator, 0x33, {}},
    {"coin_setup", Device::CoinValidator, 0x79, {}},
    {"coin_identification", Device::CoinValidator, 0x7F, {0x10}},
    {"coin_poll", Device::CoinValidator, 0x7B, {}},
    {"cashless_poll", Device::Cashless, 0x12, {}},
};

constexpr const Step& stepNamed(std::string_view name) {
    for (const Step& s : kSteps) {
        if (s.name == name)
            return s;
    }
    throw "no such step";
}
constexpr const Step& kStep = stepNamed(VELT_FUZZ_STEP);

// The simulated bus behind a framer; the step's command gets the fuzzer's replies while they last.
class FuzzLine : public link::Transport {
public:
    FuzzLine(FuzzInput& in, std::unique_ptr<sim::SimPeripheral> device) : m_in(in) {
        auto bus = std::make_unique<sim::SimBus>();
        bus->attach(std::move(device));
        m_framer = std::make_unique<link::WordFramer>(std::move(bus), link::kBusTiming);
    }
    link::Exchange transact(std::span<const uint8_t> request) override {
        if (!isStep(request) || m_in.empty())
            return m_framer->transact(request);
        // Mostly data, so that the decoders see plenty of it.
        static constexpr link::Outcome kOutcomes[16] = {
            link::Outcome::Data,        link::Outcome::Data,        link::Outcome::Data,
            link::Outcome::Data,        link::Outcome::Data,        link::Outcome::Data,
            link::Outcome::Data,        link::Outcome::Data,        link::Outcome::Data,
            link::Outcome::Data,        link::Outcome::Ack,         link::Outcome::Nak,
            link::Outcome::Timeout,     link::Outcome::BadChecksum, link::Outcome::Garbage,
            link::Outcome::Disconnected};
        link::Exchange ex;
        ex.outcome = kOutcomes[m_in.byte() & 0x0F];
        const size_t length = m_in.byte() % link::kMaxBlock; // at most 35 data bytes
        if (ex.outcome == link::Outcome::Data) {
            const auto bytes = m_in.take(length);
            ex.data.assign(bytes.begin(), bytes.end());
            if (ex.data.empty()) // no data is a lone ACK on the wire
                ex.outcome = link::Outcome::Ack;
        }
        return ex;
    }
    int busReset() override { return m_framer->busReset(); }
    int setAuxOutputs(uint8_t value, uint8_t mask) override {
        return m_framer->setAuxOutputs(value, mask);
    }
    std::string describe() const override { return "fuzz line"; }

private:
    static bool isStep(std::span<const uint8_t> request) {
        if (request.empty() || request[0] != kStep.command)
            return false;
        if (kStep.subCommands.size() == 0)
            return true;
        for (uint8_t sub : kStep.subCommands) {
            if (request.size() > 1 && request[1] == sub)
                return true;
        }
        return false;
    }

    FuzzInput& m_in;
    std::unique_ptr<link::WordFramer> m_framer;
};

void checkLedger(const devices::Ledger& ledger) {
    FUZZ_CHECK(ledger.credit() >= devices::Money());
    for (const TMDBStat& s : {ledger.coinStat(), ledger.billStat()}) {
        FUZZ_CHECK(s.Rejects >= 0);
        for (int t = 0; t < 16; ++t)
            FUZZ_CHECK(s.Count[t] >= 0 && std::isfinite(s.TotalValue[t]));
    }
}

// A type the windows use as an index: 0-15, or -1 for none.
bool validType(int32_t type) {
    return type >= -1 && type < 16;
}

constexpr int kPolls = 48;

void runChanger(FuzzInput& in, link::MdbLink& mdb, devices::Ledger& ledger) {
    devices::ChangerSession s(mdb, ledger);
    s.setPayoutPollInterval(std::chrono::milliseconds(0));
    s.setRecoveryInterval(std::chrono::milliseconds(0));
    s.start();
    s.open();
    devices::ChangerTubes tubes;
    s.readTubes(tubes);
    for (int i = 0; i < kPolls && !in.empty(); ++i) {
        s.poll();
        const TCHGPoll& p = s.lastPoll();
        FUZZ_CHECK(validType(p.CoinType) && p.TubeCount >= 0);
        checkLedger(ledger);
    }
    std::array<int, 16> number{};
    number[0] = 1;
    number[2] = 2;
    s.dispenseCoins(number);
    double amount = 1.0;
    s.dispenseValue(amount, false);
    FUZZ_CHECK(std::isfinite(amount) && amount >= 0);
    checkLedger(ledger);
}

void runBillValidator(FuzzInput& in, link::MdbLink& mdb, devices::Ledger& ledger) {
    devices::BillValidatorSession s(mdb, ledger);
    s.start();
    s.open();
    TBLVInfo info;
    s.info(info);
    TBLVStacker stacker;
    s.stacker(stacker);
    for (int i = 0; i < kPolls && !in.empty(); ++i) {
        s.poll();
        FUZZ_CHECK(validType(s.lastPoll().BillType));
        if (ledger.hasEscrowedBill())
            s.escrow(i % 2 == 0);
        checkLedger(ledger);
    }
    s.stacker(stacker);
}

void runCoinValidator(FuzzInput& in, link::MdbLink& mdb, devices::Ledger& ledger) {
    devices::CoinValidatorSession s(mdb, ledger);
    s.setRecoveryInterval(std::chrono::milliseconds(0));
    s.start();
    s.open();
    TTevoInfo info;
    s.info(info);
    for (int i = 0; i < kPolls && !in.empty(); ++i) {
        s.poll();
        FUZZ_CHECK(validType(s.lastPoll().CoinType));
        checkLedger(ledger);
    }
}

// The reader's POLL replies from the fuzzer, and the window's steps taken whenever the session's
// state allows them: a vend of 1.50, success or failure, session complete, a cash sale. Every
// vend ends at most once, as sold, denied or failed.
void runCashless(FuzzInput& in, link::MdbLink& mdb, devices::Ledger& ledger) {
    using devices::ReaderState;
    devices::CashlessSession s(0, mdb, ledger);
    s.setRecoveryInterval(std::chrono::milliseconds(0));
    s.setAwaitInterval(std::chrono::milliseconds(0));
    s.start();
    s.open();
    s.enable(true);
    s.setPrices(devices::Money::fromCurrency(2.00), devices::Money::fromCurrency(0.50));
    int requests = 0;
    for (int i = 0; i < kPolls && !in.empty(); ++i) {
        s.poll();
        const TCashlessPoll& p = s.lastPoll();
        FUZZ_CHECK(p.State >= CSL_STATE_INACTIVE && p.State <= CSL_STATE_REVALUE);
        FUZZ_CHECK(std::isfinite(p.Funds) && std::isfinite(p.Amount));
        switch (s.readerState()) {
        case ReaderState::Session:
            if (const int r = s.requestVend(devices::Money::fromCurrency(1.50), i);
                r != MDB_ERR_SESSION_STATE && r != MDB_ERR_BAD_ARGUMENT)
                ++requests;
            break;
        case ReaderState::VendApproved:
            (i % 3 == 0) ? s.vendFailure() : s.vendSuccess(i);
            break;
        case ReaderState::VendDenied:
            s.sessionComplete();
            break;
        case ReaderState::Enabled:
            s.cashSale(devices::Money::fromCurrency(1.20), i);
            break;
        default:
            break;
        }
        checkLedger(ledger);
        const TCashlessStat st = ledger.cashlessStat(0);
        FUZZ_CHECK(st.Vends >= 0 && st.Denied >= 0 && st.Failed >= 0 && st.CashSales >= 0);
        FUZZ_CHECK(st.Vends + st.Denied + st.Failed <= requests);
        FUZZ_CHECK(std::isfinite(st.VendTotal) && st.VendTotal >= 0);
    }
    FUZZ_CHECK(ledger.credit() == devices::Money()); // a reader never moves the credit
}

std::unique_ptr<sim::SimPeripheral> simulated(Device d) {
    switch (d) {
    case Device::Changer:
        return std::make_unique<sim::SimChanger>();
    case Device::BillValidator:
        return std::make_unique<sim::SimBillValidator>();
    case Device::CoinValidator:
        return std::make_unique<sim::SimCoinValidator>();
    case Device::Cashless:
        return std::make_unique<sim::SimCashlessReader>(0x10);
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    FuzzLine line(in, simulated(kStep.device));
    uint64_t now = 0;
    link::MdbLink mdb(line, nullptr, [&now] { return now += 1000; });
    devices::Ledger ledger;
    switch (kStep.device) {
    case Device::Changer:
        runChanger(in, mdb, ledger);
        break;
    case Device::BillValidator:
        runBillValidator(in, mdb, ledger);
        break;
    case Device::CoinValidator:
        runCoinValidator(in, mdb, ledger);
        break;
    case Device::Cashless:
        runCashless(in, mdb, ledger);
        break;
    }
    return 0;
}
