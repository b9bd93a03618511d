// The exported operations end to end, on the simulated bus unless a test maps the port elsewhere.
#include "fixtures/ApiFixture.h"
#include "fixtures/LinkFixtures.h"
#include "api/Library.h"

#include <atomic>
#include <cstring>
#include <thread>

using ravlok::api::Library;
using ravlok::link::TraceEntry;
using ravlok::testkit::ApiTest;

namespace {

// Calls the exported operations as a host program would and checks result codes, filled records
// and error texts together. A test that needs the bus opens it itself, and a port map, where one
// is used, has to be written before that open. The helper here copies the text for a code; for
// several codes the text also names the address, port or device kind of the latest failure, so it
// is read right after the call it explains. The threading test also goes to the library object,
// under its lock, to read the trace that both threads leave behind.
std::string message(int code) {
    return GetMDBErrorMessage(code);
}

TEST_F(ApiTest, OpenScanAndClose) {
    // The streamed part is evaluated only when the assertion fails, so a passing run opens the bus
    // once here and the next line meets an open bus.
    ASSERT_EQ(OpenMDB(1), MDB_OK) << message(OpenMDB(1));
    EXPECT_EQ(OpenMDB(1), MDB_ERR_ALREADY_OPEN);

    TMDBDevice entry;
    // The 0x55 fill makes a field that the call skipped visible: the terminator and the reserved
    // bytes below must have been written as zero.
    std::memset(&entry, 0x55, sizeof entry);
    EXPECT_EQ(CheckMDB(1, &entry), MDB_OK);
    EXPECT_NE(entry.Present, 0);
    EXPECT_EQ(entry.ManufacturerCode[3], '\0');
    EXPECT_EQ(entry.Reserved[0], 0);

    for (int address : {6, 15}) {
        EXPECT_EQ(CheckMDB(address, &entry), MDB_OK);
        EXPECT_NE(entry.Present, 0) << address;
    }
    // A failed scan still fills the record. Present was nonzero after address 15, so the zero
    // below must come from this call.
    EXPECT_EQ(CheckMDB(4, &entry), MDB_ERR_NO_RESPONSE);
    EXPECT_EQ(entry.Present, 0);
    EXPECT_NE(message(MDB_ERR_NO_RESPONSE).find("bus address 4"), std::string::npos);

    EXPECT_EQ(ResetMDBDevices(), MDB_OK);
    EXPECT_EQ(CloseMDB(), MDB_OK);
    EXPECT_EQ(OpenMDB(1), MDB_OK); // open again after a close
}

TEST_F(ApiTest, ArgumentsAreChecked) {
    ASSERT_EQ(OpenMDB(2), MDB_OK);
    TMDBDevice entry{};
    double credit = -1;
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The calls run in order while the array is built, before the loop compares them. Port 0 is
    // tried with port 2 open, so the open bus is reported first; after CloseMDB the same call
    // gives the bad argument. Statistics mode 2 with a null record shows that the mode is judged
    // before the pointer.
    const Case cases[] = {
        {"CheckMDB without a record", CheckMDB(1, nullptr), MDB_ERR_NULL_POINTER},
        {"CheckMDB address 16", CheckMDB(16, &entry), MDB_ERR_BAD_ARGUMENT},
        {"CheckMDB address -1", CheckMDB(-1, &entry), MDB_ERR_BAD_ARGUMENT},
        {"credit read without a place", GetMDBCredit(nullptr, 0), MDB_ERR_NULL_POINTER},
        {"credit mode 1", GetMDBCredit(&credit, 1), MDB_ERR_BAD_ARGUMENT},
        {"coin statistics read without a record", GetMDBCoinStat(nullptr, 0), MDB_ERR_NULL_POINTER},
        {"bill statistics mode 2", GetMDBBillStat(nullptr, 2), MDB_ERR_BAD_ARGUMENT},
        {"aux mask beyond four outputs", SetAuxPort(0x10, 0x10), MDB_ERR_BAD_ARGUMENT},
        {"port 0", OpenMDB(0), MDB_ERR_ALREADY_OPEN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(credit, -1); // a refused call writes nothing
    CloseMDB();
    EXPECT_EQ(OpenMDB(0), MDB_ERR_BAD_ARGUMENT);
}

TEST_F(ApiTest, ClosedBusGivesClearErrors) {
    TMDBDevice entry{};
    // A marker: a refused CheckMDB must return before it touches the record.
    entry.Present = 7;
    const int results[] = {CloseMDB(), ResetMDBDevices(), CheckMDB(1, &entry), SetAuxPort(1, 15)};
    for (int r : results)
        EXPECT_EQ(r, MDB_ERR_NOT_OPEN);
    EXPECT_EQ(entry.Present, 7); // untouched
    EXPECT_NE(message(MDB_ERR_NOT_OPEN).find("not open"), std::string::npos);

    // Credit and statistics belong to the library and answer with the bus closed.
    double credit = -1;
    EXPECT_EQ(GetMDBCredit(&credit, 0), MDB_OK);
    EXPECT_EQ(credit, 0);
    TMDBStat stat;
    EXPECT_EQ(GetMDBCoinStat(&stat, 0), MDB_OK);
    EXPECT_EQ(stat.Rejects, 0);
}

TEST_F(ApiTest, AuxOutputsOnTheSimulatedInterface) {
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    // 10 is binary 1010, so the four outputs get a mixed pattern before the next call clears them.
    EXPECT_EQ(SetAuxPort(10, 15), MDB_OK);
    EXPECT_EQ(SetAuxPort(0, 15), MDB_OK);
}

TEST_F(ApiTest, NoAuxOutputsOverTcp) {
    // The peer's script is just a pause, so the open has to succeed without an answer from the
    // other end.
    ravlok::testkit::ScriptedPeer peer({ravlok::testkit::pauseMs(300)});
    writePortMap("[Ports]\nCOM3=tcp:127.0.0.1:" + std::to_string(peer.port()) + "\n");
    ASSERT_EQ(OpenMDB(3), MDB_OK) << message(OpenMDB(3));
    EXPECT_EQ(SetAuxPort(1, 15), MDB_ERR_NO_AUX_OUTPUTS);
    EXPECT_NE(message(MDB_ERR_NO_AUX_OUTPUTS).find("COM3"), std::string::npos);
}

TEST_F(ApiTest, StatisticsReadAndClear) {
    TMDBStat stat;
    std::memset(&stat, 0x55, sizeof stat);
    EXPECT_EQ(GetMDBBillStat(&stat, 0), MDB_OK);
    EXPECT_EQ(stat.Count[0], 0);
    // Filled again, because the zeros left by the first read would hide a clearing call that
    // writes nothing. Without a record, mode -1 is accepted, while mode 0 is a null pointer error.
    std::memset(&stat, 0x55, sizeof stat);
    EXPECT_EQ(GetMDBCoinStat(&stat, -1), MDB_OK); // clearing with a record fills it too
    EXPECT_EQ(stat.Rejects, 0);
    EXPECT_EQ(GetMDBCoinStat(nullptr, -1), MDB_OK);
}

// What the device operations of a kind answer while the library has no session for it.
TEST_F(ApiTest, NoSuchDeviceNamesTheKind) {
    struct Row {
        const char* kind;
        int32_t (*open)();
    };
    for (const Row& row : {Row{"change giver", &OpenCHG}, Row{"bill validator", &OpenBLV},
                           Row{"coin validator", &OpenTevo}}) {
        SCOPED_TRACE(row.kind);
        // From the second row on, this closes the bus that the previous row opened; for the first
        // row its result does not matter. A fresh open holds no scan results, which is what turns
        // the second answer into MDB_ERR_NO_DEVICE.
        CloseMDB();
        EXPECT_EQ(row.open(), MDB_ERR_NOT_OPEN);
        ASSERT_EQ(OpenMDB(1), MDB_OK); // open, but not scanned
        EXPECT_EQ(row.open(), MDB_ERR_NO_DEVICE);
        const std::string text = message(MDB_ERR_NO_DEVICE);
        EXPECT_NE(text.find("No such device is open"), std::string::npos);
        EXPECT_NE(text.find(row.kind), std::string::npos);
    }
}

TEST_F(ApiTest, EveryCodeHasItsOwnText) {
    std::vector<std::string> seen;
    // Relies on the codes running without gaps from MDB_OK to MDB_ERR_INTERNAL; a new code is
    // covered as long as it lies between them.
    for (int code = MDB_OK; code <= MDB_ERR_INTERNAL; ++code) {
        const std::string text = message(code);
        EXPECT_FALSE(text.empty()) << code;
        for (const std::string& other : seen)
            EXPECT_NE(text, other) << code;
        seen.push_back(text);
    }
    EXPECT_EQ(message(MDB_OK), "OK");
    EXPECT_NE(message(999).find("999"), std::string::npos);
    EXPECT_NE(message(-5).find("-5"), std::string::npos);
}

TEST_F(ApiTest, PortMapDecidesTheBus) {
    struct Case {
        const char* name;
        std::string file;
        int port;
        int result;
        std::vector<std::string> textHas;
    };
    // An entry is judged only when its own port is opened: the bogus COM2 does not disturb COM1.
    // The explicit sim row also shows that case and blanks around the equals sign do not matter.
    // 99999 is above 65535, the highest TCP port.
    const Case cases[] = {
        {"no file: sim", "", 1, MDB_OK, {}},
        {"no entry for the port: sim", "[Ports]\nCOM2=bogus\n", 1, MDB_OK, {}},
        {"explicit sim", "[ports]\ncom4 = SIM\n", 4, MDB_OK, {}},
        {"bad value",
         "[Ports]\nCOM2=serial:/dev/x\n",
         2,
         MDB_ERR_PORT_CONFIG,
         {"COM2", "serial:/dev/x", "Ravlok32.ini"}},
        {"bad TCP port",
         "[Ports]\nCOM2=tcp:localhost:99999\n",
         2,
         MDB_ERR_PORT_CONFIG,
         {"COM2", "tcp:localhost:99999"}},
        {"nothing listens",
         "[Ports]\nCOM3=tcp:127.0.0.1:1\n",
         3,
         MDB_ERR_PORT_OPEN,
         {"COM3", "tcp:127.0.0.1:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the map of the previous case, or the row without a file would read it. Removing
        // a missing file is no error.
        std::filesystem::remove(dir() + "/Ravlok32.ini");
        if (!c.file.empty())
            writePortMap(c.file);
        EXPECT_EQ(OpenMDB(c.port), c.result);
        const std::string text = message(c.result);
        for (const std::string& part : c.textHas)
            EXPECT_NE(text.find(part), std::string::npos) << text;
        // Without this, the case after a successful open would get MDB_ERR_ALREADY_OPEN. After a
        // failed open the result is ignored.
        CloseMDB();
    }
}

TEST_F(ApiTest, ScanThreadAndGuiThreadShareTheBus) {
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    Library& lib = Library::instance();
    uint64_t before = 0;
    {
        // The guard ends with this block, before the second thread starts. The last sequence
        // number marks where the traffic of the two threads begins.
        auto guard = lib.lock();
        lib.simBus()->setWireTime(true); // words take real time: the threads really overlap
        const auto entries = lib.trace().since(0);
        before = entries.empty() ? 0 : entries.back().seq;
    }
    constexpr int kRounds = 10;
    std::atomic<bool> go{false};
    std::thread scan([&] {
        // Spins until the main thread is ready, so that neither loop is over before the other
        // begins.
        while (!go) {
        }
        for (int i = 0; i < kRounds; ++i) {
            TMDBDevice entry{};
            CheckMDB(1, &entry);
        }
    });
    go = true;
    for (int i = 0; i < kRounds; ++i) {
        double credit = -1;
        EXPECT_EQ(GetMDBCredit(&credit, 0), MDB_OK);
        EXPECT_EQ(credit, 0);
        TMDBDevice entry{};
        CheckMDB(6, &entry);
        EXPECT_EQ(SetAuxPort(5, 15), MDB_OK);
    }
    scan.join();
    // One transaction at a time: every command is followed by its own answer, and the devices
    // (which always answer) never seem silent or garbled to the other thread.
    const auto entries = lib.trace().since(before);
    // Two entries per transaction, two transactions per scan, two threads and ten rounds make at
    // least 80 entries.
    ASSERT_GE(entries.size(), 2u * 2 * 2 * kRounds); // RESET and POLL at least, both threads
    // An odd count would mean a command without its answer, and the steps of two below would then
    // pair the wrong entries.
    ASSERT_EQ(entries.size() % 2, 0u);
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        EXPECT_EQ(entries[i].direction, TraceEntry::Direction::MasterToPeripheral);
        EXPECT_EQ(entries[i + 1].text, entries[i].text);
        EXPECT_TRUE(entries[i + 1].outcome == "ACK" || entries[i + 1].outcome == "data")
            << entries[i].text << ": " << entries[i + 1].outcome;
    }
}

} // namespace
