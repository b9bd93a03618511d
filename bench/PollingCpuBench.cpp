// CPU use of the whole program while it polls the three simulated devices at 100 ms: the real
// windows with the real library, drawn offscreen, nothing happening on the bus. The figure is the
// process CPU time (all threads) over the elapsed time, in percent of one core.
//
//   bench_polling [seconds]     default 60
#include "bench/Figures.h"
#include "bench/PollingApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPollMs = 100;
constexpr double kGoalPercent = 1.0;
constexpr int kWarmUpMs = 2000; // the first frames and the windows' first paints settle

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

    const auto ticks0 = app.ticks();
    const double cpu0 = bench::cpuMicros();
    const double wall0 = bench::wallMicros();
    runFor(int(seconds * 1000));
    const double cpu = bench::cpuMicros() - cpu0;
    const double wall = bench::wallMicros() - wall0;

    const bool met = bench::report("CPU while polling 3 devices at 100 ms (% of a core)",
                                   100.0 * cpu / wall, kGoalPercent, "%");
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
