// Soak run of the device library on its simulated bus: the three devices polled every 10 ms for
// a chosen time while coins and bills go in, escrow is stacked or returned, coins are paid out
// and faults are injected at random moments, and the devices misbehave as real ones do (late
// answers, a flooded line, slow or stuck payouts, a validator busy for seconds, a tube fuller
// than it can say). Every ten seconds, and at the end, the library's credit and statistics must
// equal what the simulated devices really did, and memory must stay flat. Not a test: run it
// with tools/soak.
//
//   soak [minutes] [seed] [--keep-going]
//                             defaults: 1 minute, a seed from the system (printed); with
//                             --keep-going a mismatch is reported and the run goes on
#include "bench/CallTimes.h"
#include "bench/ProcessMemory.h"
#include "bench/SoakDice.h"
#include "bench/SoakMisbehaviour.h"
#include "bench/SoakTally.h"

#include "Ravlok32.h"
#include "api/Library.h"
#include "bench/OpenSimDevices.h"
#include "link/Trace.h"
#include "sim/SimBillValidator.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using ravlok::api::Library;
using ravlok::sim::Fault;
using ravlok::sim::SimBillValidator;
using ravlok::sim::SimChanger;
using ravlok::sim::SimCoinValidator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int kCyclesPerCheck = 1000; // ten seconds
constexpr int kCyclesPerTraceCount = 100;
constexpr long kRssGrowthLimitKb = 2048;
constexpr int kWarmUpChecks = 3; // memory is measured from the third check on

// The simulated changer's coin types 0-5 in cents (credit byte x scaling factor 5).
constexpr std::array<int, SimChanger::kTypes> kChangerCents = {5, 10, 20, 50, 100, 200};
constexpr uint8_t kChanger = 0x08;
// Its commands that start a payout (offsets from the address): by number, and by value (the
// alternative payout it offers).
constexpr int kDispense = 5;
constexpr int kExpansion = 7;

// Faults that leave every event readable. A lost ACK is left out: the device then reports the
// same coin again, a duplicate that a real bus makes as well and that no master can tell apart.
constexpr std::array<Fault, 7> kFaults = {
    Fault::LateReply, Fault::GapInReply, Fault::BadChecksum,   Fault::Nak,
    Fault::Silence,   Fault::Garbage,    Fault::MissingModeBit};
// Changer status codes that report trouble but do not restart it (0x0B) or claim a payout (0x02).
constexpr std::array<uint8_t, 10> kChangerStatus = {0x03, 0x04, 0x05, 0x06, 0x07,
                                                    0x08, 0x09, 0x0A, 0x0C, 0x0D};
constexpr std::array<SimBillValidator::Status, 11> kBillStatus = {
    SimBillValidator::Status::Motor,
    SimBillValidator::Status::Sensor,
    SimBillValidator::Status::Busy,
    SimBillValidator::Status::RomChecksum,
    SimBillValidator::Status::Jammed,
    SimBillValidator::Status::BillRemoved,
    SimBillValidator::Status::CashBoxOut,
    SimBillValidator::Status::Disabled,
    SimBillValidator::Status::InvalidEscrow,
    SimBillValidator::Status::Rejected,
    SimBillValidator::Status::CreditedBillRemoved};

struct Counts {
    long cycles = 0;
    long polls = 0;
    long busTransactions = 0;
    long coinsInserted = 0, coinsAccepted = 0;
    long billsInserted = 0, billsCredited = 0, billsStacked = 0, billsReturned = 0;
    long valuePayouts = 0, coinsPaidByValue = 0;
    long dispenses = 0, coinsDispensed = 0, manualDispenses = 0;
    long faults = 0, statusEvents = 0, restarts = 0, devicesGone = 0, enableChanges = 0;
    long checks = 0;
    long failedCalls = 0;    // operations that answered an error; expected under faults
    long busyPayouts = 0;    // payouts that answered MDB_ERR_BUSY
    long coinsAfterCall = 0; // of those, coins that came out after the call returned
    long strayCoins = 0;     // coins out with no payout asked for: paid twice
    long coinsLostAtReset = 0;
    long mismatchedChecks = 0;
};

template <class T> T& simulated(uint8_t address) {
    return *Library::instance().simBus()->peripheralAs<T>(address);
}

class Soak {
public:
    explicit Soak(uint64_t seed) : m_dice(seed), m_misbehaviour(m_dice) {}

