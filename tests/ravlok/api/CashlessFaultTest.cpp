// The cashless reader played over TCP by a scripted peer, with one fault at one step of the
// story: scan, open, enable (a card comes), VEND REQUEST, the approval, VEND SUCCESS, SESSION
// COMPLETE, END SESSION and a CASH SALE. Whatever the fault, a vend is never requested twice,
// never counted twice and never lost: the reader's count of vends sold and the library's
// statistics agree, and a cash sale reaches the reader at most once.
#include "Ravlok32.h"
#include "fixtures/ApiFixture.h"
#include "peer/MdbPeer.h"
#include "peer/PeerReader.h"

#include <cctype>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using ravlok::testkit::FaultPlan;
using ravlok::testkit::MdbPeer;
using ravlok::testkit::PeerFault;
using ravlok::testkit::PeerReader;

struct Step {
    const char* name;
    std::vector<uint8_t> prefix;
    int occurrence;
    bool dataReply;
};

// The blocks of the story, by the bytes they start with and how often those came before.
const Step kSteps[] = {
    {"probe RESET", {0x10}, 1, false},
    {"probe POLL", {0x12}, 1, true},
    {"RESET", {0x10}, 2, false},
    {"POLL just reset", {0x12}, 2, true},
    {"SETUP config", {0x11, 0x00}, 1, true},
    {"SETUP prices", {0x11, 0x01}, 1, false},
    {"REQUEST ID", {0x17, 0x00}, 1, true},
    {"READER ENABLE", {0x14, 0x01}, 1, false},
    {"POLL begin session", {0x12}, 3, true},
    {"VEND REQUEST", {0x13, 0x00}, 1, false},
    {"POLL approval", {0x12}, 4, true},
    {"VEND SUCCESS", {0x13, 0x02}, 1, false},
    {"SESSION COMPLETE", {0x13, 0x04}, 1, false},
    {"POLL end session", {0x12}, 5, true},
    {"CASH SALE", {0x13, 0x05}, 1, false},
};

const PeerFault kFaults[] = {
    PeerFault::Nak,  PeerFault::Ret,     PeerFault::BadChecksumOnce, PeerFault::BadChecksumTwice,
    PeerFault::Late, PeerFault::Silence, PeerFault::Garbage,         PeerFault::Mute};

struct Row {
    Step step;
    PeerFault fault;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Step& s : kSteps)
        for (PeerFault f : kFaults) {
            const bool checksum =
                f == PeerFault::BadChecksumOnce || f == PeerFault::BadChecksumTwice;
            if (checksum && !s.dataReply)
                continue; // a lone ACK has no CHK
            out.push_back({s, f});
        }
    return out;
}

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.step.name << ", " << ravlok::testkit::faultName(r.fault);
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name =
        std::string(info.param.step.name) + " " + ravlok::testkit::faultName(info.param.fault);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Polls as the window does until the session's state is one of `states`; false when it never
