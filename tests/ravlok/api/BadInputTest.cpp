// Bad input at the library's doors: the port map as users edit it, port numbers and device paths
// that lead nowhere, display texts far beyond the buffer, and coin and bill types outside 0-15.
// Each gets a result code with a text that says what is wrong, or the documented fallback.
#include "fixtures/ApiFixture.h"
#include "api/Library.h"
#include "api/PortMap.h"
#include "devices/BillValidatorSetup.h"
#include "devices/ChangerPoll.h"
#include "devices/ChangerSession.h"
#include "devices/CoinValidatorSetup.h"
#include "devices/Ledger.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::string_literals;
using ravlok::api::lookUpPort;
using ravlok::api::PortTarget;
using ravlok::testkit::ApiTest;
namespace fs = std::filesystem;

namespace {

// Feeds damaged or extreme input to the port map, the bus open, the changer display and the coin
// and bill types, and checks that it is refused with a reason or falls back as intended. The port
// map tests write raw bytes to the ini file and then ask the lookup, the bus open or both, so the
// parser's reason can be compared with the text a user gets. The display tests work on a scanned
// and opened changer and look at the simulated device to see what arrived. The type tests need no
// bus and call the poll parser, the setups and the ledger directly.
std::string message(int code) {
    return GetMDBErrorMessage(code);
}

class PortMapBadInput : public ApiTest {
protected:
    // Binary mode keeps line ends and NUL bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before anything reads it.
    void writeBytes(const std::string& bytes) {
        std::ofstream(dir() + "/Ravlok32.ini", std::ios::binary) << bytes;
    }
};

TEST_F(PortMapBadInput, DamagedFilesGiveSimOrAClearReason) {
    const std::string overlong(1 << 20, 'u');
    // One mebibyte without a line feed or an equals sign: the parser sees a single huge line.
    const std::string junk(1 << 20, '\xA5');
    // A port whose entry cannot be found falls back to Sim and counts as usable; an entry that is
    // found but cannot be understood is refused. That is why COM01 is usable and an empty COM1 is
    // not. Kind and path matter only in usable rows. 4294967297 is 2^32 + 1 and would pass as port
    // 1 if cut to 32 bits. Rows with a NUL need the s suffix, since a plain literal would end
    // there when turned into a string.
    const struct {
        const char* name;
        std::string file;
        bool usable;
        PortTarget::Kind kind;
        std::string path;
    } cases[] = {
        {"empty file", "", true, PortTarget::Kind::Sim, ""},
        {"no [Ports] section", "COM1=uart:/dev/ttyS0\n", true, PortTarget::Kind::Sim, ""},
        {"section header never closed", "[Ports\nCOM1=uart:/dev/ttyS0\n", true,
         PortTarget::Kind::Sim, ""},
        {"empty value", "[Ports]\nCOM1=\n", false, {}, ""},
        {"blanks only", "[Ports]\nCOM1=  \t\n", false, {}, ""},
        {"a number", "[Ports]\nCOM1=1\n", false, {}, ""},
        {"negative number", "[Ports]\nCOM1=-1\n", false, {}, ""},
        {"hex number", "[Ports]\nCOM1=0x3F8\n", false, {}, ""},
        {"key in hex is another key", "[Ports]\nCOM0x1=uart:/dev/ttyS0\n", true,
         PortTarget::Kind::Sim, ""},
        {"leading zero is another key", "[Ports]\nCOM01=uart:/dev/ttyS0\n", true,
         PortTarget::Kind::Sim, ""},
        {"usb without a path", "[Ports]\nCOM1=usb:\n", false, {}, ""},
        {"tcp port beyond 32 bits", "[Ports]\nCOM1=tcp:host:4294967297\n", false, {}, ""},
        {"tcp port negative", "[Ports]\nCOM1=tcp:host:-1\n", false, {}, ""},
        {"tcp port in hex", "[Ports]\nCOM1=tcp:host:0x50\n", false, {}, ""},
        {"tcp port empty", "[Ports]\nCOM1=tcp:host:\n", false, {}, ""},
        {"tcp address never closed", "[Ports]\nCOM1=tcp:[::1:5000\n", false, {}, ""},
        {"duplicate keys: the first counts", "[Ports]\nCOM1=uart:/dev/a\nCOM1=usb:/dev/b\n", true,
         PortTarget::Kind::Uart, "/dev/a"},
        {"duplicate sections: the first counts",
         "[Ports]\nCOM1=uart:/dev/a\n[Ports]\nCOM1=usb:/dev/b\n", true, PortTarget::Kind::Uart,
         "/dev/a"},
        {"overlong path is taken as written", "[Ports]\nCOM1=uart:/" + overlong + "\n", true,
         PortTarget::Kind::Uart, "/" + overlong},
        {"overlong value", "[Ports]\nCOM1=" + overlong + "\n", false, {}, ""},
        {"overlong line before the entry", "[Ports]\n" + junk + "\nCOM1=usb:/dev/x\n", true,
         PortTarget::Kind::Usb, "/dev/x"},
        {"a binary file", junk + "\0\n=\n[\n"s, true, PortTarget::Kind::Sim, ""},
        {"NUL byte inside the value", "[Ports]\nCOM1=si\0m\n"s, false, {}, ""},
        // Cut at the NUL, this path would open the terminal the program runs in.
        {"NUL byte inside the path", "[Ports]\nCOM1=uart:/dev/tty\0S0\n"s, false, {}, ""},
        {"NUL byte inside the host",
         "[Ports]\nCOM1=tcp:localhost\0.example:5000\n"s,
         false,
         {},
         ""},
        {"escape byte inside the path", "[Ports]\nCOM1=usb:/dev/\x1b[2JttyACM0\n", false, {}, ""},
        {"bytes that are no UTF-8", "[Ports]\nCOM1=\xff\xfe\n", false, {}, ""},
        {"line ends of a text editor elsewhere", "[Ports]\r\nCOM1=usb:/dev/x\r\n", true,
         PortTarget::Kind::Usb, "/dev/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file);
        PortTarget target;
        std::string why;
        ASSERT_EQ(lookUpPort(1, target, why), c.usable) << why;
        if (c.usable) {
            EXPECT_EQ(target.kind, c.kind);
            EXPECT_EQ(target.path, c.path);
            // Usable rows stop after the lookup; no bus is opened, so paths such as /dev/a are not
            // touched.
            continue;
        }
        EXPECT_FALSE(why.empty());
        // Through the bus open, the text names the port and the file to fix.
        EXPECT_EQ(OpenMDB(1), MDB_ERR_PORT_CONFIG);
        const std::string text = message(MDB_ERR_PORT_CONFIG);
        EXPECT_NE(text.find("COM1"), std::string::npos) << text;
        EXPECT_NE(text.find("Ravlok32.ini"), std::string::npos) << text;
        // The reason from the lookup must appear word for word, so the limits below on length and
        // control characters bind that reason too.
        EXPECT_NE(text.find(why), std::string::npos) << text;
        // One readable line, whatever the file held.
        EXPECT_LT(text.size(), 400u);
        // The parameter is unsigned because a byte above 0x7F held in a signed char is negative
        // and would count as a control character.
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](unsigned char c) {
            return c < 0x20 || c == 0x7F;
        })) << text;
    }
}

