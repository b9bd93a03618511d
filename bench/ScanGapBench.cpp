// How long the GUI thread stalls while the scan runs over a TCP line: the real program scans all
// 16 addresses of the simulated devices behind a TCP bridge on the loopback (three answer, the
// others are silent and cost the line's timeouts), once without and once with the debug window
// open. A 1 ms timer on the GUI thread measures the longest gap between its ticks, and how much of
// a gap the thread was blocked rather than running or waiting for a CPU (from the kernel's
// schedstat): on a busy machine the plain gap also holds the time other programs had the CPUs.
//
//   bench_scangap
#include "bench/Figures.h"
#include "bench/TcpSimBridge.h"

#include "bus/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "settings/BusSettings.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr double kGoalMs = 50;
constexpr int kScanLimitMs = 60000;
constexpr int kSettleMs = 1000;

struct Gap {
    double longestMs = 0;
    double longestBlockedMs = 0; // neither running nor waiting for a CPU
    double scanMs = 0;
    bool finished = false;
};

// The calling thread's time on a CPU and waiting in the run queue, in ns.
struct SchedTimes {
    double runNs = 0;
    double waitNs = 0;
};

SchedTimes schedTimes() {
    SchedTimes t;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%lf %lf", &t.runNs, &t.waitNs) != 2)
            t = {};
        std::fclose(f);
    }
    return t;
}

void settle() {
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the bus (which starts the scan) and measures until the main window says it is done;
// with scanning off, only measures for forMs (the machine's own hiccups).
Gap scan(bool scanning = true, int forMs = 0) {
    Gap gap;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    qint64 last = 0;
    SchedTimes lastSched;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const SchedTimes sched = schedTimes();
        const double wallNs = double(now - last);
        gap.longestMs = std::max(gap.longestMs, wallNs / 1e6);
        // A busy machine keeps a runnable thread waiting for a CPU; what is left of the gap the
        // thread spent asleep: the timer's own millisecond, or a wait for a lock or the line.
        const double blockedNs =
            wallNs - (sched.runNs - lastSched.runNs) - (sched.waitNs - lastSched.waitNs);
        gap.longestBlockedMs = std::max(gap.longestBlockedMs, blockedNs / 1e6);
        last = now;
        lastSched = sched;
        if (scanning && Main_Form->status->text(0) == QLatin1String("Bus active")) {
            gap.finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(scanning ? kScanLimitMs : forMs, &loop, [&] {
        gap.finished = !scanning;
        loop.quit();
    });
    clock.start();
    beat.start();
    last = clock.nsecsElapsed();
    lastSched = schedTimes();
    if (scanning)
        Main_Form->mdb_open->trigger();
    loop.exec();
    gap.scanMs = double(clock.nsecsElapsed()) / 1e6;
    beat.stop();
    if (scanning)
        Main_Form->mdb_close->trigger();
    return gap;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTemporaryDir config;
    bench::TcpSimBridge bridge;
    if (!config.isValid() || !bridge.ok()) {
        std::fprintf(stderr, "no settings folder or no loopback port\n");
        return 2;
    }
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QFile map(config.filePath("Ravlok32.ini"));
    if (!map.open(QIODevice::WriteOnly) ||
        map.write(
            QStringLiteral("[Ports]\nCOM1=tcp:127.0.0.1:%1\n").arg(bridge.port()).toLatin1()) < 0) {
        std::fprintf(stderr, "cannot write the port map\n");
        return 2;
    }
    map.close();

    auto windows = std::make_unique<AppWindows>();
    BusSettings.ComPort = 1;
    BusSettings.ScanVec.fill(true);
    Main_Form->show();

    const Gap plain = scan();
    Main_Form->Mdebugwin->trigger();
    settle(); // its first paints are no part of the scan
    const Gap withDebug = scan();
    const Gap idle = scan(false, int(withDebug.scanMs)); // the same time with nothing to do
    if (!plain.finished || !withDebug.finished) {
        std::fprintf(stderr, "the scan did not finish within %d s\n", kScanLimitMs / 1000);
        return 2;
    }
    bool met = bench::report("longest GUI gap, TCP scan of 16, debug window open (ms)",
                             withDebug.longestMs, kGoalMs, "ms");
    met = bench::report("  of it blocked, not waiting for a CPU (ms)", withDebug.longestBlockedMs,
                        kGoalMs, "ms") &&
          met;
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "scan %.0f ms with the debug window, %.0f ms without it; without it: longest "
                  "gap %.1f ms, blocked %.1f ms",
                  withDebug.scanMs, plain.scanMs, plain.longestMs, plain.longestBlockedMs);
    bench::note(detail);
    std::snprintf(detail, sizeof detail,
                  "the same timer as long with no scan (the machine itself): longest gap %.1f ms, "
                  "blocked %.1f ms",
                  idle.longestMs, idle.longestBlockedMs);
    bench::note(detail);
    windows.reset();
    return met ? 0 : 1;
}
