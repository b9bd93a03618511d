// Settings files as users and other programs leave them: every value that does not convert keeps
// the value in memory, nothing crashes, and a save afterwards writes clean values while keeping
// the rest of the file byte for byte.
#include "SettingsFiles.h"
#include "settings/BusSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Passes the length along because several files below hold NUL bytes, and a conversion from a
// plain char pointer would stop at the first one.
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Folds the vector into one number, entry n as bit n: with only entry 15 set the result is 0x8000,
// the default. 1u keeps the shift for n = 31 unsigned.
uint32_t scanWord() {
    uint32_t word = 0;
    for (int n = 0; n < 32; ++n)
        word |= BusSettings.ScanVec[n] ? 1u << n : 0u;
    return word;
}

class SettingsBadInput : public SettingsFileFixture {};

// Each case is loaded over the defaults: port 2, poll 100, debug off, scan 0x8000. Every key is
// judged on its own, so with COM=3 and an overlong Poll the port becomes 3 while the poll stays at
// 100.
TEST_F(SettingsBadInput, UnusableValuesKeepTheDefaults) {
    // 1 << 20 gives 1,048,576 sevens: far beyond 32 bits as a number, and not the eight digits a
    // scan vector must have.
    const std::string overlong(1 << 20, '7');
    // 0xA5 cannot start a UTF-8 character, so this is no valid text. With no line end and no
    // equals sign in it, it makes one long line that is neither key nor section.
    const std::string junk(1 << 20, '\xA5');
    // COM and Poll are read as decimal, or as hex behind 0x or $: $3E8 is 1000, while 3E8 is
    // refused. So is -2147483649, which would turn into 2147483647 if it were wrapped to 32 bits.
    // The s suffix keeps the NUL bytes in a literal. One literal is split in two because \0
    // followed directly by 0 would be read as the single escape \00, and the digit would be lost.
    const struct {
        const char* name;
        std::string file;
        int32_t com;
        int32_t poll;
        bool debug;
        uint32_t scan;
    } cases[] = {
        {.name = "empty values",
         .file = "[BusSetup]\nCOM=\nPoll=\nDebugWin=\nScanVec=\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "blanks only",
         .file = "[BusSetup]\nCOM=   \nPoll=\t\nScanVec=        \n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "not numbers",
         .file = "[BusSetup]\nCOM=COM3\nPoll=100ms\nDebugWin=on\nScanVec=zzzzzzzz\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "decimal fractions and exponents",
         .file = "[BusSetup]\nCOM=1.0\nPoll=1e3\nDebugWin=0.5\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        // Negative values are passed on as they stand; the bus open and the timer deal with them.
        {.name = "negative",
         .file = "[BusSetup]\nCOM=-1\nPoll=-100\nDebugWin=-1\n",
         .com = -1,
         .poll = -100,
         .debug = true,
         .scan = 0x8000},
        {.name = "beyond 32 bits",
         .file = "[BusSetup]\nCOM=4294967298\nPoll=99999999999999999999\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "hex beyond 32 bits",
         .file = "[BusSetup]\nCOM=0x100000002\nPoll=$FFFFFFFFF\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "one below the smallest",
         .file = "[BusSetup]\nPoll=-2147483649\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "hex where decimal is written",
         .file = "[BusSetup]\nCOM=0x4\nPoll=$3E8\nDebugWin=0x0\n",
         .com = 4,
         .poll = 1000,
         .debug = false,
         .scan = 0x8000},
        {.name = "hex digits without a prefix",
         .file = "[BusSetup]\nCOM=A\nPoll=3E8\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "scan vector with a prefix",
         .file = "[BusSetup]\nScanVec=0x008000\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "overlong value",
         .file = "[BusSetup]\nCOM=3\nPoll=" + overlong + "\nScanVec=" + overlong + "\n",
         .com = 3,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "overlong line before the keys",
         .file = "[BusSetup]\n" + junk + "\nCOM=4\nPoll=20\n",
         .com = 4,
         .poll = 20,
         .debug = false,
         .scan = 0x8000},
        {.name = "overlong section name",
         .file = "[" + overlong + "]\nCOM=4\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "keys outside any section",
         .file = "COM=4\nPoll=20\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "section header never closed",
         .file = "[BusSetup\nCOM=4\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "duplicate keys: the first counts",
         .file = "[BusSetup]\nCOM=3\nCOM=4\nPoll=20\nPoll=x\n",
         .com = 3,
         .poll = 20,
         .debug = false,
         .scan = 0x8000},
        {.name = "duplicate sections: the first counts",
         .file = "[BusSetup]\nCOM=3\n[Other]\n[BusSetup]\nCOM=4\nPoll=20\n",
         .com = 3,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "NUL byte in a value",
         .file = "[BusSetup]\nCOM=3\0\nPoll=2\0"s
                 "0\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "NUL bytes between keys",
         .file = "[BusSetup]\n\0\0\0\nCOM=4\n"s,
         .com = 4,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "bytes that are no UTF-8",
         .file = "[BusSetup]\nCOM=\xff\xfe\nPoll=\x80\x81\nScanVec=0000800\xff\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "a UTF-8 letter makes eight characters of nine bytes",
         .file = "[BusSetup]\nScanVec=0000800\xc3\xa4\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "a binary file",
         .file = junk + "\0\n\r\n=\n[\n]\n"s,
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "line ends of a text editor elsewhere",
         .file = "[BusSetup]\r\nCOM=4\r\nPoll=20\r\nScanVec=0000800A\r\n",
         .com = 4,
         .poll = 20,
         .debug = false,
         .scan = 0x800A},
        {.name = "a lone carriage return does not end a line",
         .file = "[BusSetup]\rCOM=4\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(iniPath(), bytes(c.file));
        // Loading leaves a setting alone when its key is unusable, so without this reset a value
        // from the case before would stay and be taken for a result.
        BusSettings = TBusSettings{};
        LoadBusSetup();
        EXPECT_EQ(BusSettings.ComPort, c.com);
        EXPECT_EQ(BusSettings.PollInterval, c.poll);
        EXPECT_EQ(BusSettings.DebugWin, c.debug);
        EXPECT_EQ(scanWord(), c.scan);
    }
}

TEST_F(SettingsBadInput, ASettingsPathThatIsNoFileGivesDefaults) {
    // A directory under the file's name makes the path exist without being readable as a file.
    // This is an ASSERT because otherwise the load would meet a missing file, which is a different
    // case.
    ASSERT_TRUE(QDir(dir.path()).mkdir("veltRavlokTester.ini"));
    LoadBusSetup();
    EXPECT_EQ(BusSettings.ComPort, 2);
    EXPECT_EQ(BusSettings.PollInterval, 100);
    EXPECT_EQ(scanWord(), 0x8000u);
    EXPECT_TRUE(warnings.isEmpty()); // reading never complains
}

// A save over a damaged file writes the four keys cleanly and leaves every other byte alone.
TEST_F(SettingsBadInput, SaveOverJunkRewritesOnlyTheFourKeys) {
    // The blank after \xff ends the escape, which would otherwise take in the b of binary as
    // another hex digit.
    const std::string junk = "\xA5\0\xff binary\0"s;
    // None of the three keys converts: a byte that is no digit, 0x with nothing behind it, two
    // characters where eight are needed. The load therefore leaves the defaults, and the save
    // writes those for COM and ScanVec.
    writeFile(iniPath(), bytes("[BusSetup]\nCOM=\xff\nPoll=0x\n" + junk + "\nScanVec=12\n"));
    LoadBusSetup();
    BusSettings.PollInterval = 0;
    ASSERT_TRUE(SaveBusSetup());
    // Keys already there get their new value in place, and DebugWin, which the file lacked, goes
    // to the end of the section.
    EXPECT_EQ(readFile(iniPath()),
              bytes("[BusSetup]\nCOM=2\nPoll=0\n" + junk + "\nScanVec=00008000\nDebugWin=0\n"));
    // Puts the poll back to 100, so the 0 expected below can only come from the file.
    BusSettings = TBusSettings{};
    LoadBusSetup();
    EXPECT_EQ(BusSettings.PollInterval, 0); // an interval of 0 survives the round trip
    EXPECT_TRUE(warnings.isEmpty());
}

} // namespace
