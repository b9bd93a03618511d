// The coin validator end to end: the exported operations against the simulated validator on the
// "sim" bus, as the window uses them.
#include "fixtures/ApiFixture.h"
#include "api/Library.h"
#include "sim/SimBus.h"
#include "sim/SimCoinValidator.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using ravlok::api::Library;
using ravlok::sim::Fault;
using ravlok::sim::SimCoinValidator;
using ravlok::testkit::ApiTest;

namespace {

constexpr uint32_t kCoin = 1u << 0;
constexpr uint32_t kReset = 1u << 1;
constexpr uint32_t kReject = 1u << 2;
constexpr uint32_t kNumbered = 1u << 3;
constexpr uint32_t kUnknown = 1u << 6;
constexpr uint32_t kError = 1u << 28;

struct Event {
    int result; // what PollTevo returned
    uint32_t status;
    int coinType;
    int slot;
    int rejectNumber;
    int detail;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.result << ", 0x" << std::hex << e.status << std::dec << ", type "
              << e.coinType << ", slot " << e.slot << ", reject " << e.rejectNumber << ", detail "
              << e.detail << "}";
}

double credit() {
    double c = -1;
    GetMDBCredit(&c, 0);
    return c;
}

TMDBStat coinStat() {
    TMDBStat s{};
    GetMDBCoinStat(&s, 0);
    return s;
}

std::string message(int code) {
    return GetMDBErrorMessage(code);
}

TTevoCurrent readCurrent() {
    TTevoCurrent c{};
    EXPECT_EQ(GetTevoCurrent(&c), MDB_OK);
    return c;
}

class CoinValidatorApi : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
        TMDBDevice entry{};
        ASSERT_EQ(CheckMDB(15, &entry), MDB_OK) << message(MDB_ERR_NO_RESPONSE);
        m_entry = entry;
        ASSERT_EQ(OpenTevo(), MDB_OK);
    }

    SimCoinValidator& device() {
        auto guard = Library::instance().lock();
        return *Library::instance().simBus()->peripheralAs<SimCoinValidator>(0x78);
    }

    // Polls as the window does until the validator has nothing more to say; every event once.
    std::vector<Event> drain() {
        std::vector<Event> out;
        for (int i = 0; i < 40; ++i) {
            const int result = PollTevo();
            if (result == 0)
                return out;
            TTevoPoll p{};
            EXPECT_EQ(GetLastTevoPoll(&p), MDB_OK);
            out.push_back({result, p.Status, p.CoinType, p.Slot, p.RejectNumber, p.Detail});
        }
        ADD_FAILURE() << "the validator never fell quiet";
        return out;
    }

    TTevoPoll lastPoll() {
        TTevoPoll p{};
        EXPECT_EQ(GetLastTevoPoll(&p), MDB_OK);
        return p;
    }

    TMDBDevice m_entry{};
};

