// The trace's size setting and the command sent by hand, through the library on its simulated
// bus.
#include "fixtures/ApiFixture.h"
#include "api/Library.h"
#include "api/RawFrame.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <vector>

using ravlok::api::Library;
using ravlok::testkit::ApiTest;

namespace {

// Returns -1 when the callback does not run or finds no SimChanger at address 0x08, so a failed
// lookup cannot pass for an empty tube.
int tubeCount(int type) {
    int n = -1;
    Library::instance().withSimBus([&](ravlok::sim::SimBus& bus) {
        if (auto* changer = bus.peripheralAs<ravlok::sim::SimChanger>(0x08))
            n = changer->tubeCount(type);
    });
    return n;
}

// Each case writes its settings before OpenMDB and reads the capacity while the bus is open.
// Section and key match in lower case and with blanks around the equals sign, and a value that is
// no number gives the same 10000 as no entry.
TEST_F(ApiTest, TraceKeepsAsManyEntriesAsTheSettingSays) {
    const struct {
        const char* file; // Ravlok32.ini; null: none
        size_t capacity;
    } cases[] = {
        {nullptr, 10000},
        {"[Trace]\nEntries=500\n", 500},
        {"[trace]\nentries = 1000000\n", 1000000},
        {"[Trace]\nEntries=lots\n", 10000},
    };
    for (const auto& c : cases) {
        if (c.file)
            writePortMap(c.file);
        else
            writePortMap("");
        ASSERT_EQ(OpenMDB(1), MDB_OK);
        EXPECT_EQ(Library::instance().trace().capacity(), c.capacity) << (c.file ? c.file : "");
        ASSERT_EQ(CloseMDB(), MDB_OK);
    }

    // Forty checks put more than 100 entries on record, so the size stops at the capacity.
    writePortMap("[Trace]\nEntries=100\n");
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    TMDBDevice device{};
    for (int i = 0; i < 40; ++i)
        CheckMDB(1, &device);
    EXPECT_EQ(Library::instance().trace().size(), 100u);
    ASSERT_EQ(CloseMDB(), MDB_OK);
}

TEST_F(ApiTest, ACommandSentByHandGoesOnTheBusAndShowsInTheTrace) {
    const std::vector<uint8_t> poll = {0x0B};
    EXPECT_EQ(ravlok::api::sendRawFrame(poll).code, MDB_ERR_NOT_OPEN);

    ASSERT_EQ(OpenMDB(1), MDB_OK);
    TMDBDevice device{};
    ASSERT_EQ(CheckMDB(1, &device), MDB_OK);
    // The last sequence number marks the place, so since(before) later returns just what the
    // hand-sent command added. The CheckMDB above makes sure there is an entry for back() to read.
    const uint64_t before = Library::instance().trace().since(0).back().seq;

    // DISPENSE 2 x coin 0: the changer pays them out of its tube.
    const int coins = tubeCount(0);
    ASSERT_GE(coins, 2);
    // In 0x20 the high four bits are the count, 2, and the low four the coin type, 0. The trace
    // shows the first byte as 0x10D because the address byte goes out with the ninth bit set.
    const auto r = ravlok::api::sendRawFrame(std::vector<uint8_t>{0x0D, 0x20});
    EXPECT_EQ(r.code, MDB_OK);
    EXPECT_EQ(r.outcome, ravlok::link::Outcome::Ack);
    EXPECT_EQ(tubeCount(0), coins - 2);

    const auto trace = Library::instance().trace().since(before);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0].text, "changer DISPENSE");
    EXPECT_EQ(trace[0].words.front(), 0x10D);

    // A block on the bus holds at most 36 bytes including its checksum, so 36 bytes of data are
    // one too many.
    EXPECT_EQ(ravlok::api::sendRawFrame(std::vector<uint8_t>(36, 0x0B)).code, MDB_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ravlok::api::sendRawFrame({}).code, MDB_ERR_BAD_ARGUMENT);
    ASSERT_EQ(CloseMDB(), MDB_OK);
}

} // namespace
