/*
 * Checks where the bus settings file lives, what loading takes from it and what saving writes
 * back. The settings pass through the one global BusSettings: a test sets or resets it, loads or
 * saves, then compares the global or the bytes of the file. Loading overwrites just the settings
 * whose keys convert, so a reset has to come before each load that is expected to give defaults.
 * Saving replaces known keys in place, adds the missing ones to the section, and reports failure
 * by its return value and a warning.
 */
#include "settings/BusSettings.h"
#include "SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Spreads a word over the vector, bit n to entry n: 0xC002 sets entries 1, 14 and 15. The shift
// binds tighter than the &, so the bit is moved down before it is masked.
std::array<bool, 32> vec(uint32_t word) {
    std::array<bool, 32> v{};
    for (int n = 0; n < 32; ++n)
        v[n] = (word >> n & 1u) != 0;
    return v;
}

// Every test gets its own config directory and fresh settings; warnings are collected.
class BusSettingsTest : public SettingsFileFixture {};

TEST_F(BusSettingsTest, FileLivesInTheConfigDirectory) {
    EXPECT_EQ(BusSetupFilePath(), iniPath());

    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Without XDG_CONFIG_HOME the path falls back to .config under HOME. It has to be worked out
    // anew at each call, as the environment changes between the two checks.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    EXPECT_EQ(BusSetupFilePath(), home.filePath(".config/veltRavlokTester.ini"));
    // The temporary home is deleted when the test ends, so HOME must not keep pointing there.
    qputenv("HOME", oldHome);
}

