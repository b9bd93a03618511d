// The trace at its largest: a ring of 1,000,000 entries as three devices polled at 100 ms leave
// them (idle POLLs, now and then a coin or a bill), its memory, and both exports of all of it.
// Goal: each export of 1,000,000 entries in under 2 s.
#include "Figures.h"
#include "ProcessMemory.h"

#include "debugwin/TraceExport.h"
#include "debugwin/TraceModel.h"
#include "link/CommandNames.h"
#include "link/Trace.h"

#include <QByteArray>

#include <cstdio>
#include <vector>

using ravlok::link::TraceEntry;
using ravlok::link::Word;

namespace {

constexpr size_t kEntries = 1'000'000;

// A request block with its CHK (and the master's ACK when the reply carries data), and the reply.
void transaction(ravlok::link::TraceRing& ring, uint64_t& t, std::vector<uint8_t> request,
                 std::vector<uint8_t> reply) {
    TraceEntry q;
    q.direction = TraceEntry::Direction::MasterToPeripheral;
    q.timeUs = t;
    uint8_t sum = 0;
    for (size_t i = 0; i < request.size(); ++i) {
        q.words.push_back(Word(request[i] | (i == 0 ? 0x100 : 0)));
        sum = uint8_t(sum + request[i]);
    }
    q.words.push_back(sum);
    q.text = ravlok::link::commandName(request);
    TraceEntry a = q;
    a.direction = TraceEntry::Direction::PeripheralToMaster;
    a.timeUs = t + 1500;
    a.words.clear();
    if (reply.empty()) {
        a.words = {0x100};
        a.outcome = "ACK";
    } else {
        sum = 0;
        for (uint8_t b : reply) {
            a.words.push_back(b);
            sum = uint8_t(sum + b);
        }
        a.words.push_back(Word(0x100 | sum));
        a.outcome = "data";
        q.words.push_back(0x000); // the master's ACK
    }
    ring.add(std::move(q));
    ring.add(std::move(a));
    t += 33'000;
}

} // namespace

int main() {
    const long before = bench::rssKb();
    ravlok::link::TraceRing ring(kEntries);
    uint64_t t = 1'000'000;
    for (size_t n = 0; ring.size() < kEntries; ++n) {
        const bool event = n % 50 == 0;
        transaction(ring, t, {0x0B},
                    event ? std::vector<uint8_t>{0x52, 0x0E} : std::vector<uint8_t>{});
        transaction(ring, t, {0x33}, event ? std::vector<uint8_t>{0x91} : std::vector<uint8_t>{});
        transaction(ring, t, {0x7B},
                    event ? std::vector<uint8_t>{0x52, 0x01} : std::vector<uint8_t>{});
    }
    const long filled = bench::rssKb();
    char line[160];
    std::snprintf(line, sizeof line, "ring of %zu entries: %.0f MB resident (%.0f bytes an entry)",
                  ring.size(), double(filled - before) / 1024.0,
                  double(filled - before) * 1024.0 / double(ring.size()));
    bench::note(line);

    bool met = true;
    ravlok::debugwin::TraceHeader header;
    header.port = "COM1 = sim (simulated bus)";
    double start = bench::wallMicros();
    double cpu = bench::cpuMicros();
    size_t rows = 0;
    const QByteArray text = ravlok::debugwin::traceTextFromRing(ring, header, &rows);
    const double textUs = bench::wallMicros() - start;
    std::snprintf(line, sizeof line, "text export: %zu rows, %.0f MB, %.2f s of CPU", rows,
                  double(text.size()) / 1048576.0, (bench::cpuMicros() - cpu) / 1e6);
    bench::note(line);
    met &=
        bench::report("export 1,000,000 entries as text (ring to bytes)", textUs / 1e6, 2.0, "s");

    start = bench::wallMicros();
    cpu = bench::cpuMicros();
    size_t packets = 0;
    const auto pcap =
        ravlok::debugwin::pcapFromRing(ring, 0, ravlok::debugwin::kLinkTypeUser0, &packets);
    const double pcapUs = bench::wallMicros() - start;
    std::snprintf(line, sizeof line, "pcap export: %zu packets, %.0f MB, %.2f s of CPU", packets,
                  double(pcap.size()) / 1048576.0, (bench::cpuMicros() - cpu) / 1e6);
    bench::note(line);
    met &=
        bench::report("export 1,000,000 entries as pcap (ring to bytes)", pcapUs / 1e6, 2.0, "s");

    // The debug window's view of the same ring: its rows keep the entries with their meaning.
    {
        const long viewBefore = bench::rssKb();
        ravlok::debugwin::TraceModel model(nullptr, int(2 * kEntries));
        ravlok::debugwin::exportBatches(ring, [&](std::vector<TraceEntry>& batch) {
            model.append(std::move(batch));
        });
        std::snprintf(line, sizeof line, "the view of it: %d rows, %.0f MB resident more",
                      model.rowCount(), double(bench::rssKb() - viewBefore) / 1024.0);
        bench::note(line);
    }
    return met ? 0 : 1;
}