    bool start();
    void cycle();
    // Polls until every device is quiet, then compares; prints the differences.
    bool check();
    void countTrace();

    const Counts& counts() const { return m_counts; }
    const soak::Tally& tally() const { return m_tally; }
    const soak::MisbehaviourCounts& misbehaviour() const { return m_misbehaviour.counts(); }
    const soak::CallTimes& callTimes() const { return m_calls; }
    // What the simulated devices counted themselves.
    struct SimulatorFigures {
        int lateAnswersRead = 0;
        int payoutsWhileBusy = 0;
        int escrowsWhileBusy = 0;
    };
    SimulatorFigures simulatorFigures() const;
    double libraryCredit() const;

private:
    bool chance(double p) { return m_dice.chance(p); }
    int pick(int lo, int hi) { return m_dice.pick(lo, hi); }

    void pollAll();
    bool drain();
    void deviceGoneAndBack();
    void longFlood();
    void reconcileEscrow();
    void changerCoin();
    void validatorCoin();
    void bill();
    void settleEscrow();
    void payValue();
    void dispenseCoins();
    void dispenseByHand();
    void injectFault();
    void reportStatus();
    void changeEnables();
    void operatorService();
    void misbehave();
    void countPayouts();
    void countLostCoins();

    // Which payout the coins now leaving the changer belong to.
    enum class Payout { None, ByValue, ByNumber };

    soak::Dice m_dice;
    soak::Misbehaviour m_misbehaviour;
    soak::CallTimes m_calls;
    soak::Tally m_tally;
    Counts m_counts;
    std::optional<int> m_escrow; // the simulator's escrow and stacker as last seen
    int m_stacked = 0;
    uint64_t m_traceSeq = 0;
    Payout m_payout = Payout::None;
    int m_lostSeen = 0;            // coins wiped by a RESET, as counted
    bool m_payoutReturned = false; // the call of the payout under way has returned
    std::array<int, SimChanger::kTypes> m_paidSeen{}; // the changer's coins paid out, as counted
};

bool Soak::start() {
    if (!bench::openSimDevices())
        return false;
    TCHGInfo info{};
    if (GetCHGInfo(&info) != MDB_OK)
        return false;
    for (int t = 0; t < SimChanger::kTypes; ++t)
        if (std::lround(info.CoinValue[t] * 100) != kChangerCents[size_t(t)]) {
            std::fprintf(stderr, "changer coin type %d is worth %.2f, not the soak's %.2f\n", t,
                         double(info.CoinValue[t]), kChangerCents[size_t(t)] / 100.0);
            return false;
        }
    TCHGCurrent coins{};
    std::fill_n(coins.Enable, SimChanger::kTypes, -1);
    TBLVCurrent bills{};
    std::fill_n(bills.Enable, 7, -1);
    std::fill_n(bills.Escrow, 4, -1); // the small bills wait in escrow, the large are stacked
    if (SetCHGCurrent(&coins) != MDB_OK || SetBLVCurrent(&bills) != MDB_OK)
        return false;
    // Nothing counted so far: the run starts from a clear ledger.
    GetMDBCredit(nullptr, -1);
    GetMDBCoinStat(nullptr, -1);
    GetMDBBillStat(nullptr, -1);
    auto guard = Library::instance().lock();
    m_stacked = simulated<SimBillValidator>(SimBillValidator::kAddress).stackerCount();
    m_traceSeq = Library::instance().trace().since(0).back().seq;
    m_lostSeen = simulated<SimChanger>(kChanger).coinsLostAtReset() +
                 simulated<SimCoinValidator>(SimCoinValidator::kAddress).coinsLostAtReset();
    for (int t = 0; t < SimChanger::kTypes; ++t)
        m_paidSeen[size_t(t)] = simulated<SimChanger>(kChanger).coinsPaidOut(t);
    return true;
}

Soak::SimulatorFigures Soak::simulatorFigures() const {
    auto guard = Library::instance().lock();
    return {Library::instance().simBus()->lateAnswersRead(),
            simulated<SimChanger>(kChanger).payoutCommandsWhileBusy(),
            simulated<SimBillValidator>(SimBillValidator::kAddress).escrowCommandsWhileBusy()};
}

double Soak::libraryCredit() const {
    double credit = 0;
    GetMDBCredit(&credit, 0);
    return credit;
}

