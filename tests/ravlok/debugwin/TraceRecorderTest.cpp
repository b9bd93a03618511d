#include "debugwin/TraceRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ravlok::debugwin;
using ravlok::link::TraceEntry;
using Dir = TraceEntry::Direction;

namespace {

// A POLL of the changer and its ACK, as the link records them: seq numbers run on.
std::vector<TraceEntry> polls(uint64_t& seq, int count) {
    std::vector<TraceEntry> out;
    for (int i = 0; i < count; ++i) {
        TraceEntry q;
        q.seq = ++seq;
        q.timeUs = seq * 1000;
        q.wallUs = 1'700'000'000'000'000 + seq * 1000;
        q.direction = Dir::MasterToPeripheral;
        q.words = {0x10B, 0x00B};
        q.text = "changer POLL #" + std::to_string(seq);
        out.push_back(q);
        TraceEntry r = q;
        r.seq = ++seq;
        r.direction = Dir::PeripheralToMaster;
        r.words = {0x100};
        r.outcome = "ACK";
        out.push_back(r);
    }
    return out;
}

QStringList lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every entry lands on disk once, in order, as it is handed over (not when the recording
// stops), and the parts follow one another at the size asked for.
TEST(TraceRecorder, EveryEntryIsOnDiskAtOnceAndRotates) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TraceRecorder recorder;
    TraceRecorder::Options options;
    options.path = dir.filePath("night.txt").toStdString();
    options.pcap = true;
    options.rotateBytes = 8192;
    TraceHeader header;
    header.port = "COM1 = sim (simulated bus)";
    std::string error;
    ASSERT_TRUE(recorder.start(options, header, error)) << error;

    uint64_t seq = 0;
    int handed = 0;
    for (int batch = 0; batch < 30; ++batch) {
        ASSERT_TRUE(recorder.record(polls(seq, 5), 0, 0, error)) << error;
        handed += 10;
    }
    EXPECT_GT(recorder.part(), 2);
    const int parts = recorder.part();

    // Read while the recorder still holds the files, as after a crash.
    QStringList all;
    for (int p = 1; p <= parts; ++p) {
        const QString text = dir.filePath(p == 1 ? "night.txt" : QString("night-%1.txt").arg(p));
        const QStringList got = lines(text);
        ASSERT_FALSE(got.isEmpty()) << text.toStdString();
        EXPECT_TRUE(got.front().startsWith("# MDB bus trace"));
        EXPECT_LE(QFileInfo(text).size(), qint64(options.rotateBytes) + 200);
        for (const QString& l : got)
            if (!l.startsWith('#'))
                all << l;
        const QByteArray pcap =
            bytes(dir.filePath(p == 1 ? "night.pcap" : QString("night-%1.pcap").arg(p)));
        ASSERT_GE(pcap.size(), 24) << p;
        EXPECT_EQ(uint8_t(pcap[20]), 147);
    }
    // The last ACK waits for what follows it: every entry but that one is on disk.
    EXPECT_EQ(all.size(), handed);
    int poll = 0;
    for (int i = 0; i < all.size(); i += 2) {
        poll += 2;
        EXPECT_TRUE(all[i].contains(QString("changer POLL #%1").arg(poll - 1))) << i;
        EXPECT_TRUE(all[i + 1].contains("ACK")) << i;
    }
    recorder.stop();
}

TEST(TraceRecorder, SaysWhatWasLostAndWhatCannotBeWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TraceRecorder recorder;
    TraceRecorder::Options options;
    options.path = dir.filePath("run.txt").toStdString();
    std::string error;
    ASSERT_TRUE(recorder.start(options, TraceHeader{}, error));
    uint64_t seq = 0;
    ASSERT_TRUE(recorder.record(polls(seq, 1), 0, 0, error));
    seq += 40;
    ASSERT_TRUE(recorder.record(polls(seq, 1), 40, 0, error));
    recorder.stop();
    const QStringList got = lines(dir.filePath("run.txt"));
    EXPECT_TRUE(got.contains("# 40 entries left the trace before they were recorded"));

    options.path = dir.filePath("no/such/folder/run.txt").toStdString();
    EXPECT_FALSE(recorder.start(options, TraceHeader{}, error));
    EXPECT_NE(error.find("no/such/folder/run.txt"), std::string::npos) << error;
    EXPECT_FALSE(recorder.recording());
}
