// Start-up of the application to its main window on screen, and its peak memory after start-up
// and a scan of the three simulated devices. Each run is a fresh process: the parent notes the
// clock, starts this program again as the measured run, and collects what the run reports.
#include "bench/Figures.h"
#include "bench/SimConfig.h"

#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "bus/BusState.h"
#include "platform/AppTitle.h"
#include "settings/BusSettings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// This variable does two jobs: its presence makes main() take the measured run, and its value is
// the parent's clock reading in microseconds.
constexpr const char* kStartEnv = "VELT_BENCH_START_US";
constexpr int kRuns = 7;

// Notes the main window's first paint: from then on the user sees it.
class FirstPaint : public QObject {
public:
    // Set on the first paint and not cleared again; measuredRun() waits on it.
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        // The base class returns false, so the paint still goes on to the window and is drawn as
        // usual.
        return QObject::eventFilter(watched, event);
    }
};

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is the peak in kilobytes since the process started. It does not fall, so the
    // reading after the scan includes the peak of start-up.
    return usage.ru_maxrss;
}

// The measured run: the start of main.cpp, then a scan. Writes "startup_us rss_start_kb rss_kb".
int measuredRun(int argc, char* argv[], double startUs) {
    QApplication application(argc, argv);
    SetAppTitle(QStringLiteral("velt MDB Tester"));
    AppWindows windows;
    FirstPaint paint;
    Main_Form->installEventFilter(&paint);
    Main_Form->show();
    // Sleeps until events arrive instead of spinning. The paint is delivered within processEvents,
    // so the loop ends once the window has handled it.
    while (!paint.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The start was read in the parent, so the figure includes fork, exec and library loading as
    // well as the code above.
    const double startUp = bench::wallMicros() - startUs;
    const long rssStart = maxRssKb();

    BusSettings.ScanVec = {};
    for (int address : {1, 6, 15})
        BusSettings.ScanVec[size_t(address)] = true;
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    // Handles what the scan has posted before the bus is checked and the peak is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A non-zero exit makes runOnce() reject the run, so no figures are printed for a bus that did
    // not open.
    if (!BusOpen)
        return 2;
    const long rss = maxRssKb();
    Main_Form->mdb_close->trigger();
    // Standard output is the parent's pipe here. The order and number of values must match the
    // sscanf in runOnce().
    std::printf("%.0f %ld %ld\n", startUp, rssStart, rss);
    return 0;
}

struct Run {
    double startUpUs = 0;
    long rssStartKb = 0;
    long rssKb = 0;
};

bool runOnce(const char* self, Run& run) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Read before setenv and fork, so that their cost counts towards start-up.
    const std::string start = std::to_string(bench::wallMicros());
    // Overwrites the value of the previous run; the child inherits it through execl. The parent
    // has already passed its own check of the variable in main().
    setenv(kStartEnv, start.c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, static_cast<char*>(nullptr));
        // Reached when execl fails. _exit skips the parent's exit handlers and stdio buffers
        // copied by fork, and 127 marks the run as failed.
        _exit(127);
    }
    // While the parent held this end open, read() would not report end of file after the child's
    // exit.
    close(fds[1]);
    char buffer[128] = {};
    size_t got = 0;
    // One read may return part of the line, so it gathers until end of file. The last byte stays
    // zero to end the string for sscanf.
    while (got + 1 < sizeof buffer) {
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(buffer, "%lf %ld %ld", &run.startUpUs, &run.rssStartKb, &run.rssKb) == 3;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const char* start = std::getenv(kStartEnv))
        return measuredRun(argc, argv, std::atof(start));

    bench::SimConfig config; // the runs inherit it
    std::vector<double> startUps;
    long rssStart = 0, rss = 0;
    for (int i = 0; i < kRuns; ++i) {
        Run run;
        // The child resolves this path after fork, when it still runs this same program, so it
        // works from whatever directory or name the benchmark was started.
        if (!runOnce("/proc/self/exe", run)) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 2;
        }
        startUps.push_back(run.startUpUs);
        rssStart = std::max(rssStart, run.rssStartKb);
        rss = std::max(rss, run.rssKb);
    }
    std::sort(startUps.begin(), startUps.end());
    // With seven sorted runs the index is 7 / 2 = 3, the fourth value, with three runs on either
    // side.
    const double median = startUps[startUps.size() / 2];
    const bool startMet =
        bench::report("Start-up to main window shown (median of 7)", median / 1000.0, 300, "ms");
    char detail[96];
    std::snprintf(detail, sizeof detail, "fastest %.1f ms, slowest %.1f ms",
                  startUps.front() / 1000.0, startUps.back() / 1000.0);
    bench::note(detail);
    const bool rssMet = bench::report("Peak RSS after start-up and a scan (worst of 7)",
                                      double(rss) / 1024.0, 80, "MB");
    std::snprintf(detail, sizeof detail, "after start-up alone: %.1f MB",
                  double(rssStart) / 1024.0);
    bench::note(detail);
    // Exit codes: 0 when both goals are met, 1 when one is missed, 2 from above when a run failed.
    return startMet && rssMet ? 0 : 1;
}