void Soak::pollAll() {
    m_calls.time("PollCHG", PollCHG);
    m_calls.time("PollBLV", PollBLV);
    m_calls.time("PollTevo", PollTevo);
    ++m_counts.polls;
    reconcileEscrow();
    countPayouts();
    countLostCoins();
}

// Coins a device accepted whose events a RESET wiped before a POLL reported them: the library
// cannot know them, so a RESET while coins wait is a mismatch unless the device was gone.
void Soak::countLostCoins() {
    auto guard = Library::instance().lock();
    const int changer = simulated<SimChanger>(kChanger).coinsLostAtReset();
    const int validator =
        simulated<SimCoinValidator>(SimCoinValidator::kAddress).coinsLostAtReset();
    if (changer + validator == m_lostSeen)
        return;
    m_misbehaviour.note(std::to_string(changer + validator - m_lostSeen) +
                        " accepted coin(s) wiped by a RESET before they were reported (changer " +
                        std::to_string(changer) + ", coin validator " + std::to_string(validator) +
                        " in all)");
    m_counts.coinsLostAtReset += changer + validator - m_lostSeen;
    m_lostSeen = changer + validator;
}

// Coins that left the changer since the last look, from its own count: those of a payout by
// value come off the credit, also when they come after the library stopped waiting for them
// (as on a real machine, where the coins still drop into the cup). One payout at a time: the
// soak starts the next only when the changer has finished, so every coin has its payout.
void Soak::countPayouts() {
    auto guard = Library::instance().lock();
    const auto& chg = simulated<SimChanger>(kChanger);
    for (int t = 0; t < SimChanger::kTypes; ++t) {
        const int n = chg.coinsPaidOut(t) - m_paidSeen[size_t(t)];
        m_paidSeen[size_t(t)] += n;
        if (n == 0)
            continue;
        if (m_payout == Payout::ByValue) {
            m_tally.paidCents += n * kChangerCents[size_t(t)];
            m_counts.coinsPaidByValue += n;
        } else if (m_payout == Payout::ByNumber) {
            m_counts.coinsDispensed += n;
        } else {
            m_counts.strayCoins += n;
            std::printf("  %d coin(s) of type %d came out with no payout asked for\n", n, t);
        }
        if (m_payoutReturned && m_payout != Payout::None)
            m_counts.coinsAfterCall += n;
    }
    if (!chg.busy() && m_payoutReturned)
        m_payout = Payout::None;
}

// A bill that left escrow went to the stacker (counted when it reached escrow) or back to the
// customer (its value comes off). Inserting a bill is the only way into escrow, and the soak
// notes that itself, so one look per poll round sees every way out.
void Soak::reconcileEscrow() {
    auto guard = Library::instance().lock();
    const auto& bv = simulated<SimBillValidator>(SimBillValidator::kAddress);
    if (m_escrow && !bv.billInEscrow()) {
        if (bv.stackerCount() > m_stacked) {
            ++m_counts.billsStacked;
        } else {
            const int type = *m_escrow;
            m_tally.insertedCents -=
                SimBillValidator::kCredit[size_t(type)] * SimBillValidator::kScaling;
            --m_tally.bills[size_t(type)];
            ++m_counts.billsReturned;
        }
    }
    m_escrow = bv.billInEscrow();
    m_stacked = bv.stackerCount();
}

void Soak::changerCoin() {
    const int type = pick(0, 7); // 6 and 7 are no coin of this changer: given back
    auto guard = Library::instance().lock();
    auto& chg = simulated<SimChanger>(kChanger);
    const bool accepted = type < SimChanger::kTypes && ((chg.coinEnables() >> type) & 1);
    chg.insertCoin(type);
    ++m_counts.coinsInserted;
    if (accepted) {
        m_tally.insertedCents += kChangerCents[size_t(type)];
        ++m_tally.coins[size_t(type)];
        ++m_counts.coinsAccepted;
    }
}

void Soak::validatorCoin() {
    const int type = pick(0, 7); // 6 and 7 are not recognised
    auto guard = Library::instance().lock();
    auto& cv = simulated<SimCoinValidator>(SimCoinValidator::kAddress);
    const uint8_t credit = SimCoinValidator::kCredit[size_t(type)];
    const bool accepted =
        credit != 0 && ((cv.coinTypeMask() & cv.settings().enable) >> type & 1) != 0;
    cv.insertCoin(type);
    ++m_counts.coinsInserted;
    if (accepted) {
        m_tally.insertedCents += credit * SimCoinValidator::kScaling;
        ++m_tally.coins[size_t(type)];
        ++m_counts.coinsAccepted;
    }
}