TEST_F(CoinValidatorApi, ScanMarksItUsableAndTheRecordsHoldWhatTheDeviceSays) {
    EXPECT_NE(m_entry.Present, 0);
    EXPECT_NE(m_entry.Usable, 0);
    EXPECT_STREQ(m_entry.ManufacturerCode, "RVC");

    TTevoInfo info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(GetTevoInfo(&info), MDB_OK);
    EXPECT_EQ(std::string(info.Serial, 13), "8450100012345"); // all 13, no room for a NUL
    EXPECT_STREQ(info.Model, "CV-16 S8");
    EXPECT_EQ(info.VersionMajor, 0x02);
    EXPECT_EQ(info.VersionMinor, 0x14);
    EXPECT_EQ(info.Country, 0x1978);
    EXPECT_EQ(info.Decimals, 2);
    const float values[16] = {0.05f, 0.10f, 0.20f, 0.50f, 1.00f, 2.00f};
    for (int t = 0; t < 16; ++t)
        EXPECT_FLOAT_EQ(info.CoinValue[t], values[t]) << "type " << t;
    EXPECT_EQ(info.Slots, 8);
    EXPECT_EQ(info.Cashbox, 8);
    for (uint8_t b : info.Reserved)
        ASSERT_EQ(b, 0);

    int32_t customer = 0;
    ASSERT_EQ(GetTevoCustomer(&customer), MDB_OK);
    EXPECT_EQ(customer, 0x0010);

    const TTevoCurrent current = readCurrent();
    EXPECT_EQ(current.Cashbox, 8);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(current.Enable[t], t < 6 ? -1 : 0) << t;
        EXPECT_EQ(current.InCashbox[t], 0) << t;
        EXPECT_EQ(current.Slot[t], t % 7 + 1) << t;
    }
    EXPECT_FLOAT_EQ(coinStat().UnitValue[5], 2.0f); // the statistics know the values too

    device().setSetupCredits(3); // a SETUP without the last credits: they count as unused
    ASSERT_EQ(GetTevoInfo(&info), MDB_OK);
    EXPECT_FLOAT_EQ(info.CoinValue[2], 0.20f);
    EXPECT_EQ(info.CoinValue[3], 0.0f);
}

TEST_F(CoinValidatorApi, OperationsCheckBusDeviceOpenAndRecords) {
    ASSERT_EQ(CloseTevo(), MDB_OK);
    EXPECT_EQ(CloseTevo(), MDB_OK);        // the window closes twice
    EXPECT_EQ(device().coinTypeMask(), 0); // nobody watches: it takes no coins

    TTevoCurrent c = readCurrent(); // reading needs no open window
    c.Slot[0] = 2;
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    const Case closed[] = {
        {"set", SetTevoCurrent(&c), MDB_ERR_DEVICE_NOT_OPEN},
        {"reset", ResetTevo(), MDB_ERR_DEVICE_NOT_OPEN},
        {"poll", PollTevo(), 2}, // an event: the record says why
        {"info without record", GetTevoInfo(nullptr), MDB_ERR_NULL_POINTER},
        {"read without record", GetTevoCurrent(nullptr), MDB_ERR_NULL_POINTER},
        {"set without record", SetTevoCurrent(nullptr), MDB_ERR_NULL_POINTER},
        {"customer without place", GetTevoCustomer(nullptr), MDB_ERR_NULL_POINTER},
        {"last poll without record", GetLastTevoPoll(nullptr), MDB_ERR_NULL_POINTER},
    };
    for (const Case& k : closed)
        EXPECT_EQ(k.result, k.expected) << k.name;
    EXPECT_EQ(device().settings().slot[0], 1); // the refused set never reached the device
    const TTevoPoll p = lastPoll();
    EXPECT_EQ(p.Status, kError);
    EXPECT_EQ(p.ErrorCode, MDB_ERR_DEVICE_NOT_OPEN);

    ASSERT_EQ(OpenTevo(), MDB_OK);
    EXPECT_EQ(device().coinTypeMask(), 0xFFFF);

    CloseMDB();
    EXPECT_EQ(OpenTevo(), MDB_ERR_NOT_OPEN);
    EXPECT_EQ(PollTevo(), 0);
    TTevoPoll poll{};
    EXPECT_EQ(GetLastTevoPoll(&poll), MDB_ERR_NOT_OPEN);
    EXPECT_EQ(poll.Status, kError);
    EXPECT_EQ(poll.ErrorCode, MDB_ERR_NOT_OPEN);
    ASSERT_EQ(OpenMDB(1), MDB_OK); // open, but nobody scanned address 15
    EXPECT_EQ(OpenTevo(), MDB_ERR_NO_DEVICE);
    EXPECT_NE(message(MDB_ERR_NO_DEVICE).find("coin validator"), std::string::npos);
}

