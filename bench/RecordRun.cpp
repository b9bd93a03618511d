// A night run of the debug window's recording: the library on its simulated bus (wire timing
// on), three devices polled every 100 ms as their windows do, a coin, a bill and a coin
// validator's coin now and then, recorded to rotating files with a pcap beside them. At the end
// the files must hold every entry the library traced since the recording began, line for line
// as the text export writes them.
//   bench_record [minutes]     (default 1; 30 for the night-run check)
#include "Figures.h"

#include "Ravlok32.h"
#include "api/Library.h"
#include "debugwin/DebugWin.h"
#include "debugwin/TraceExport.h"
#include "debugwin/WindowControl.h"
#include "debugwin/WireOrder.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using ravlok::api::Library;

namespace {

template <class T> T* device(uint8_t address) {
    auto guard = Library::instance().lock();
    return Library::instance().simBus()->peripheralAs<T>(address);
}

bool setUp() {
    TMDBDevice entry{};
    if (OpenMDB(1) != MDB_OK || CheckMDB(1, &entry) != MDB_OK || CheckMDB(6, &entry) != MDB_OK ||
        CheckMDB(15, &entry) != MDB_OK || OpenCHG() != MDB_OK || OpenBLV() != MDB_OK ||
        OpenTevo() != MDB_OK)
        return false;
    TCHGCurrent coins{};
    for (int t = 0; t < 6; ++t)
        coins.Enable[t] = -1;
    TBLVCurrent bills{};
    bills.Enable[1] = -1;
    TTevoCurrent tevo{};
    GetTevoCurrent(&tevo);
    tevo.Enable[1] = -1;
    if (SetCHGCurrent(&coins) != MDB_OK || SetBLVCurrent(&bills) != MDB_OK ||
        SetTevoCurrent(&tevo) != MDB_OK)
        return false;
    auto guard = Library::instance().lock();
    Library::instance().simBus()->setWireTime(true);
    return true;
}

QStringList recordedLines(const QString& stem, int parts, long& pcapBytes) {
    QStringList out;
    pcapBytes = 0;
    for (int p = 1; p <= parts; ++p) {
        const QString suffix = p == 1 ? QString() : QStringLiteral("-%1").arg(p);
        QFile f(stem + suffix + ".txt");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            if (!l.startsWith('#'))
                out << l;
        pcapBytes += QFile(stem + suffix + ".pcap").size();
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 1.0;
    char tmpl[] = "/tmp/velt-record-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 2;
    const QString dir = QString::fromLocal8Bit(tmpl);
    ::setenv("XDG_CONFIG_HOME", tmpl, 1);
    // Room for the whole run in the ring, so that the check can compare with it.
    std::ofstream(std::string(tmpl) + "/Ravlok32.ini") << "[Trace]\nEntries=2000000\n";
    if (!setUp() || OpenMDBDebugWin() != MDB_OK) {
        std::fprintf(stderr, "bench_record: the simulated bus did not come up\n");
        return 2;
    }
    auto* win = ravlok::debugwin::debugWindow();
    win->findChild<QCheckBox*>("traceRecordPcap")->setChecked(true);
    win->findChild<QSpinBox*>("traceRecordRotate")->setValue(2); // MB: several parts in a run
    win->refresh();
    const auto held = Library::instance().trace().since(0);
    const uint64_t startSeq = held.empty() ? 0 : held.back().seq;
    const QString stem = dir + "/night";
    if (!win->startRecording(stem + ".txt"))
        return 2;

    long ticks = 0;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks % 50 == 0)
            device<ravlok::sim::SimChanger>(0x08)->insertCoin(int(ticks / 50 % 4));
        if (ticks % 170 == 0)
            device<ravlok::sim::SimBillValidator>(0x30)->insertBill(1);
        if (ticks % 130 == 0)
            device<ravlok::sim::SimCoinValidator>(0x78)->insertCoin(1);
        PollCHG();
        PollBLV();
        PollTevo();
    });
    poll.start();
    // Stopped while the window is there: it goes with the event loop.
    QTimer::singleShot(int(minutes * 60'000), &app, [&] {
        poll.stop();
        win->stopRecording();
        QCoreApplication::quit();
    });
    const double started = bench::wallMicros();
    const int parts = [&] {
        int n = 0;
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { n = win->recorder().part(); });
        app.exec();
        return n;
    }();
    const double seconds = (bench::wallMicros() - started) / 1e6;

    // What the library traced since the recording began, written as the recorder writes it.
    const std::vector<ravlok::link::TraceEntry> all = Library::instance().trace().since(startSeq);
    ravlok::debugwin::WireOrder wire;
    std::vector<ravlok::link::TraceEntry> ordered = wire.feed(all);
    ravlok::debugwin::TraceAnnotator rows;
    QStringList expected;
    for (const auto& e : ordered)
        expected << QString::fromStdString(ravlok::debugwin::traceLine(rows.next(e)));
    long pcapBytes = 0;
    const QStringList got = recordedLines(stem, parts, pcapBytes);
    long differ = 0;
    for (int i = 0; i < std::min(got.size(), expected.size()); ++i)
        differ += got[i] != expected[i];

    char line[200];
    std::snprintf(line, sizeof line,
                  "%.1f min of polling, %ld ticks, %zu entries traced, %lld lines in %d files "
                  "(%.1f MB pcap beside them)",
                  seconds / 60, ticks, all.size(), static_cast<long long>(got.size()), parts,
                  double(pcapBytes) / 1048576.0);
    bench::note(line);
    const bool complete = got.size() == expected.size() && differ == 0 && got.size() > 0;
    std::snprintf(line, sizeof line, "recorded %lld of %lld lines, %ld differ: %s",
                  static_cast<long long>(got.size()), static_cast<long long>(expected.size()),
                  differ, complete ? "complete" : "INCOMPLETE");
    bench::note(line);
    if (complete)
        QDir(dir).removeRecursively();
    else
        std::fprintf(stderr, "bench_record: the files stay in %s\n", tmpl);
    CloseMDB();
    return complete ? 0 : 1;
}
