// What a poll costs while one device is silent on a TCP line: the three simulated devices behind
// a TCP bridge on the loopback, one of them made to stop answering. Every poll call of that device
// is timed as the window's timer makes them, every 100 ms, from the first silent one on: while it
// is still within its non-response time, when it is counted gone, and for a while after; worst
// and median against the bound the library states for a tcp: line (one reply limit and one drain
// of a late answer).
//
//   bench_silent [seconds]     seconds of timed polls per device, default 10
#include "bench/Figures.h"
#include "bench/OpenSimDevices.h"
#include "bench/TcpSimBridge.h"

#include "Ravlok32.h"
#include "link/LinkTiming.h"
#include "sim/SimBus.h"
#include "sim/SimPeripheral.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
// One reply limit and one drain on a TCP line.
const double kGoalMs =
    std::chrono::duration<double, std::milli>(ravlok::link::kStreamTiming.replyLimit() +
                                              ravlok::link::kStreamTiming.lateReply)
        .count();
constexpr auto kGoneWithin = std::chrono::seconds(20);

struct Device {
    const char* name;
    uint8_t address;
    int32_t (*poll)();
    bool (*gone)(); // the last poll record says the device is silent
};

bool changerGone() {
    TCHGPoll p{};
    return GetLastCHGPoll(&p) == MDB_OK && (p.Status & (1 << 16));
}
bool billValidatorGone() {
    TBLVPoll p{};
    GetLastBLVPoll(&p);
    return p.Status & (1u << 12);
}
bool coinValidatorGone() {
    TTevoPoll p{};
    return GetLastTevoPoll(&p) == MDB_OK && (p.Status & (1u << 7));
}

const Device kDevices[] = {
    {"PollCHG", 0x08, PollCHG, changerGone},
    {"PollBLV", 0x30, PollBLV, billValidatorGone},
    {"PollTevo", 0x78, PollTevo, coinValidatorGone},
};

void setAnswering(bench::TcpSimBridge& bridge, uint8_t address, bool on) {
    bridge.use([&](ravlok::sim::SimBus& bus) {
        if (auto* d = bus.peripheral(address))
            d->setAnswering(on);
    });
}

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int run(bench::TcpSimBridge& bridge, double seconds) {
    if (!bench::openSimDevices())
        return 2;

    bool met = true;
    for (const Device& d : kDevices) {
        setAnswering(bridge, d.address, false);
        // From the first silent poll until it is counted gone, then `seconds` more.
        std::vector<double> calls;
        const auto giveUp = std::chrono::steady_clock::now() + kGoneWithin;
        std::chrono::steady_clock::time_point end = giveUp;
        bool gone = false;
        auto next = std::chrono::steady_clock::now();
        while (next < end) {
            const auto t0 = std::chrono::steady_clock::now();
            d.poll();
            calls.push_back(ms(std::chrono::steady_clock::now() - t0));
            if (!gone && d.gone()) {
                gone = true;
                end = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds));
            }
            next += kTick;
            std::this_thread::sleep_until(next);
        }
        if (!gone) {
            std::fprintf(stderr, "%s: the library never counted the device gone\n", d.name);
            return 2;
        }
        std::sort(calls.begin(), calls.end());
        const std::string worst = std::string(d.name) + ", its device silent on TCP: worst (ms)";
        const std::string median = std::string(d.name) + ", its device silent on TCP: median (ms)";
        met = bench::report(worst.c_str(), calls.back(), kGoalMs, "ms") && met;
        met = bench::report(median.c_str(), calls[calls.size() / 2], kGoalMs, "ms") && met;
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "%zu calls every %lld ms from the first silent one to %.0f s after it was "
                      "counted gone",
                      calls.size(), static_cast<long long>(kTick.count()), seconds);
        bench::note(detail);

        // Back, and started again by the library before the next device goes.
        setAnswering(bridge, d.address, true);
        for (int i = 0; i < 40; ++i) {
            d.poll();
            std::this_thread::sleep_for(kTick);
        }
    }
    CloseMDB();
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    // A settings folder of its own, whose port map sends port 1 to the bridge.
    char folder[] = "/tmp/velt-bench-silent-XXXXXX";
    bench::TcpSimBridge bridge;
    if (!::mkdtemp(folder) || !bridge.ok()) {
        std::fprintf(stderr, "no settings folder or no loopback port\n");
        return 2;
    }
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    std::ofstream(std::string(folder) + "/Ravlok32.ini")
        << "[Ports]\nCOM1=tcp:127.0.0.1:" << bridge.port() << "\n";
    const int status = run(bridge, seconds);
    std::filesystem::remove_all(folder);
    return status;
}