void Soak::bill() {
    const int type = pick(0, 7); // 7 is no bill of this validator
    reconcileEscrow();
    auto guard = Library::instance().lock();
    auto& bv = simulated<SimBillValidator>(SimBillValidator::kAddress);
    bv.insertBill(type);
    ++m_counts.billsInserted;
    const bool escrowed = !m_escrow && bv.billInEscrow();
    const bool stacked = bv.stackerCount() > m_stacked;
    if (escrowed || stacked) {
        m_tally.insertedCents +=
            SimBillValidator::kCredit[size_t(type)] * SimBillValidator::kScaling;
        ++m_tally.bills[size_t(type)];
        ++m_counts.billsCredited;
        m_counts.billsStacked += stacked;
    }
    m_escrow = bv.billInEscrow();
    m_stacked = bv.stackerCount();
}

// Stacks or returns the bill in escrow; a bill already on its way is left to arrive.
void Soak::settleEscrow() {
    if (!m_escrow)
        return;
    {
        auto guard = Library::instance().lock();
        auto& bv = simulated<SimBillValidator>(SimBillValidator::kAddress);
        if (bv.escrowMoving())
            return;
        m_misbehaviour.beforeEscrow(bv);
    }
    const int r = chance(0.5) ? m_calls.time("StackBLVBill", StackBLVBill)
                              : m_calls.time("ReturnBLVBill", ReturnBLVBill);
    m_counts.failedCalls += r != MDB_OK;
    m_misbehaviour.note("ESCROW call answered " + std::to_string(r));
    reconcileEscrow();
}

// A payout by value takes what came out of the tubes off the credit. Like a vending machine it
// pays only from money it keeps: never the value of a bill still in escrow, which may yet go back
// (the library's credit stops at 0 then, the tally would not).
void Soak::payValue() {
    if (m_payout != Payout::None)
        return; // the last payout's coins are still coming
    reconcileEscrow();
    const long long credit =
        m_tally.creditCents() -
        (m_escrow ? SimBillValidator::kCredit[size_t(*m_escrow)] * SimBillValidator::kScaling : 0);
    if (credit < 5)
        return;
    const int most = int(std::min<long long>(credit, 1000)) / 5;
    double amount = pick(1, most) * 5 / 100.0;
    const bool force = chance(0.5);
    {
        auto guard = Library::instance().lock();
        m_misbehaviour.beforePayout(simulated<SimChanger>(kChanger), kExpansion);
    }
    m_payout = Payout::ByValue;
    m_payoutReturned = false;
    const int r =
        m_calls.time("DispenseCHGValue", [&] { return DispenseCHGValue(&amount, force ? -1 : 0); });
    countPayouts();
    m_payoutReturned = true;
    m_counts.failedCalls += r != MDB_OK;
    m_counts.busyPayouts += r == MDB_ERR_BUSY;
    ++m_counts.valuePayouts;
    m_misbehaviour.note("DispenseCHGValue answered " + std::to_string(r) + ", paid " +
                        std::to_string(amount));
}

// Coins by number do not touch the credit.
void Soak::dispenseCoins() {
    if (m_payout != Payout::None)
        return;
    TCHGDispense dispense{};
    const int type = pick(0, SimChanger::kTypes - 1);
    dispense.Number[type] = pick(1, 3);
    {
        auto guard = Library::instance().lock();
        m_misbehaviour.beforePayout(simulated<SimChanger>(kChanger), kDispense);
    }
    m_payout = Payout::ByNumber;
    m_payoutReturned = false;
    const int r = m_calls.time("DispenseCHGCoins", [&] { return DispenseCHGCoins(&dispense); });
    countPayouts();
    m_payoutReturned = true;
    m_counts.failedCalls += r != MDB_OK;
    m_counts.busyPayouts += r == MDB_ERR_BUSY;
    ++m_counts.dispenses;
    m_misbehaviour.note("DispenseCHGCoins of " + std::to_string(dispense.Number[type]) +
                        " x type " + std::to_string(type) + " answered " + std::to_string(r));
}

