// Each device played over TCP by a scripted peer through its whole initialisation and polling,
// with one fault at one step. Through the exported operations, the library must recover where the
// command may be sent again, or report the code its operation promises; a money-moving command
// must not move money twice; and the credit must hold what the peer reported, each coin and bill
// once.
#include "fixtures/ApiFixture.h"
#include "peer/MdbPeer.h"
#include "peer/PeerDevices.h"
#include "peer/PeerDrive.h"
#include "Ravlok32.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ravlok::testkit::check;
using ravlok::testkit::enableAllBills;
using ravlok::testkit::enableAllCoins;
using ravlok::testkit::FaultPlan;
using ravlok::testkit::MdbPeer;
using ravlok::testkit::PeerBillValidator;
using ravlok::testkit::PeerChanger;
using ravlok::testkit::PeerCoinValidator;
using ravlok::testkit::PeerFault;
using ravlok::testkit::pollBillValidator;
using ravlok::testkit::pollChanger;
using ravlok::testkit::pollCoinValidator;

enum class Device { Changer, BillValidator, CoinValidator };

const char* deviceName(Device d) {
    switch (d) {
    case Device::Changer:
        return "changer";
    case Device::BillValidator:
        return "bill validator";
    case Device::CoinValidator:
        return "coin validator";
    }
    return "?";
}

// One command on the wire, found by the bytes it starts with and how often they came before.
struct Step {
    Device device;
    const char* name;
    std::vector<uint8_t> prefix;
    int occurrence;
    bool dataReply;        // answered with data, so its CHK can go wrong
    const char* operation; // the exported operation that sends it
};

// The order of the drives below: the scan, opening, the enables, polling and the money.
const std::vector<Step>& steps() {
    static const std::vector<Step> k = {
        {Device::Changer, "probe RESET", {0x08}, 1, false, "CheckMDB"},
        {Device::Changer, "probe POLL", {0x0B}, 1, true, "CheckMDB"},
        {Device::Changer, "RESET", {0x08}, 2, false, "CheckMDB"},
        {Device::Changer, "POLL just reset", {0x0B}, 2, true, "CheckMDB"},
        {Device::Changer, "SETUP", {0x09}, 1, true, "CheckMDB"},
        {Device::Changer, "EXPANSION IDENTIFICATION", {0x0F, 0x00}, 1, true, "CheckMDB"},
        {Device::Changer, "FEATURE ENABLE", {0x0F, 0x01}, 1, false, "CheckMDB"},
        {Device::Changer, "TUBE STATUS", {0x0A}, 1, true, "CheckMDB"},
        {Device::Changer, "COIN TYPE off", {0x0C}, 1, false, "CheckMDB"},
        {Device::Changer, "COIN TYPE on open", {0x0C}, 2, false, "OpenCHG"},
        {Device::Changer, "COIN TYPE enables", {0x0C}, 3, false, "SetCHGCurrent"},
        {Device::Changer, "POLL with coins", {0x0B}, 3, true, "PollCHG"},
        {Device::Changer, "TUBE STATUS payout check", {0x0A}, 2, true, "DispenseCHGCoins"},
        {Device::Changer, "TUBE STATUS before DISPENSE", {0x0A}, 3, true, "DispenseCHGCoins"},
        {Device::Changer, "DISPENSE", {0x0D}, 1, false, "DispenseCHGCoins"},
        {Device::Changer, "POLL payout busy", {0x0B}, 5, true, "DispenseCHGCoins"},
        {Device::Changer, "TUBE STATUS after DISPENSE", {0x0A}, 4, true, "DispenseCHGCoins"},
        {Device::Changer, "TUBE STATUS before PAYOUT", {0x0A}, 6, true, "DispenseCHGValue"},
        {Device::Changer, "PAYOUT", {0x0F, 0x02}, 1, false, "DispenseCHGValue"},
        {Device::Changer, "PAYOUT VALUE POLL", {0x0F, 0x04}, 1, true, "DispenseCHGValue"},
        {Device::Changer, "PAYOUT STATUS", {0x0F, 0x03}, 1, true, "DispenseCHGValue"},

        {Device::BillValidator, "probe RESET", {0x30}, 1, false, "CheckMDB"},
        {Device::BillValidator, "probe POLL", {0x33}, 1, true, "CheckMDB"},
        {Device::BillValidator, "RESET", {0x30}, 2, false, "CheckMDB"},
        {Device::BillValidator, "POLL just reset", {0x33}, 2, true, "CheckMDB"},
        {Device::BillValidator, "SETUP", {0x31}, 1, true, "CheckMDB"},
        {Device::BillValidator, "EXPANSION IDENTIFICATION", {0x37, 0x02}, 1, true, "CheckMDB"},
        {Device::BillValidator, "FEATURE ENABLE", {0x37, 0x01}, 1, false, "CheckMDB"},
        {Device::BillValidator, "STACKER", {0x36}, 1, true, "CheckMDB"},
        {Device::BillValidator, "BILL TYPE off", {0x34}, 1, false, "CheckMDB"},
        {Device::BillValidator, "SETUP on open", {0x31}, 2, true, "OpenBLV"},
        {Device::BillValidator, "IDENTIFICATION on open", {0x37, 0x02}, 2, true, "OpenBLV"},
        {Device::BillValidator, "BILL TYPE on open", {0x34}, 2, false, "OpenBLV"},
        {Device::BillValidator, "BILL TYPE enables", {0x34}, 3, false, "SetBLVCurrent"},
        {Device::BillValidator, "POLL with escrow", {0x33}, 3, true, "PollBLV"},
        {Device::BillValidator, "ESCROW stack", {0x35, 0x01}, 1, false, "StackBLVBill"},
        {Device::BillValidator, "POLL with stacked and escrow", {0x33}, 5, true, "PollBLV"},
        {Device::BillValidator, "ESCROW return", {0x35, 0x00}, 1, false, "ReturnBLVBill"},
        {Device::BillValidator, "POLL with returned", {0x33}, 7, true, "PollBLV"},
        {Device::BillValidator, "STACKER read", {0x36}, 2, true, "GetBLVStacker"},

        {Device::CoinValidator, "probe RESET", {0x78}, 1, false, "CheckMDB"},
        {Device::CoinValidator, "probe POLL", {0x7B}, 1, true, "CheckMDB"},
        {Device::CoinValidator, "RESET", {0x78}, 2, false, "CheckMDB"},
        {Device::CoinValidator, "POLL just reset", {0x7B}, 2, true, "CheckMDB"},
        {Device::CoinValidator, "SETUP", {0x79}, 1, true, "CheckMDB"},
        {Device::CoinValidator, "IDENTIFICATION", {0x7F, 0x10}, 1, true, "CheckMDB"},
        {Device::CoinValidator, "COIN TYPE off", {0x7C}, 1, false, "CheckMDB"},
        {Device::CoinValidator, "COIN TYPE on open", {0x7C}, 2, false, "OpenTevo"},
        {Device::CoinValidator, "POLL with coins", {0x7B}, 3, true, "PollTevo"},
    };
    return k;
}

