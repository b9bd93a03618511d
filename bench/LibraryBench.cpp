// The device library on its simulated bus: CPU time per MDB transaction without wire time, and
// the elapsed time of one poll cycle of the three devices with the wire-time model on.
#include "bench/Figures.h"

#include "Ravlok32.h"
#include "api/Library.h"
#include "bench/OpenSimDevices.h"
#include "link/LinkTiming.h"
#include "link/Trace.h"
#include "sim/SimBillValidator.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using ravlok::api::Library;
using ravlok::link::TraceEntry;

namespace {

// The simulated peripherals answer at once, so the response time on this bus is zero and the
// goals below rest on the words alone; a real device's reply comes later, which would only
// loosen them.
constexpr double kResponseMicros = 0.0;
const double kWordMicros = double(ravlok::link::kBusTiming.wordTime.count()); // 11 bits at 9600

struct BusWork {
    size_t transactions = 0; // commands sent (retries count as their own)
    size_t words = 0;        // every word on the wire, both ways, ACK/RET/NAK included
    double wireMicros() const {
        return double(words) * kWordMicros + double(transactions) * kResponseMicros;
    }
};

uint64_t lastSeq() {
    auto guard = Library::instance().lock();
    const auto entries = Library::instance().trace().since(0);
    return entries.empty() ? 0 : entries.back().seq;
}

BusWork workSince(uint64_t seq) {
    BusWork work;
    auto guard = Library::instance().lock();
    for (const TraceEntry& e : Library::instance().trace().since(seq)) {
        if (e.direction == TraceEntry::Direction::MasterToPeripheral)
            ++work.transactions;
        if (e.direction == TraceEntry::Direction::MasterToPeripheral ||
            e.direction == TraceEntry::Direction::PeripheralToMaster)
            work.words += e.words.size();
    }
    return work;
}

// A settings folder without a port map: every port is the simulated bus.
std::string freshConfigDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "velt-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return {};
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return dir;
}

bool openBus() {
    return bench::openSimDevices();
}

// A simulated device, for putting events in; the simulator work counts into the figures, which
// makes them an upper bound of the library's own.
template <class T> T& simulated(uint8_t address) {
    auto guard = Library::instance().lock();
    return *Library::instance().simBus()->peripheralAs<T>(address);
}

struct Operation {
    const char* name;
    std::function<void()> call;
};

// Goal 1: library CPU per transaction against 1% of the transaction's wire time.
bool cpuPerTransaction() {
    static TCHGTubeStat tubes;
    static TBLVStacker stacker;
    static TTevoCurrent current;
    const std::vector<Operation> operations = {
        {"PollCHG (POLL)", [] { PollCHG(); }},
        {"PollBLV (POLL)", [] { PollBLV(); }},
        {"PollTevo (POLL)", [] { PollTevo(); }},
        {"PollCHG, coin deposited",
         [] {
             simulated<ravlok::sim::SimChanger>(0x08).insertCoin(0);
             PollCHG();
         }},
        // Bills stay disabled: each one is refused, an event on every poll.
        {"PollBLV, bill refused",
         [] {
             simulated<ravlok::sim::SimBillValidator>(0x30).insertBill(0);
             PollBLV();
         }},
        {"PollTevo, coin accepted",
         [] {
             simulated<ravlok::sim::SimCoinValidator>(0x78).insertCoin(0);
             PollTevo();
         }},
        {"GetCHGTubeStat (TUBE STATUS)", [] { GetCHGTubeStat(&tubes); }},
        {"GetBLVStacker (STACKER)", [] { GetBLVStacker(&stacker); }},
        {"GetTevoCurrent", [] { GetTevoCurrent(&current); }},
    };
    // Batches stay well inside the trace ring, so every entry of a batch can be counted.
    constexpr int kBatch = 1000;
    constexpr int kBatches = 20;
    bool met = true;
    for (const Operation& op : operations) {
        for (int i = 0; i < 200; ++i) // warm up
            op.call();
        double cpu = 0;
        BusWork work;
        for (int b = 0; b < kBatches; ++b) {
            const uint64_t seq = lastSeq();
            const double t0 = bench::cpuMicros();
            for (int i = 0; i < kBatch; ++i)
                op.call();
            cpu += bench::cpuMicros() - t0;
            const BusWork w = workSince(seq);
            work.transactions += w.transactions;
            work.words += w.words;
        }
        if (work.transactions == 0) {
            std::printf("%s: no bus transaction, skipped\n", op.name);
            continue;
        }
        const double perTransaction = cpu / double(work.transactions);
        const double goal = 0.01 * work.wireMicros() / double(work.transactions);
        char what[96];
        std::snprintf(what, sizeof what, "CPU per transaction, %s", op.name);
        what[52] = '\0'; // keeps the columns
        met = bench::report(what, perTransaction, goal, "us") && met;
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "%.2f words and %.3f transactions per call, wire time %.0f us per "
                      "transaction",
                      double(work.words) / (kBatch * kBatches),
                      double(work.transactions) / (kBatch * kBatches),
                      work.wireMicros() / double(work.transactions));
        bench::note(detail);
    }
    return met;
}

// Goal 2: with the wire-time model on, one poll cycle of the three devices against 1.05 times
// the wire and response times of its transactions.
bool pollCycleElapsed() {
    {
        auto guard = Library::instance().lock();
        Library::instance().simBus()->setWireTime(true);
    }
    constexpr int kCycles = 100;
    double elapsed = 0, wire = 0, worst = 0;
    for (int c = 0; c < kCycles; ++c) {
        const uint64_t seq = lastSeq();
        const double t0 = bench::wallMicros();
        PollCHG();
        PollBLV();
        PollTevo();
        const double t = bench::wallMicros() - t0;
        const double w = workSince(seq).wireMicros();
        elapsed += t;
        wire += w;
        worst = std::max(worst, t / (1.05 * w));
    }
    {
        auto guard = Library::instance().lock();
        Library::instance().simBus()->setWireTime(false);
    }
    const bool met = bench::report("Poll cycle CHG+BLV+Tevo, wire-time model (mean)",
                                   elapsed / kCycles, 1.05 * wire / kCycles, "us");
    char detail[128];
    std::snprintf(detail, sizeof detail, "wire time %.0f us per cycle; worst cycle ratio %.3f",
                  wire / kCycles, worst);
    bench::note(detail);
    // The simulated wire sleeps once per word; what one such sleep really takes here shows how
    // much of the excess is the model's own.
    constexpr int kSleeps = 200;
    const double s0 = bench::wallMicros();
    for (int i = 0; i < kSleeps; ++i)
        std::this_thread::sleep_for(ravlok::link::kBusTiming.wordTime);
    std::snprintf(detail, sizeof detail,
                  "one word's sleep of %lld us takes %.0f us on this machine",
                  static_cast<long long>(ravlok::link::kBusTiming.wordTime.count()),
                  (bench::wallMicros() - s0) / kSleeps);
    bench::note(detail);
    return met;
}

} // namespace

int main() {
    const std::string dir = freshConfigDir();
    if (dir.empty() || !openBus())
        return 2;
    const bool cpuMet = cpuPerTransaction();
    const bool cycleMet = pollCycleElapsed();
    CloseMDB();
    std::filesystem::remove_all(dir);
    return cpuMet && cycleMet ? 0 : 1;
}