TEST_F(PortMapBadInput, PortNumbersOutsideTheMapAreRefusedByName) {
    // The map knows COM1 to COM255, as the serial port numbers of the platform go; a port
    // without an entry is the simulated bus.
    const struct {
        // 0 and 256 lie just outside the range and 255 is its last number. The extremes of the
        // type show that the check works on the full 32 bits.
        int32_t port;
        int result;
    } cases[] = {
        {0, MDB_ERR_BAD_ARGUMENT},
        {-1, MDB_ERR_BAD_ARGUMENT},
        {256, MDB_ERR_BAD_ARGUMENT},
        {INT32_MIN, MDB_ERR_BAD_ARGUMENT},
        {INT32_MAX, MDB_ERR_BAD_ARGUMENT},
        {5, MDB_OK},
        {255, MDB_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(OpenMDB(c.port), c.result);
        if (c.result != MDB_OK) {
            // The text shows the number as the caller gave it, sign included: -1 appears as COM-1.
            EXPECT_NE(message(c.result).find("COM" + std::to_string(c.port)), std::string::npos)
                << message(c.result);
        }
        // Ports 5 and 255 really open, and an open left standing would make the next one fail as
        // already open.
        CloseMDB();
    }
}

TEST_F(PortMapBadInput, DevicePathsThatAreNoDevicesSayWhatTheyAre) {
    // Both names contain a blank, so a path with blanks has to come through the port map
    // unchanged.
    const fs::path folder = fs::path(dir()) / "a folder";
    const fs::path file = fs::path(dir()) / "a file";
    fs::create_directory(folder);
    std::ofstream(file) << "not a serial port\n";
    // The last two rows fail for different reasons, a missing name in a folder and a name below a
    // plain file, yet both must read as no such device.
    const struct {
        std::string value;
        std::string says;
    } cases[] = {
        {"uart:" + folder.string(), "is a directory"},
        {"usb:" + folder.string(), "is a directory"},
        {"uart:" + file.string(), "is a plain file"},
        {"usb:" + file.string(), "is a plain file"},
        {"uart:" + (folder / "missing").string(), "no such device"},
        {"usb:" + (file / "below a file").string(), "no such device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        writeBytes("[Ports]\nCOM3=" + c.value + "\n");
        EXPECT_EQ(OpenMDB(3), MDB_ERR_PORT_OPEN);
        const std::string text = message(MDB_ERR_PORT_OPEN);
        EXPECT_NE(text.find("COM3 = " + c.value), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // The bus stayed closed and opens normally afterwards.
        EXPECT_EQ(CloseMDB(), MDB_ERR_NOT_OPEN);
    }
    // "not a serial port" has 17 characters and the line feed makes 18.
    EXPECT_EQ(fs::file_size(file), 18u); // nothing was written into the file
}

class DisplayBadInput : public ApiTest {
protected:
    // The order matters: opening the changer without a scan gives MDB_ERR_NO_DEVICE. A fatal
    // failure here keeps the test body from running.
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
        TMDBDevice entry{};
        ASSERT_EQ(CheckMDB(1, &entry), MDB_OK);
        ASSERT_EQ(OpenCHG(), MDB_OK);
    }
    // Reads the text from the simulated changer itself, with the library lock held until the
    // result is built. Bus address 1 of the exported calls is 0x08 here, the address times eight.
    std::string displayLine() {
        auto guard = ravlok::api::Library::instance().lock();
        return ravlok::api::Library::instance()
            .simBus()
            ->peripheralAs<ravlok::sim::SimChanger>(0x08)
            ->displayLine();
    }
};

TEST_F(DisplayBadInput, TextsBeyondTheBufferAreRefusedWithoutReadingPastIt) {
    // A known text goes in first, so that even a few characters of a refused one would show at the
    // end.
    ASSERT_EQ(SetCHGDisplay(0x80, 1, 0, "kept"), MDB_OK);
    const std::string tenThousand(10000, 'x');
    // Exactly the 256 bytes of a caller's buffer and no NUL: the library must stop inside it
    // (the sanitizer build checks that it does).
    const std::vector<char> unterminated(256, 'y');
    // The longest text accepted is 255 characters, 256 bytes with its NUL. The first text is
    // terminated but far too long; the second fills 256 bytes with no end, so a plain strlen would
    // run past it.
    for (const char* text : {tenThousand.c_str(), unterminated.data()}) {
        EXPECT_EQ(SetCHGDisplay(0x80, 1, 0, text), MDB_ERR_BAD_ARGUMENT);
        EXPECT_NE(message(MDB_ERR_BAD_ARGUMENT).find("longer than 255 characters"),
                  std::string::npos);
    }
    EXPECT_EQ(displayLine().substr(0, 4), "kept"); // nothing of the refused texts reached it
}

TEST_F(DisplayBadInput, ArgumentsOutsideTheirRangesAreRefused) {
    // 0x180 cut to a byte would be 0x80, a value the display accepts in the test above, so the
    // check has to come before any narrowing. The column and row extremes would overflow if
    // something were added to them before the comparison.
    const struct {
        const char* name;
        int32_t attributes, x, y;
    } cases[] = {
        {"attributes negative", -1, 1, 0},    {"attributes beyond a byte", 0x180, 1, 0},
        {"column negative", 0, -1, 0},        {"column huge", 0, INT32_MAX, 0},
        {"column smallest", 0, INT32_MIN, 0}, {"row huge", 0, 1, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetCHGDisplay(c.attributes, c.x, c.y, "x"), MDB_ERR_BAD_ARGUMENT);
        EXPECT_FALSE(message(MDB_ERR_BAD_ARGUMENT).empty());
    }
}

// Coin and bill types come from four bits of a reply, so they stay within 0-15 whatever bytes
// arrive; types outside that (a changed parser, a record from elsewhere) find no row.
TEST(TypeBadInput, EveryChangerReplyGivesTypesWithinTheTubes) {
    // 256 first bytes with three second bytes give 768 replies. The third byte repeats the first:
    // where the parser takes two bytes for the leading event, it begins another one whose second
    // byte is missing.
    for (int first = 0; first < 256; ++first) {
        for (int second : {0, 0x5A, 0xFF}) {
            const std::vector<uint8_t> reply = {uint8_t(first), uint8_t(second), uint8_t(first)};
            for (const auto& e : ravlok::devices::parseChangerPoll(reply)) {
                EXPECT_GE(e.coinType, 0) << "first byte " << first;
                EXPECT_LE(e.coinType, 15) << "first byte " << first;
            }
        }
    }
}

TEST(TypeBadInput, TypesOutsideTheTablesHaveNoValueAndNoRow) {
    using ravlok::devices::Ledger;
    using ravlok::devices::Money;
    // -1 and 16 are the nearest numbers outside the tables; the two extremes catch index
    // arithmetic that overflows.
    for (const int type : {-1, 16, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ravlok::devices::ChangerSetup{}.value(type), 0.0);
        EXPECT_EQ(ravlok::devices::BillSetup{}.value(type), 0.0);
        EXPECT_EQ(ravlok::devices::TevoSetup{}.value(type), 0.0);

        // A new ledger for each type, so the credit checked at the end comes from this round
        // alone.
        Ledger l;
        l.setCoinUnitValue(type, Money::fromCurrency(2.0));
        l.setBillUnitValue(type, Money::fromCurrency(5.0));
        l.coinAccepted(type, Money::fromCurrency(0.5));
        l.billEscrowed(type, Money::fromCurrency(5.0));
        l.billStacked(type, Money::fromCurrency(5.0));
        const TMDBStat coins = l.coinStat();
        const TMDBStat bills = l.billStat();
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(coins.Count[i] + bills.Count[i], 0);
            EXPECT_EQ(coins.UnitValue[i] + bills.UnitValue[i], 0.0f);
        }
        // 0.50 for the coin plus 5.00 for the bill. The bill is credited at escrow and not again
        // when stacked; counted twice it would give 10.50. The coin's unit value of 2.00 plays no
        // part, as the credit follows the amount passed in.
        EXPECT_EQ(l.credit().toCurrency(), 5.5); // the money still counts
    }
}

} // namespace