// Nobody takes coins out by hand while the changer pays out.
void Soak::dispenseByHand() {
    auto guard = Library::instance().lock();
    auto& chg = simulated<SimChanger>(kChanger);
    if (!chg.busy())
        m_counts.manualDispenses += chg.dispenseByHand(pick(0, SimChanger::kTypes - 1));
}

void Soak::injectFault() {
    static constexpr std::array<uint8_t, 3> kAddresses = {kChanger, SimBillValidator::kAddress,
                                                          SimCoinValidator::kAddress};
    auto guard = Library::instance().lock();
    auto* device = Library::instance().simBus()->peripheral(kAddresses[size_t(pick(0, 2))]);
    if (chance(0.2)) {
        m_misbehaviour.lateAnswer(*device);
        return;
    }
    device->injectFault(kFaults[size_t(pick(0, int(kFaults.size()) - 1))], pick(1, 5));
    ++m_counts.faults;
}

// The line floods now and then, for less than any device's non-response time, and the changer
// changes how fast it pays.
void Soak::misbehave() {
    auto guard = Library::instance().lock();
    if (chance(0.5))
        m_misbehaviour.flood(*Library::instance().simBus(), false);
    else
        m_misbehaviour.changePace(simulated<SimChanger>(kChanger));
}

// The line floods for longer than the devices' non-response time: the library counts them gone
// and finds them again with RESET once it is over. As with a device gone, nothing goes in until
// then, since that RESET wipes what a device had to report.
void Soak::longFlood() {
    std::chrono::milliseconds time{0};
    {
        auto guard = Library::instance().lock();
        time = m_misbehaviour.flood(*Library::instance().simBus(), true);
    }
    // After the flood: a RESET every 2 s to a gone device, then its start.
    for (auto until = Clock::now() + time + std::chrono::seconds(4); Clock::now() < until;) {
        pollAll();
        std::this_thread::sleep_for(kPollInterval);
    }
}

void Soak::reportStatus() {
    auto guard = Library::instance().lock();
    if (chance(0.5))
        simulated<SimChanger>(kChanger).reportStatus(
            kChangerStatus[size_t(pick(0, int(kChangerStatus.size()) - 1))]);
    else
        simulated<SimBillValidator>(SimBillValidator::kAddress)
            .reportStatus(kBillStatus[size_t(pick(0, int(kBillStatus.size()) - 1))]);
    ++m_counts.statusEvents;
}

// Mostly everything on; now and then a random choice, so refused coins and bills come too.
void Soak::changeEnables() {
    const bool all = chance(0.6);
    if (chance(0.5)) {
        TCHGCurrent coins{};
        for (int t = 0; t < SimChanger::kTypes; ++t)
            coins.Enable[t] = all || chance(0.5) ? -1 : 0;
        m_counts.failedCalls +=
            m_calls.time("SetCHGCurrent", [&] { return SetCHGCurrent(&coins); }) != MDB_OK;
    } else {
        TBLVCurrent bills{};
        for (int t = 0; t < 7; ++t) {
            bills.Enable[t] = all || chance(0.5) ? -1 : 0;
            bills.Escrow[t] = chance(0.5) ? -1 : 0;
        }
        m_counts.failedCalls +=
            m_calls.time("SetBLVCurrent", [&] { return SetBLVCurrent(&bills); }) != MDB_OK;
    }
    ++m_counts.enableChanges;
}

// What the operator of the machine does: tubes refilled or emptied by hand, now and then one
// filled beyond what TUBE STATUS can say, a full stacker emptied, a faulty tube mended. None of
// it moves credit, and nobody opens the changer while it pays out.
void Soak::operatorService() {
    auto guard = Library::instance().lock();
    auto& chg = simulated<SimChanger>(kChanger);
    const int type = pick(0, SimChanger::kTypes - 1);
    if (!chg.busy()) {
        if (chance(0.05))
            m_misbehaviour.serviceTube(chg, type);
        else if (chg.tubeCount(type) < 5 || chg.tubeFull(type))
            chg.setTubeCount(type, chg.tubeCapacity(type) / 2);
        if (chance(0.2))
            chg.setTubeFault(type, !chg.tubeFaulty(type));
    }
    auto& bv = simulated<SimBillValidator>(SimBillValidator::kAddress);
    if (bv.stackerCount() > SimBillValidator::kStackerCapacity * 9 / 10) {
        bv.setStackerCount(0);
        m_stacked = 0;
    }
}