// Coin type 3 is worth 0.50, type 5 2.00; type 7 is unused.
TEST_F(CoinValidatorApi, CoinsCountOnceAndRejectsGoToTheStatistics) {
    TTevoCurrent c = readCurrent();
    c.Enable[1] = 0;     // inhibited
    c.InCashbox[5] = -1; // to the cash box, slot 8
    ASSERT_EQ(SetTevoCurrent(&c), MDB_OK);

    device().insertCoin(3);
    device().insertCoin(5);
    device().insertCoin(1);
    device().insertCoin(7);
    device().rejectCoin(4, 2);
    device().rejectCoin(9);
    device().queuePollBytes({0x22});       // two slugs
    device().queuePollBytes({0x50, 0x00}); // type 0 (0.05), slot not said: no detail
    const std::vector<Event> expected = {
        {1, kCoin, 3, 4, 0, 1},       {1, kCoin, 5, 8, 0, 1},      {2, kNumbered, 1, -1, 1, 1},
        {2, kNumbered, -1, -1, 2, 0}, {2, kNumbered, 2, -1, 4, 1}, {2, kNumbered, -1, -1, 9, 0},
        {2, kReject, -1, -1, 0, 0},   {1, kCoin, 0, 0, 0, 0},
    };
    EXPECT_EQ(drain(), expected);
    EXPECT_EQ(lastPoll().Status, 0u); // nothing more: an empty record
    EXPECT_DOUBLE_EQ(credit(), 2.55);
    const TMDBStat stat = coinStat();
    EXPECT_EQ(stat.Count[3], 1);
    EXPECT_EQ(stat.Count[5], 1);
    EXPECT_FLOAT_EQ(stat.TotalValue[5], 2.0f);
    EXPECT_EQ(stat.Rejects, 6);
}

TEST_F(CoinValidatorApi, SettingsGoToTheDeviceAndARefusalKeepsTheOldOnes) {
    TTevoCurrent c = readCurrent();
    c.Cashbox = 7;
    c.Enable[0] = 0;
    c.Enable[12] = 1; // any non-zero flag is yes
    c.InCashbox[2] = -1;
    c.Slot[15] = 6;
    ASSERT_EQ(SetTevoCurrent(&c), MDB_OK) << message(SetTevoCurrent(&c));
    const SimCoinValidator::Settings held = device().settings();
    EXPECT_EQ(held.cashBox, 7);
    EXPECT_EQ(held.enable, 0x103E);
    EXPECT_EQ(held.toCashBox, 0x0004);
    EXPECT_EQ(held.slot[15], 6);
    const TTevoCurrent back = readCurrent();
    EXPECT_EQ(back.Enable[12], -1);
    EXPECT_EQ(back.Slot[15], 6);

    struct Case {
        const char* name;
        int type;
        int32_t slot;
        int32_t cashBox;
        int result;
        const char* mentions;
    };
    const Case refused[] = {
        {"slot beyond the device's", 3, 9, 7, MDB_ERR_BAD_ARGUMENT, "slot 9 of coin type 3"},
        {"slot 0", 14, 0, 7, MDB_ERR_BAD_ARGUMENT, "its slots are 1 to 8"},
        {"cash box 0", 0, 1, 0, MDB_ERR_BAD_ARGUMENT, "cash box 0"},
        {"slot beyond 16 bits", 2, 70000, 7, MDB_ERR_BAD_ARGUMENT, "between 0 and 65535"},
    };
    for (const Case& k : refused) {
        TTevoCurrent bad = back;
        bad.Slot[k.type] = k.slot;
        bad.Cashbox = k.cashBox;
        const int commits = device().commits();
        EXPECT_EQ(SetTevoCurrent(&bad), k.result) << k.name;
        const std::string text = message(k.result);
        EXPECT_NE(text.find(k.mentions), std::string::npos) << k.name << ": " << text;
        EXPECT_EQ(device().settings(), held) << k.name;
        EXPECT_EQ(device().commits(), commits) << k.name;
    }
    // The settings live in the device: a reset keeps them.
    ASSERT_EQ(ResetTevo(), MDB_OK);
    EXPECT_EQ(device().settings(), held);
    EXPECT_EQ(device().coinTypeMask(), 0xFFFF); // open: accepting again after the reset
}