TEST_F(BusSettingsTest, LoadTakesUsableValuesAndKeepsTheRest) {
    // A scan vector needs exactly eight hex digits: 8000 is too short, 000008000 too long, and
    // -0008000 has the right length but its sign is no digit. Hex works for the numbers too, so
    // $20 gives a poll of 32.
    const struct {
        const char* name;
        const char* file; // nullptr: no file
        int32_t com;
        int32_t poll;
        bool debug;
        uint32_t scan;
    } cases[] = {
        {.name = "no file", .file = nullptr, .com = 2, .poll = 100, .debug = false, .scan = 0x8000},
        {.name = "no section",
         .file = "[Other]\nCOM=3\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "all keys",
         .file = "[BusSetup]\nCOM=4\nPoll=250\nDebugWin=1\nScanVec=0000C002\n",
         .com = 4,
         .poll = 250,
         .debug = true,
         .scan = 0xC002},
        {.name = "not all hex",
         .file = "[BusSetup]\nCOM=3\nPoll=50\nScanVec=0000800G\n",
         .com = 3,
         .poll = 50,
         .debug = false,
         .scan = 0x8000},
        {.name = "four characters",
         .file = "[BusSetup]\nScanVec=8000\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "nine characters",
         .file = "[BusSetup]\nScanVec=000008000\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "sign in scan vector",
         .file = "[BusSetup]\nScanVec=-0008000\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "lower case, all set",
         .file = "[BusSetup]\nScanVec=ffffffff\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0xFFFFFFFF},
        {.name = "all clear",
         .file = "[BusSetup]\nScanVec=00000000\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0},
        {.name = "hex port and poll",
         .file = "[BusSetup]\nCOM=0x3\nPoll=$20\n",
         .com = 3,
         .poll = 32,
         .debug = false,
         .scan = 0x8000},
        {.name = "words keep defaults",
         .file = "[BusSetup]\nCOM=three\nPoll=fast\nDebugWin=yes\n",
         .com = 2,
         .poll = 100,
         .debug = false,
         .scan = 0x8000},
        {.name = "not range-checked",
         .file = "[BusSetup]\nCOM=7\nPoll=0\n",
         .com = 7,
         .poll = 0,
         .debug = false,
         .scan = 0x8000},
        {.name = "debug non-zero is on",
         .file = "[BusSetup]\nDebugWin=5\n",
         .com = 2,
         .poll = 100,
         .debug = true,
         .scan = 0x8000},
        {.name = "names in any case",
         .file = "[busSETUP]\ncom=1\nPOLL=20\n",
         .com = 1,
         .poll = 20,
         .debug = false,
         .scan = 0x8000},
    };
    for (const auto& c : cases) {
        // Keeps the case without a file true wherever it stands in the table, since the other
        // cases leave theirs behind.
        QFile::remove(iniPath());
        if (c.file)
            writeFile(iniPath(), c.file);
        BusSettings = TBusSettings{};
        LoadBusSetup();
        EXPECT_EQ(BusSettings.ComPort, c.com) << c.name;
        EXPECT_EQ(BusSettings.PollInterval, c.poll) << c.name;
        EXPECT_EQ(BusSettings.DebugWin, c.debug) << c.name;
        EXPECT_EQ(BusSettings.ScanVec, vec(c.scan)) << c.name;
    }
}

TEST_F(BusSettingsTest, LoadKeepsTheValuesInMemoryWhereTheFileHasNone) {
    // These three differ from the defaults 2, off and 0x8000, so a load that fell back to defaults
    // instead of leaving memory alone would show.
    BusSettings.ComPort = 4;
    BusSettings.DebugWin = true;
    BusSettings.ScanVec = vec(0x2);
    writeFile(iniPath(), "[BusSetup]\nCOM=x\nDebugWin=\nScanVec=12\n");
    LoadBusSetup();
    EXPECT_EQ(BusSettings.ComPort, 4);
    EXPECT_TRUE(BusSettings.DebugWin);
    EXPECT_EQ(BusSettings.ScanVec, vec(0x2));
}

// With no file beforehand, the save has to make the section itself.
TEST_F(BusSettingsTest, SaveWritesTheFourKeysInOrder) {
    EXPECT_TRUE(SaveBusSetup());
    EXPECT_EQ(readFile(iniPath()), "[BusSetup]\nCOM=2\nPoll=100\nDebugWin=0\nScanVec=00008000\n");
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(BusSettingsTest, LoadThenSaveNormalisesAndKeepsUpperEntries) {
    // Keys the file has stay on their lines and the missing ones follow in the order COM, Poll,
    // DebugWin, ScanVec, which is why ScanVec comes first in two results. In a5c30001 the lower
    // half sets just entry 0; a save that lost the upper half would write 00000001.
    const struct {
        const char* name;
        const char* file;
        const char* saved;
    } cases[] = {
        {"all set, written upper case", "[BusSetup]\nScanVec=ffffffff\n",
         "[BusSetup]\nScanVec=FFFFFFFF\nCOM=2\nPoll=100\nDebugWin=0\n"},
        {"debug 5 written as 1, hex port as decimal",
         "[BusSetup]\nCOM=0x3\nDebugWin=5\nScanVec=00008000\n",
         "[BusSetup]\nCOM=3\nDebugWin=1\nScanVec=00008000\nPoll=100\n"},
        {"entries 16-31 round-trip", "[BusSetup]\nScanVec=a5c30001\n",
         "[BusSetup]\nScanVec=A5C30001\nCOM=2\nPoll=100\nDebugWin=0\n"},
    };
    for (const auto& c : cases) {
        writeFile(iniPath(), c.file);
        BusSettings = TBusSettings{};
        LoadBusSetup();
        EXPECT_TRUE(SaveBusSetup()) << c.name;
        EXPECT_EQ(readFile(iniPath()), QByteArray(c.saved)) << c.name;
    }
}

TEST_F(BusSettingsTest, SaveKeepsEverythingElseInTheFile) {
    writeFile(iniPath(), "; my notes\n[Ports]\nCOM2=sim\n\n[BusSetup]\nPoll=5\nExtra=1\n");
    // Nothing is loaded first, so the save writes what is in memory: 40 replaces the file's 5, and
    // entry 1 joins the default entry 15 to give 00008002.
    BusSettings.PollInterval = 40;
    BusSettings.ScanVec[1] = true;
    EXPECT_TRUE(SaveBusSetup());
    EXPECT_EQ(readFile(iniPath()), "; my notes\n[Ports]\nCOM2=sim\n\n[BusSetup]\nPoll=40\nExtra=1\n"
                                   "COM=2\nDebugWin=0\nScanVec=00008002\n");
}

TEST_F(BusSettingsTest, FailedSaveTellsTheUserOnceAndReturnsFalse) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("veltRavlokTester.ini")); // a directory in the way
    EXPECT_FALSE(SaveBusSetup());
    EXPECT_EQ(warnings, QStringList{"Unable to write to " + iniPath()});

    // A config directory that cannot be created.
    warnings.clear();
    // A regular file stands where a directory is needed, so file/config cannot be created below
    // it. The warning still names the full path that was wanted.
    writeFile(dir.filePath("file"), "x");
    qputenv("XDG_CONFIG_HOME", dir.filePath("file/config").toUtf8());
    EXPECT_FALSE(SaveBusSetup());
    EXPECT_EQ(warnings, QStringList{"Unable to write to " + dir.filePath("file/config") +
                                    "/veltRavlokTester.ini"});
}

TEST_F(BusSettingsTest, FailedSaveOnAReadOnlyFileLeavesItUnchanged) {
    writeFile(iniPath(), "[BusSetup]\nCOM=3\n");
    // Takes away write permission but leaves reading allowed, which the last check needs.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadUser);
    // 1 is neither the file's 3 nor the default 2, so a write that got through would be seen.
    BusSettings.ComPort = 1;
    EXPECT_FALSE(SaveBusSetup());
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(readFile(iniPath()), "[BusSetup]\nCOM=3\n");
}

} // namespace