void Soak::cycle() {
    ++m_counts.cycles;
    if (chance(0.03))
        changerCoin();
    if (chance(0.03))
        validatorCoin();
    if (chance(0.01))
        bill();
    if (chance(0.05))
        settleEscrow();
    if (chance(0.004))
        payValue();
    if (chance(0.002))
        dispenseCoins();
    if (chance(0.002))
        dispenseByHand();
    if (chance(0.001)) {
        auto guard = Library::instance().lock();
        if (chance(0.5))
            simulated<SimChanger>(kChanger).pressEscrowLever();
        else
            simulated<SimChanger>(kChanger).insertSlug();
    }
    if (chance(0.01))
        injectFault();
    if (chance(0.003))
        reportStatus();
    if (chance(0.001))
        changeEnables();
    if (chance(0.01))
        operatorService();
    if (chance(0.0005))
        misbehave();
    pollAll();
    if (m_counts.cycles % kCyclesPerTraceCount == 0)
        countTrace();
}

// Bus transactions: the trace holds one entry per command sent (retries count as their own).
void Soak::countTrace() {
    auto& lib = Library::instance();
    auto guard = lib.lock();
    for (const auto& e : lib.trace().since(m_traceSeq)) {
        if (e.direction == ravlok::link::TraceEntry::Direction::MasterToPeripheral) {
            ++m_counts.busTransactions;
            const uint8_t first = e.words.empty() ? 0 : ravlok::link::byteOf(e.words[0]);
            if (!e.words.empty() && (first & 0x07) == 0)
                m_misbehaviour.note("(within the last second) the library sent RESET to " +
                                    std::to_string(first));
        }
        m_traceSeq = e.seq;
    }
}

// Polls until three rounds in a row bring nothing from any device; false if that never happens.
// Long enough for a payout stuck for seconds to finish.
bool Soak::drain() {
    int quiet = 0;
    for (int round = 0; round < 2500 && quiet < 3; ++round) {
        pollAll();
        TCHGPoll chg{};
        TBLVPoll blv{};
        TTevoPoll tevo{};
        GetLastCHGPoll(&chg);
        GetLastBLVPoll(&blv);
        GetLastTevoPoll(&tevo);
        bool moving = false;
        {
            auto guard = Library::instance().lock();
            moving = simulated<SimChanger>(kChanger).busy() ||
                     simulated<SimBillValidator>(SimBillValidator::kAddress).escrowMoving();
        }
        quiet = chg.Status == 0 && blv.Status == 0 && tevo.Status == 0 && !moving ? quiet + 1 : 0;
        std::this_thread::sleep_for(kPollInterval);
    }
    return quiet >= 3;
}

// A device falls silent for longer than its non-response time and comes back: its session must
// notice, start it again (a bill in escrow goes back) and give it its enables. Nothing goes in
// meanwhile: the RESET that finds the device again wipes what it had to report, as on a real bus.
void Soak::deviceGoneAndBack() {
    struct Device {
        uint8_t address;
        std::chrono::milliseconds silence;
    };
    static constexpr std::array<Device, 3> kDevices = {
        Device{kChanger, std::chrono::milliseconds(2500)},
        Device{SimBillValidator::kAddress, std::chrono::milliseconds(5500)},
        Device{SimCoinValidator::kAddress, std::chrono::milliseconds(2500)}};
    const Device& d = kDevices[size_t(pick(0, 2))];
    m_misbehaviour.note("device " + std::to_string(d.address) + " is gone for " +
                        std::to_string(d.silence.count()) + " ms");
    auto& lib = Library::instance();
    ravlok::sim::SimPeripheral* device = nullptr;
    {
        auto guard = lib.lock();
        device = lib.simBus()->peripheral(d.address);
        device->setAnswering(false);
    }
    for (auto until = Clock::now() + d.silence; Clock::now() < until;) {
        pollAll();
        std::this_thread::sleep_for(kPollInterval);
    }
    uint64_t seq = 0;
    {
        auto guard = lib.lock();
        device->setAnswering(true);
        countTrace();
        seq = m_traceSeq;
    }
    // Back once the library has sent it RESET (the command at offset 0 of its address).
    bool found = false;
    for (auto until = Clock::now() + std::chrono::seconds(10); !found && Clock::now() < until;) {
        pollAll();
        std::this_thread::sleep_for(kPollInterval);
        auto guard = lib.lock();
        for (const auto& e : lib.trace().since(seq))
            found =
                found || (e.direction == ravlok::link::TraceEntry::Direction::MasterToPeripheral &&
                          !e.words.empty() && ravlok::link::byteOf(e.words[0]) == d.address);
    }
    if (!found)
        std::printf("  device %02X was not started again within 10 s\n", d.address);
    ++m_counts.devicesGone;
}