// came. The reader's response time (5 s) bounds what the library waits for.
bool pollUntil(std::initializer_list<int> states, TCashlessPoll& last, int polls = 300) {
    for (int i = 0; i < polls; ++i) {
        PollCashless(1);
        GetLastCashlessPoll(1, &last);
        for (int s : states)
            if (last.State == s && last.Status == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TCashlessStat stat() {
    TCashlessStat s{};
    GetMDBCashlessStat(1, &s, 0);
    return s;
}

class CashlessFaults : public ravlok::testkit::ApiTest, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        GetMDBCashlessStat(1, nullptr, -1);
    }
    void TearDown() override {
        GetMDBCashlessStat(1, nullptr, -1);
        ApiTest::TearDown();
    }
};

TEST_P(CashlessFaults, AVendIsNeverCountedTwiceOrLost) {
    const Row& row = GetParam();
    MdbPeer peer(std::make_unique<PeerReader>(),
                 FaultPlan{row.step.prefix, row.step.occurrence, row.fault});
    writePortMap("[Ports]\nCOM9=tcp:127.0.0.1:" + std::to_string(peer.port()) + "\n");
    ASSERT_EQ(OpenMDB(9), MDB_OK) << GetMDBErrorMessage(MDB_ERR_PORT_OPEN);

    // The scan and the set-up recover from one fault by a retry or by the reader's recovery.
    TMDBDevice d{};
    CheckMDB(2, &d);
    if (!d.Usable) { // a set-up that failed once is tried again by the next scan
        peer.settle();
        ASSERT_EQ(CheckMDB(2, &d), MDB_OK);
    }
    ASSERT_NE(d.Usable, 0);
    ASSERT_EQ(OpenCashless(1), MDB_OK);
    TCashlessPoll p{};
    // A lost ACK to READER ENABLE is repeated by the link; the card comes on a POLL.
    ASSERT_EQ(EnableCashless(1, 1), MDB_OK);
    ASSERT_TRUE(pollUntil({CSL_STATE_SESSION}, p)) << "state " << p.State;
    EXPECT_FLOAT_EQ(p.Funds, 10.0f);

    RequestCashlessVend(1, 1.50, 3); // its code may tell of the fault; the state decides
    ASSERT_TRUE(pollUntil(
        {CSL_STATE_VEND_APPROVED, CSL_STATE_VEND_DENIED, CSL_STATE_ENABLED, CSL_STATE_SESSION}, p,
        600))
        << "state " << p.State;
    if (p.State == CSL_STATE_VEND_APPROVED) {
        const int success = CashlessVendSuccess(1, 3);
        if (row.step.name != std::string("VEND SUCCESS")) {
            EXPECT_EQ(success, MDB_OK) << GetMDBErrorMessage(success);
        }
    }
    pollUntil({CSL_STATE_SESSION, CSL_STATE_VEND_DENIED, CSL_STATE_ENABLED}, p);
    if (p.State == CSL_STATE_SESSION || p.State == CSL_STATE_VEND_DENIED)
        CashlessSessionComplete(1);
    ASSERT_TRUE(pollUntil({CSL_STATE_ENABLED}, p, 600)) << "state " << p.State;
    const int cashSale = CashlessCashSale(1, 1.20, 7);
    peer.settle();

    const auto [sold, soldCents, requests, cashSales,
                balance] = peer.inspect<PeerReader>([](PeerReader& r) {
        return std::tuple(r.sold(), r.soldCents(), r.vendRequests(), r.cashSales(), r.balance());
    });
    const TCashlessStat s = stat();
    // Never requested twice (a repeat of the same request it missed is not a second one), never
    // counted twice, never lost.
    EXPECT_LE(requests, 1);
    EXPECT_EQ(s.Vends, sold);
    EXPECT_FLOAT_EQ(s.VendTotal, soldCents / 100.0f);
    EXPECT_EQ(balance, PeerReader::kCardCents - soldCents); // nothing charged for nothing
    // Every fault but one that hides VEND REQUEST from the reader behind an answer lets the vend
    // through; one it did not hear at all is sent again.
    const bool requestHidden =
        row.step.name == std::string("VEND REQUEST") && row.fault == PeerFault::Ret;
    EXPECT_EQ(sold, requestHidden ? 0 : 1);
    EXPECT_EQ(s.Denied, requestHidden ? 1 : 0);
    // A cash sale reaches the reader at most once; the library counts what was acknowledged.
    EXPECT_LE(cashSales, 1);
    EXPECT_EQ(s.CashSales, cashSale == MDB_OK ? 1 : 0);
    if (row.step.name != std::string("CASH SALE")) {
        EXPECT_EQ(cashSale, MDB_OK) << GetMDBErrorMessage(cashSale);
    }
    double credit = -1;
    GetMDBCredit(&credit, 0);
    EXPECT_EQ(credit, 0.0); // a reader never moves the coin and bill credit
    EXPECT_TRUE(peer.faultPlayed()) << "the step never came";
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CashlessFaults, testing::ValuesIn(rows()), rowName);

} // namespace
