// From a coin put into the simulator to the new credit in the main window's title, with the
// program polling its three devices at 100 ms as a user runs it. The coin goes in at a random
// moment of the poll cycle, so the samples spread over the whole interval; the goal is that even
// the slowest is no later than one poll interval plus 10 ms.
//
//   bench_latency [samples]     per device, default 100
#include "bench/Figures.h"
#include "bench/PollingApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kPollMs = 100;
constexpr int kTimeoutMs = 3000;

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds from the click to the title's change, or a negative value when it did not change.
double oneSample(QAbstractButton* coin) {
    QEventLoop loop;
    double changedAt = 0;
    const auto connection =
        QObject::connect(qApp, &QGuiApplication::applicationDisplayNameChanged, &loop, [&] {
            changedAt = bench::wallMicros();
            loop.quit();
        });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    const double t0 = bench::wallMicros();
    coin->click(); // the coin is in the simulator when this returns
    loop.exec();
    QObject::disconnect(connection);
    return changedAt > 0 ? (changedAt - t0) / 1000.0 : -1;
}

bool measure(const char* what, QAbstractButton* coin, int samples, std::mt19937& rng) {
    std::uniform_int_distribution<int> phase(0, kPollMs);
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < samples; ++i) {
        runFor(phase(rng));
        const double latency = oneSample(coin);
        if (latency < 0)
            ++missed;
        else
            ms.push_back(latency);
    }
    if (ms.empty()) {
        std::printf("%s: the title never changed\n", what);
        return false;
    }
    std::sort(ms.begin(), ms.end());
    char line[96];
    std::snprintf(line, sizeof line, "Coin to credit in title, %s (max of %d)", what, samples);
    const bool met = bench::report(line, ms.back(), kPollMs + 10, "ms");
    char detail[128];
    std::snprintf(detail, sizeof detail, "median %.1f ms, fastest %.1f ms, 90th percentile %.1f ms",
                  ms[ms.size() / 2], ms.front(), ms[ms.size() * 9 / 10]);
    bench::note(detail);
    if (missed)
        std::printf("%s: %d coins never reached the title\n", what, missed);
    return met && missed == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
    if (samples <= 0) {
        std::fprintf(stderr, "usage: %s [samples]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    bench::PollingApp app(kPollMs);
    if (*app.fault()) {
        std::fprintf(stderr, "%s\n", app.fault());
        return 2;
    }
    QAbstractButton* changerCoin = app.simButton("simInsertCoin");
    QAbstractButton* validatorCoin = app.simButton("simTevoInsertCoin");
    if (!changerCoin || !validatorCoin) {
        std::fprintf(stderr, "the debug window has no simulator controls\n");
        return 2;
    }
    runFor(1000);           // the first ticks and paints settle
    std::mt19937 rng(2024); // the same spread of moments on every run
    const bool chg = measure("change giver", changerCoin, samples, rng);
    const bool tevo = measure("coin validator", validatorCoin, samples, rng);
    return chg && tevo ? 0 : 1;
}