bool Soak::check() {
    ++m_counts.checks;
    bool quiet = drain();
    countTrace();
    TMDBStat coins{}, bills{};
    GetMDBCoinStat(&coins, 0);
    GetMDBBillStat(&bills, 0);
    auto diff = soak::compare(m_tally, libraryCredit(), coins, bills);
    if (m_counts.strayCoins > 0)
        diff.push_back(std::to_string(m_counts.strayCoins) +
                       " coin(s) came out with no payout asked for");
    if (!quiet)
        std::printf("  the devices did not fall quiet within 2500 polls\n");
    for (const auto& line : diff)
        std::printf("  MISMATCH %s\n", line.c_str());
    if (!diff.empty()) {
        m_misbehaviour.printJournal();
        ++m_counts.mismatchedChecks;
        // Going on: from here the library's figures are the ones to compare with, so each
        // later mismatch is a new one.
        m_tally.insertedCents += std::llround(libraryCredit() * 100) - m_tally.creditCents();
        for (size_t t = 0; t < 16; ++t) {
            m_tally.coins[t] = int(coins.Count[t]);
            m_tally.bills[t] = int(bills.Count[t]);
        }
        m_counts.strayCoins = 0;
    }
    if (!diff.empty() || !quiet)
        return false;
    // Now and then, with nothing left to report: the coin validator restarts on its own (its
    // session must set it up again, and coins that come before it is enabled go back), or a
    // device is gone for a while.
    if (chance(0.1)) {
        auto guard = Library::instance().lock();
        simulated<SimCoinValidator>(SimCoinValidator::kAddress).restart();
        ++m_counts.restarts;
        m_misbehaviour.note("the coin validator restarts");
    } else if (chance(0.1)) {
        deviceGoneAndBack();
    } else if (chance(0.05)) {
        longFlood();
    }
    return true;
}

std::string freshConfigDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "velt-soak-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return {};
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return dir;
}

struct Memory {
    long startKb = 0, peakKb = 0, endKb = 0;
    void sample(long kb) {
        if (startKb == 0)
            startKb = kb;
        peakKb = std::max(peakKb, kb);
        endKb = kb;
    }
    long growthKb() const { return endKb - startKb; }
};