const PeerFault kFaults[] = {
    PeerFault::Nak,  PeerFault::Ret,     PeerFault::BadChecksumOnce, PeerFault::BadChecksumTwice,
    PeerFault::Late, PeerFault::Silence, PeerFault::Garbage,         PeerFault::Disconnect};

struct Row {
    Step step;
    PeerFault fault;
    int expected; // MDB_OK: every operation succeeds; else the step's operation gives this code
};

// Every step with every fault; a lone ACK has no CHK to get wrong. One fault is always
// recoverable, by a retry or, for a command that moves money, by a look at the device before
// sending it again; only a closed line is not.
std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Step& s : steps())
        for (PeerFault f : kFaults) {
            const bool checksum =
                f == PeerFault::BadChecksumOnce || f == PeerFault::BadChecksumTwice;
            if (checksum && !s.dataReply)
                continue;
            out.push_back({s, f, f == PeerFault::Disconnect ? MDB_ERR_IO : MDB_OK});
        }
    return out;
}

void PrintTo(const Row& r, std::ostream* os) {
    *os << deviceName(r.step.device) << ", " << r.step.name << ", " << faultName(r.fault);
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name = std::string(deviceName(info.param.step.device)) + " " +
                       info.param.step.name + " " + faultName(info.param.fault);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The operations an application calls, in order; a poll's failure is the code in its record.
struct Operation {
    const char* name;
    std::function<int()> run;
};

// paidOut: what DispenseCHGValue says it paid.
std::vector<Operation> operations(Device d, double& paidOut) {
    switch (d) {
    case Device::Changer:
        return {{"CheckMDB", [] { return check(1); }},
                {"OpenCHG", [] { return OpenCHG(); }},
                {"SetCHGCurrent", [] { return enableAllCoins(); }},
                {"PollCHG", [] { return pollChanger(3); }},
                {"DispenseCHGCoins",
                 [] {
                     TCHGDispense n{};
                     n.Number[0] = 2;
                     return DispenseCHGCoins(&n);
                 }},
                {"PollCHG after the payout", [] { return pollChanger(2); }},
                {"DispenseCHGValue", [&paidOut] {
                     paidOut = 0.50;
                     return DispenseCHGValue(&paidOut, 0);
                 }}};
    case Device::BillValidator:
        return {{"CheckMDB", [] { return check(6); }},
                {"OpenBLV", [] { return OpenBLV(); }},
                {"SetBLVCurrent", [] { return enableAllBills(); }},
                {"PollBLV", [] { return pollBillValidator(2); }},
                {"StackBLVBill", [] { return StackBLVBill(); }},
                {"PollBLV", [] { return pollBillValidator(3); }},
                {"ReturnBLVBill", [] { return ReturnBLVBill(); }},
                {"PollBLV", [] { return pollBillValidator(3); }},
                {"GetBLVStacker", [] {
                     TBLVStacker s{};
                     return GetBLVStacker(&s);
                 }}};
    case Device::CoinValidator:
        return {{"CheckMDB", [] { return check(15); }},
                {"OpenTevo", [] { return OpenTevo(); }},
                {"PollTevo", [] { return pollCoinValidator(3); }}};
    }
    return {};
}

std::unique_ptr<ravlok::testkit::PeerDevice> makeDevice(Device d) {
    switch (d) {
    case Device::Changer:
        return std::make_unique<PeerChanger>();
    case Device::BillValidator:
        return std::make_unique<PeerBillValidator>();
    case Device::CoinValidator:
        return std::make_unique<PeerCoinValidator>();
    }
    return {};
}

double insertedValue(Device d) {
    switch (d) {
    case Device::Changer:
        return PeerChanger::kInsertedValue;
    case Device::BillValidator:
        return PeerBillValidator::kInsertedValue;
    case Device::CoinValidator:
        return PeerCoinValidator::kInsertedValue;
    }
    return 0;
}

class DeviceFaults : public ravlok::testkit::ApiTest, public testing::WithParamInterface<Row> {};

TEST_P(DeviceFaults, RecoverOrReportAndCountEachCoinOnce) {
    const Row& row = GetParam();
    MdbPeer peer(makeDevice(row.step.device),
                 FaultPlan{row.step.prefix, row.step.occurrence, row.fault});
    writePortMap("[Ports]\nCOM9=tcp:127.0.0.1:" + std::to_string(peer.port()) + "\n");
    ASSERT_EQ(OpenMDB(9), MDB_OK) << GetMDBErrorMessage(MDB_ERR_PORT_OPEN);

    std::string failed;
    int code = MDB_OK;
    double paidOut = 0;
    for (const Operation& op : operations(row.step.device, paidOut)) {
        code = op.run();
        peer.settle();
        if (code != MDB_OK) {
            failed = op.name;
            break;
        }
    }
    EXPECT_TRUE(peer.faultPlayed()) << "the step never came";
    if (row.expected == MDB_OK) {
        EXPECT_EQ(failed, "") << code << ": " << GetMDBErrorMessage(code);
    } else {
        EXPECT_EQ(failed, row.step.operation);
        EXPECT_EQ(code, row.expected) << GetMDBErrorMessage(code);
    }

    // The credit holds what the peer reported and the master ACKed, each once, less what the
    // library says it paid out.
    double credit = -1;
    ASSERT_EQ(GetMDBCredit(&credit, 0), MDB_OK);
    EXPECT_NEAR(credit, peer.reportedValue() - paidOut, 1e-6);
    if (row.expected == MDB_OK) {
        EXPECT_FALSE(peer.hasEvents()) << "an event never reached the library";
        EXPECT_NEAR(peer.reportedValue(), insertedValue(row.step.device), 1e-9);
    }

    // Money moved once: as asked when all went well, never more.
    const bool sound = row.expected == MDB_OK;
    if (row.step.device == Device::Changer) {
        const auto [coins, value] = peer.inspect<PeerChanger>(
            [](PeerChanger& c) { return std::pair(c.coinsPaid(), c.valuePaid()); });
        EXPECT_EQ(coins, sound ? 2 : std::min(coins, 2));
        EXPECT_NEAR(value, sound ? 0.50 : std::min(value, 0.50), 1e-6);
        EXPECT_NEAR(paidOut, sound ? 0.50 : std::min(paidOut, value), 1e-6);
    } else if (row.step.device == Device::BillValidator) {
        const auto [stacked, returned] = peer.inspect<PeerBillValidator>(
            [](PeerBillValidator& b) { return std::pair(b.stacked(), b.returned()); });
        EXPECT_EQ(stacked, sound ? 1 : std::min(stacked, 1));
        EXPECT_EQ(returned, sound ? 1 : std::min(returned, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DeviceFaults, testing::ValuesIn(rows()), rowName);

} // namespace
