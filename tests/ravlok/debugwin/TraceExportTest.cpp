/*
 * Checks how recorded bus entries become lines of text and packets of a capture file, first in
 * memory and then on disk. The small formatters are tested value by value, the whole exports
 * against exact expected bytes, so a changed column width or field order shows at once.
 * exportEntries() stands between the two: it turns the ring's entries into rows in wire order, and
 * the tests of reading a ring in pieces compare against it. The tests that print dates set TZ and
 * call tzset() before formatting, because the time zone belongs to the whole process.
 */
#include "debugwin/TraceExport.h"
#include "debugwin/TraceText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace ravlok::debugwin;
using ravlok::link::TraceEntry;
using Dir = TraceEntry::Direction;

namespace {

// Leaves wallUs at its default; a test that needs wall clock times fills them in itself.
TraceEntry entry(Dir direction, uint64_t timeUs, std::vector<ravlok::link::Word> words,
                 std::string outcome = {}, std::string text = {}) {
    TraceEntry e;
    e.direction = direction;
    e.timeUs = timeUs;
    e.words = std::move(words);
    e.outcome = std::move(outcome);
    e.text = std::move(text);
    return e;
}

// A file that cannot be opened reads as empty, so the comparison with the expected content fails.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

TEST(TraceText, RelativeTimeInMillisecondsWithThreeDecimals) {
    struct Case {
        // Both are unsigned, yet the time may lie before the base: 4999 - 5000 has to come out as
        // -0.001 and not as a wrapped, huge number.
        uint64_t time, base;
        const char* text;
    } cases[] = {
        {5000, 5000, "0.000"},   {5001, 5000, "0.001"},
        {17345, 5000, "12.345"}, {3'600'005'000, 5000, "3600000.000"},
        {4999, 5000, "-0.001"}, // stamped by another thread just before the first entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeTimeText(c.time, c.base), c.text) << c.time << " - " << c.base;
}

TEST(TraceText, WordsShowTheModeBit) {
    // Each nine-bit word takes three hex digits, so a set mode bit shows as a leading 1: 10B is
    // the byte 0B with the bit, 00B the same byte without it.
    EXPECT_EQ(wordsText(std::vector<ravlok::link::Word>{0x10B, 0x00B}), "10B 00B");
    EXPECT_EQ(wordsText(std::vector<ravlok::link::Word>{0x052, 0x00F, 0x161}), "052 00F 161");
    EXPECT_EQ(wordsText(std::vector<ravlok::link::Word>{0x1FF}), "1FF");
    EXPECT_EQ(wordsText({}), "");
}

TEST(TraceText, RepliesBelongToTheRequestBeforeThem) {
    struct Step {
        TraceEntry entry;
        // The upper five bits of the request's first byte: 0x133 gives 0x33 & 0xF8 = 30, and 0x17B
        // gives 78.
        const char* address;
    } steps[] = {
        {entry(Dir::PeripheralToMaster, 0, {0x100}), ""}, // a reply before any request
        {entry(Dir::MasterToPeripheral, 0, {0x10B, 0x00B}), "08"},
        {entry(Dir::PeripheralToMaster, 0, {0x00B, 0x10B}), "08"},
        {entry(Dir::Note, 0, {}, {}, "bus open"), ""},
        {entry(Dir::MasterToPeripheral, 0, {0x133, 0x033}), "30"},
        {entry(Dir::MasterToPeripheral, 0, {0x0AA}), "30"}, // the master's RET has no address
        {entry(Dir::PeripheralToMaster, 0, {}, "timeout"), "30"},
        {entry(Dir::MasterToPeripheral, 0, {0x17B, 0x07B}), "78"},
        {entry(Dir::BusReset, 0, {}), ""},
        {entry(Dir::PeripheralToMaster, 0, {0x100}), ""}, // nobody was addressed since the reset
    };
    // One tracker goes through all the steps, as each answer depends on the entries before it. A
    // word without the mode bit, such as 0AA, leaves the address as it was, while a bus reset
    // forgets it.
    AddressTracker tracker;
    int i = 0;
    for (const Step& s : steps)
        EXPECT_EQ(addressText(tracker.next(s.entry)), s.address) << "step " << i++;
}

TEST(TraceText, ClockTimesAndDeltas) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2023-11-14T22:13:20.123456Z
    const uint64_t wall = 1'700'000'000'123'456;
    // The C library reads TZ again at tzset(), so each change of the variable is followed by that
    // call.
    EXPECT_EQ(clockTimeText(wall), "22:13:20.123");
    EXPECT_EQ(isoTimeText(wall), "2023-11-14T22:13:20.123+00:00");
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // The zone rule puts summer time between March and October, so this November moment is one
    // hour ahead of UTC, and both the hour and the offset change.
    EXPECT_EQ(isoTimeText(wall), "2023-11-14T23:13:20.123+01:00");
    EXPECT_EQ(clockTimeText(wall), "23:13:20.123");
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    const struct {
        // Microseconds since the row before; a first row has none and shows an empty text. The
        // sign is written even for zero.
        std::optional<int64_t> delta;
        const char* text;
    } cases[] = {
        {std::nullopt, ""},
        {0, "+0.000"},
        {100'250, "+100.250"},
        {-1, "-0.001"},
        {3'600'000'000, "+3600000.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deltaText(c.delta), c.text);
}

TEST(TraceText, TextExportStartsWithItsHeaderThenOneLinePerEntry) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The moment that the steady time 1'000'000 us stands for in this trace.
    const uint64_t wall = 1'700'000'000'000'000; // 2023-11-14T22:13:20Z
    std::vector<TraceEntry> trace = {
        entry(Dir::Note, 1'000'000, {}, {}, "bus open: COM1 = sim\n(simulated bus)"),
        entry(Dir::MasterToPeripheral, 1'000'250, {0x10B, 0x00B}, {}, "changer POLL"),
        entry(Dir::PeripheralToMaster, 1'002'500, {0x007, 0x107}, "data", "changer POLL"),
        entry(Dir::MasterToPeripheral, 1'002'600, {0x000}, "ACK", "changer POLL"),
        entry(Dir::BusReset, 1'300'000, {}, "done", "bus reset"),
    };
    // Moves the steady stamps onto the wall clock with their distances kept. The ACK at 1'002'600
    // lands 2600 us after the start and prints as .002, so milliseconds are cut off, not rounded.
    for (TraceEntry& e : trace)
        e.wallUs = wall + (e.timeUs - 1'000'000);
    TraceHeader header;
    header.writtenUs = wall + 5'000'000;
    header.port = "COM1 = sim (simulated bus)";
    header.program = "velt-mdb-tester 1.10.0";
    header.library = "libravlok32 1.10.0";
    header.ringCapacity = 10000;
    // Deltas come from neighbouring rows: 1'002'500 - 1'000'250 gives +2.250, and 1'300'000 -
    // 1'002'600 gives +297.400. The line break in the note turns into a blank, which keeps one
    // line per entry.
    const QByteArray expected =
        "# MDB bus trace\n"
        "# written: 2023-11-14T22:13:25.000+00:00\n"
        "# port:    COM1 = sim (simulated bus)\n"
        "# program: velt-mdb-tester 1.10.0, libravlok32 1.10.0\n"
        "# the library keeps the last 10000 entries\n"
        "# time, delta ms, direction, address, command, words, result, meaning\n"
        "2023-11-14T22:13:20.000+00:00               note       bus open: COM1 = sim (simulated "
        "bus)\n"
        "2023-11-14T22:13:20.000+00:00       +0.250  M->P   08  changer POLL              10B 00B\n"
        "2023-11-14T22:13:20.002+00:00       +2.250  P->M   08  changer POLL              007 107  "
        "  "
        "               data          tube jam\n"
        "2023-11-14T22:13:20.002+00:00       +0.100  M->P   08  changer POLL              000      "
        " "
        "                ACK\n"
        "2023-11-14T22:13:20.300+00:00     +297.400  reset      bus reset                          "
        " "
        "                done\n";
    EXPECT_EQ(traceTextBytes(trace, header).toStdString(), expected.toStdString());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("trace.txt");
    QString error;
    // The file has to hold the same bytes as the export made in memory.
    ASSERT_TRUE(saveTraceText(path, trace, header, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path).toStdString(), expected.toStdString());

    // A line break in the port's name cannot end the header early.
    header.port = "COM1 = tcp:a\nb";
    EXPECT_TRUE(traceHeaderText(header).find("# port:    COM1 = tcp:a b\n") != std::string::npos);
}

TEST(TraceExport, NeverStartsWithHalfATransactionAndComesInWireOrder) {
    // The ring lost the request of its first reply; the last request's ACK is still pending.
    std::vector<TraceEntry> ring = {
        entry(Dir::PeripheralToMaster, 10, {0x052, 0x00E, 0x160}, "data", "changer POLL"),
        entry(Dir::MasterToPeripheral, 20, {0x133, 0x033, 0x000}, {}, "bill validator POLL"),
        entry(Dir::PeripheralToMaster, 30, {0x091, 0x191}, "data", "bill validator POLL"),
        entry(Dir::MasterToPeripheral, 40, {0x10B, 0x00B, 0x000}, {}, "changer POLL"),
    };
    const std::vector<TraceEntry> out = exportEntries(ring);
    std::vector<std::string> words;
    for (const TraceEntry& e : out)
        words.push_back(wordsText(e.words));
    // The ring keeps the master's closing ACK as the last word of its request. The export takes it
    // out into a row of its own behind the reply, so 133 033 000 and 091 191 become three rows.
    // The last request has no reply yet, and its ACK follows directly. The reply at the start is
    // dropped.
    EXPECT_EQ(words, (std::vector<std::string>{"133 033", "091 191", "000", "10B 00B", "000"}));

    // Each row then belongs to its own request.
    TraceAnnotator rows;
    std::vector<std::string> addresses;
    for (const TraceEntry& e : out)
        addresses.push_back(addressText(rows.next(e).address));
    // The ACK rows carry no address of their own and take that of the request before them, which
    // works because the rows are in wire order.
    EXPECT_EQ(addresses, (std::vector<std::string>{"30", "30", "30", "08", "08"}));

    // A reply alone, without its request, leaves nothing to export.
    EXPECT_TRUE(exportEntries({ring[0]}).empty());
}

// Read from the ring in pieces, the export is the same as of the ring's entries all at once,
// also across the pieces' seams and with the ring wrapped round.
TEST(TraceExport, PiecesOfTheRingMakeTheSameExport) {
    // The odd capacity makes the ring begin with a reply: of 12000 entries the first 2999 are
    // lost, and the entry at index 2999, counted from 0, is a reply.
    ravlok::link::TraceRing ring(9001);
    for (int i = 0; i < 6000; ++i) {
        const uint64_t t = uint64_t(i) * 100;
        ring.add(entry(Dir::MasterToPeripheral, t, {0x10B, 0x00B, 0x000}, {}, "changer POLL"));
        ring.add(entry(Dir::PeripheralToMaster, t + 10, {0x007, 0x107}, "data", "changer POLL"));
    }
    ASSERT_EQ(ring.since(0).front().direction, Dir::PeripheralToMaster); // wrapped mid-way
    TraceHeader header;
    header.writtenUs = 1'700'000'000'000'000;
    size_t rows = 0;
    const QByteArray pieces = traceTextFromRing(ring, header, &rows);
    const std::vector<TraceEntry> whole = exportEntries(ring.since(0));
    EXPECT_EQ(rows, whole.size());
    // After the lone reply 9000 entries remain, which are 4500 polls, and each makes three rows:
    // request, reply and ACK.
    EXPECT_EQ(rows, 3u * 4500); // the reply without its request is left out
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
    EXPECT_TRUE(pieces == traceTextBytes(whole, header));
    size_t packets = 0;
    // pcapBytes() gets no link type here, so this also holds its default to kLinkTypeMdb.
    EXPECT_EQ(pcapFromRing(ring, 7, kLinkTypeMdb, &packets), pcapBytes(whole, 7));
    // Packets and rows agree because this ring has no notes and no timeouts, which would get no
    // packet.
    EXPECT_EQ(packets, rows);
}

TEST(TracePcap, FileHoldsHeaderAndOnePacketPerBusEvent) {
    // The steady clock is 5 s into the run; the offset puts the first packet at 0x65000000 s.
    const int64_t offset = 1'694'498'811'000'000;
    // Five entries make three packets: the note and the timeout are left out, while the bus reset
    // is kept although it has no words.
    const std::vector<TraceEntry> trace = {
        entry(Dir::MasterToPeripheral, 5'000'250, {0x10B, 0x00B}, {}, "changer POLL"),
        entry(Dir::Note, 5'001'000, {}, {}, "only a note"),
        entry(Dir::PeripheralToMaster, 5'001'500, {0x100}, "ACK"),
        entry(Dir::PeripheralToMaster, 5'100'000, {}, "timeout"), // nothing on the wire
        entry(Dir::BusReset, 5'200'000, {}, "done", "bus reset"),
    };
    // All numbers are little-endian. Each packet starts with seconds, microseconds and its length
    // twice, 16 bytes in all. The mode bit is not stored, so 10B 00B becomes 0B 0B, and 200000 us
    // is 0x030D40.
    const std::vector<uint8_t> expected = {
        // global header: magic, version 2.4, zone, accuracy, snap length 65535, link type 300
        0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0xFF, 0xFF, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00,
        // master to peripheral: 0x65000000 s 250 us, 4 bytes: version 0, event FF, 0B 0B
        0x00, 0x00, 0x00, 0x65, 0xFA, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
        0x00, 0x00, 0xFF, 0x0B, 0x0B,
        // peripheral to master: 1500 us, 3 bytes: 0, FE, the ACK
        0x00, 0x00, 0x00, 0x65, 0xDC, 0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x00, 0x00, 0xFE, 0x00,
        // bus reset: 200000 us, the pseudo-header alone
        0x00, 0x00, 0x00, 0x65, 0x40, 0x0D, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
        0x00, 0x00, 0xFD};
    EXPECT_EQ(pcapBytes(trace, offset), expected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("trace.pcap");
    QString error;
    ASSERT_TRUE(saveTracePcap(path, trace, offset, kLinkTypeMdb, &error)) << error.toStdString();
    // QByteArray holds plain char, so the content is copied into bytes of the expected type before
    // comparing.
    const QByteArray written = readAll(path);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
}

TEST(TracePcap, EmptyTraceIsAValidFileWithTheHeaderOnly) {
    EXPECT_EQ(pcapBytes({}, 0).size(), 24u);
}

TEST(TracePcap, UserLinkTypeHoldsTheSamePackets) {
    const std::vector<TraceEntry> trace = {
        entry(Dir::MasterToPeripheral, 5'000'250, {0x10B, 0x00B}, {}, "changer POLL"),
        entry(Dir::PeripheralToMaster, 5'001'500, {0x100}, "ACK"),
    };
    // Not const, because its link type is overwritten further down.
    std::vector<uint8_t> mdb = pcapBytes(trace, 1'000'000);
    const std::vector<uint8_t> user = pcapBytes(trace, 1'000'000, kLinkTypeUser0);
    ASSERT_EQ(mdb.size(), user.size());
    EXPECT_EQ(std::vector<uint8_t>(user.begin() + 20, user.begin() + 24),
              (std::vector<uint8_t>{147, 0, 0, 0}));
    // Bytes 20 to 23 of the global header hold the link type. With that field made equal, the rest
    // of both files must match byte for byte.
    std::copy(user.begin() + 20, user.begin() + 24, mdb.begin() + 20);
    EXPECT_EQ(mdb, user);

    // An entry's own wall clock wins over the offset.
    TraceEntry stamped = trace[0];
    // With the offset of 1 s this entry would land at about 6 s; its own stamp puts it at
    // 0x65000000 s and 7 us.
    stamped.wallUs = 0x65000000ull * 1'000'000 + 7;
    const std::vector<uint8_t> one = pcapBytes(std::vector<TraceEntry>{stamped}, 1'000'000);
    // The first packet's seconds and microseconds follow directly after the 24 bytes of the global
    // header.
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 24, one.begin() + 32),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x65, 0x07, 0x00, 0x00, 0x00}));
}

TEST(TraceSave, FailureIsReportedWithThePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<TraceEntry> trace = {entry(Dir::MasterToPeripheral, 0, {0x108, 0x008})};

    // The folders on the way do not exist, so opening the file has to fail.
    const QString missing = dir.filePath("no/such/folder/trace.txt");
    QString error;
    EXPECT_FALSE(saveTraceText(missing, trace, TraceHeader{}, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    // Without this the next check could pass on the path left over from the text export.
    error.clear();
    EXPECT_FALSE(saveTracePcap(missing, trace, 0, kLinkTypeMdb, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();

    // A folder where the file should go cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_FALSE(saveTraceText(dir.filePath("taken"), trace, TraceHeader{}, &error));
    // The failed save must leave the folder in place.
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
}