void printFigures(const Soak& soak, double seconds, const Memory& memory) {
    const Counts& c = soak.counts();
    const soak::Tally& t = soak.tally();
    std::printf("\nduration            %.1f s (%.1f min)\n", seconds, seconds / 60);
    std::printf("poll rounds         %ld (3 devices each; %.1f per second)\n", c.polls,
                double(c.polls) / seconds);
    std::printf("bus transactions    %ld\n", c.busTransactions);
    std::printf("coins               %ld inserted, %ld accepted\n", c.coinsInserted,
                c.coinsAccepted);
    std::printf("bills               %ld inserted, %ld credited, %ld stacked, %ld returned "
                "from escrow\n",
                c.billsInserted, c.billsCredited, c.billsStacked, c.billsReturned);
    std::printf("payouts             %ld by value (%ld coins, %.2f), %ld by number (%ld coins), "
                "%ld coins by hand\n",
                c.valuePayouts, c.coinsPaidByValue, double(t.paidCents) / 100, c.dispenses,
                c.coinsDispensed, c.manualDispenses);
    std::printf("faults              %ld injected, %ld status events, %ld restarts, %ld devices "
                "gone and back, %ld enable changes, %ld calls answered an error\n",
                c.faults, c.statusEvents, c.restarts, c.devicesGone, c.enableChanges,
                c.failedCalls);
    const soak::MisbehaviourCounts& m = soak.misbehaviour();
    std::printf("misbehaviour        %ld late answers, %ld floods (%ld longer than the devices' "
                "non-response time), %ld payout pace changes, "
                "%ld payouts stuck for seconds and %ld for longer than a money call, %ld escrows "
                "busy for seconds and %ld for longer, %ld tubes filled beyond 255\n",
                m.lateAnswers, m.floods + m.longFloods, m.longFloods, m.paceChanges, m.shortStalls,
                m.longStalls, m.escrowHolds, m.longEscrowHolds, m.overfilledTubes);
    std::printf("late payout answers %ld (DISPENSE, PAYOUT or ESCROW answered after the master "
                "gave up); %d late answers read by the master in all\n",
                m.latePayoutAnswers, soak.simulatorFigures().lateAnswersRead);
    std::printf("payouts given up    %ld answered MDB_ERR_BUSY (gave up waiting, or the last "
                "payout was still being counted), %ld coins came out after the call, %ld coins "
                "with no payout asked for\n",
                c.busyPayouts, c.coinsAfterCall, c.strayCoins);
    std::printf("wiped by a RESET    %ld accepted coins before a POLL reported them\n",
                c.coinsLostAtReset);
    std::printf("sent while busy     %d DISPENSE or PAYOUT while the changer still paid, %d ESCROW "
                "while the bill was still on its way\n",
                soak.simulatorFigures().payoutsWhileBusy, soak.simulatorFigures().escrowsWhileBusy);
    std::printf("checks              %ld, %ld of them with a mismatch\n", c.checks,
                c.mismatchedChecks);
    std::printf("credit              library %.2f, simulator %.2f (%.2f in, %.2f out)\n",
                soak.libraryCredit(), double(t.creditCents()) / 100, double(t.insertedCents) / 100,
                double(t.paidCents) / 100);
    std::printf("RSS                 start %ld kB, peak %ld kB, end %ld kB, growth %ld kB "
                "(limit %ld kB)\n",
                memory.startKb, memory.peakKb, memory.endKb, memory.growthKb(), kRssGrowthLimitKb);
    std::printf("longest calls\n");
    soak.callTimes().print();
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --keep-going: on a mismatch, say it and go on comparing from the library's figures, to see
    // how often it happens; the run fails all the same.
    const auto flag = std::find(args.begin(), args.end(), "--keep-going");
    const bool keepGoing = flag != args.end();
    if (keepGoing)
        args.erase(flag);
    const double minutes = args.size() > 0 ? std::atof(args[0].c_str()) : 1.0;
    const uint64_t seed =
        args.size() > 1 ? std::strtoull(args[1].c_str(), nullptr, 10) : std::random_device{}();
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: %s [minutes] [seed] [--keep-going]\n", argv[0]);
        return 2;
    }
    std::printf("soak: %.1f min, seed %llu (run again with: soak %g %llu)\n", minutes,
                static_cast<unsigned long long>(seed), minutes,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    const std::string dir = freshConfigDir();
    Soak soak(seed);
    if (dir.empty() || !soak.start())
        return 2;

    Memory memory;
    bool ok = true;
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration<double, std::ratio<60>>(minutes);
    auto next = begin;
    while ((ok || keepGoing) && Clock::now() < end) {
        soak.cycle();
        if (soak.counts().cycles % kCyclesPerCheck == 0) {
            const bool equal = soak.check();
            ok = ok && equal;
            if (soak.counts().checks >= kWarmUpChecks)
                memory.sample(bench::rssKb());
            const double s = std::chrono::duration<double>(Clock::now() - begin).count();
            std::printf("%7.0f s  polls %8ld  coins %6ld  bills %5ld  faults %5ld  credit %9.2f  "
                        "RSS %ld kB%s\n",
                        s, soak.counts().polls, soak.counts().coinsAccepted,
                        soak.counts().billsCredited, soak.counts().faults, soak.libraryCredit(),
                        bench::rssKb(), equal ? "" : "  MISMATCH");
            std::fflush(stdout);
        }
        // Every 10 ms from the start, so a slow round does not shift the rest.
        next += kPollInterval;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + 10 * kPollInterval)
            next = Clock::now(); // far behind (the machine was busy): start afresh
    }
    if (ok || keepGoing)
        ok = soak.check() && ok;
    memory.sample(bench::rssKb());
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    printFigures(soak, seconds, memory);
    CloseMDB();
    std::filesystem::remove_all(dir);

    const bool flat = memory.growthKb() <= kRssGrowthLimitKb;
    std::printf("\nresult              %s\n",
                ok && flat ? "passed"
                : !ok      ? "FAILED: the library's figures differ from the simulator's"
                           : "FAILED: memory grew");
    return ok && flat ? 0 : 1;
}
