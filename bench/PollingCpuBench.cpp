// CPU use of the whole program while it polls the three simulated devices at 100 ms: the real
// windows with the real library, nothing happening on the bus. The figure is the process CPU time
// (all threads) over the elapsed time, in percent of one core. It draws on whatever platform
// QT_QPA_PLATFORM names: offscreen, or an X server (xcb), whose own CPU time over the same span is
// reported beside it when VELT_BENCH_XSERVER_PID names its process.
//
//   bench_polling [seconds]     default 60
#include "bench/Figures.h"
#include "bench/PollingApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;
constexpr double kGoalPercent = 1.0;
constexpr int kWarmUpMs = 2000; // the first frames and the windows' first paints settle

// CPU time of another process (user and system), in microseconds; -1 when unreadable.
double processCpuMicros(long pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Fields after the command name, which ends at the last ')': utime is the 14th, stime 15th.
    const char* p = std::strrchr(buf, ')');
    unsigned long long utime = 0, stime = 0;
    if (!n || !p ||
        std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return double(utime + stime) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    bench::PollingApp app(kPollMs);
    if (*app.fault()) {
        std::fprintf(stderr, "%s\n", app.fault());
        return 2;
    }
    runFor(kWarmUpMs);

    const long xserver = std::atol(qgetenv("VELT_BENCH_XSERVER_PID").constData());
    const auto ticks0 = app.ticks();
    const double xcpu0 = xserver > 0 ? processCpuMicros(xserver) : -1;
    const double cpu0 = bench::cpuMicros();
    const double wall0 = bench::wallMicros();
    runFor(int(seconds * 1000));
    const double cpu = bench::cpuMicros() - cpu0;
    const double wall = bench::wallMicros() - wall0;
    const double xcpu = xserver > 0 ? processCpuMicros(xserver) - xcpu0 : -1;

    const std::string platform = QGuiApplication::platformName().toStdString();
    const std::string what =
        "CPU while polling 3 devices at 100 ms, " + platform + " (% of a core)";
    const bool met = bench::report(what.c_str(), 100.0 * cpu / wall, kGoalPercent, "%");
    if (xserver > 0 && xcpu0 >= 0 && xcpu >= 0) {
        char line[120];
        std::snprintf(line, sizeof line, "the X server meanwhile: %.2f %% of a core",
                      100.0 * xcpu / wall);
        bench::note(line);
    }
    const auto& ticks = app.ticks();
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "%.1f s; %.0f ms CPU; poll ticks per second: change giver %.1f, bill "
                  "validator %.1f, coin validator %.1f",
                  wall / 1e6, cpu / 1000, double(ticks[0] - ticks0[0]) * 1e6 / wall,
                  double(ticks[1] - ticks0[1]) * 1e6 / wall,
                  double(ticks[2] - ticks0[2]) * 1e6 / wall);
    bench::note(detail);
    // Polling that stopped would make the figure look good: each device must have ticked.
    const double expected = wall / 1000.0 / kPollMs;
    for (int i = 0; i < 3; ++i)
        if (double(ticks[size_t(i)] - ticks0[size_t(i)]) < 0.8 * expected) {
            std::fprintf(stderr, "a device was polled far less often than every %d ms\n", kPollMs);
            return 2;
        }
    return met ? 0 : 1;
}