TEST_F(CoinValidatorApi, LinkFaultsDeliverEveryCoinOnce) {
    struct Case {
        const char* name;
        Fault fault;
        int times;
    };
    const Case cases[] = {
        {"checksum wrong once", Fault::BadChecksum, 1},
        {"checksum wrong twice", Fault::BadChecksum, 2},
        {"NAK", Fault::Nak, 1},
        {"silent once", Fault::Silence, 1},
        {"gap in the reply", Fault::GapInReply, 1},
        {"lone mode-1 word", Fault::Garbage, 1},
    };
    // A POLL that got no whole answer is tried again by the link, or, when the validator was
    // silent, by the next poll call (a poll call makes one try of a silent device): so the
    // polls go on past one quiet call. The validator keeps its reply until the master ACKs it.
    const auto untilQuiet = [this] {
        std::vector<Event> out;
        for (int quiet = 0; quiet < 2;) {
            const std::vector<Event> some = drain();
            quiet = some.empty() ? quiet + 1 : 0;
            out.insert(out.end(), some.begin(), some.end());
        }
        return out;
    };
    double expected = 0;
    for (const Case& c : cases) {
        device().insertCoin(4); // 1.00
        device().injectFault(c.fault, c.times);
        EXPECT_EQ(untilQuiet(), (std::vector<Event>{{1, kCoin, 4, 5, 0, 1}})) << c.name;
        expected += 1.0;
        EXPECT_DOUBLE_EQ(credit(), expected) << c.name;
    }
    // Settings pages are resent after a fault like any other command.
    TTevoCurrent c = readCurrent();
    c.Slot[0] = 3;
    device().injectFault(Fault::Nak, 1);
    EXPECT_EQ(SetTevoCurrent(&c), MDB_OK);
    device().injectFault(Fault::BadChecksum, 1);
    EXPECT_EQ(readCurrent().Slot[0], 3);
}

TEST_F(CoinValidatorApi, DeviceEventsAndFaultsReachTheRecord) {
    // It restarts on its own: set up again, and accepting again since the window has it open.
    device().restart();
    EXPECT_EQ(device().coinTypeMask(), 0);
    EXPECT_EQ(PollTevo(), 2);
    EXPECT_EQ(lastPoll().Status, kReset);
    EXPECT_EQ(device().coinTypeMask(), 0xFFFF);

    struct Case {
        const char* name;
        std::initializer_list<uint8_t> reply;
        uint32_t status;
        int errorCode;
        const char* mentions;
    };
    const Case cases[] = {
        {"coin jam", {0x0C}, kError, MDB_ERR_COIN_JAM, "Coin jam: a coin is stuck"},
        {"busy", {0x0A}, kError, MDB_ERR_BUSY, "busy"},
        {"unknown status", {0x0E}, kUnknown, 0, nullptr},
        {"reserved event",
         {0x12, 0x53, 0x02},
         kUnknown | kError,
         MDB_ERR_PROTOCOL,
         "the rest of the reply was dropped"},
    };
    for (const Case& c : cases) {
        device().queuePollBytes(c.reply);
        EXPECT_EQ(PollTevo(), 2) << c.name;
        const TTevoPoll p = lastPoll();
        EXPECT_EQ(p.Status, c.status) << c.name;
        EXPECT_EQ(p.ErrorCode, c.errorCode) << c.name;
        if (c.mentions) {
            EXPECT_NE(message(p.ErrorCode).find(c.mentions), std::string::npos)
                << c.name << ": " << message(p.ErrorCode);
        }
        EXPECT_EQ(PollTevo(), 0) << c.name; // one record per event
    }
    EXPECT_DOUBLE_EQ(credit(), 0); // the coin behind the reserved byte was never readable
}

} // namespace
