/*
 * Turns trace entries into a text table or a pcap capture, and writes either to disk. The exports
 * that read the ring pull it in batches through exportBatches, whose entries orderBatches puts in
 * wire order and rids of orphaned replies before a sink formats them. The functions that take a
 * span do no ordering: they format the entries as they come, so the caller passes them through
 * exportEntries first if they are straight from the ring. Each export is built whole in memory
 * before writeTraceFile sees it.
 */
#include "debugwin/TraceExport.h"

#include "debugwin/WireOrder.h"

#include <QSaveFile>

#include <chrono>

#ifndef RAVLOK_VERSION
// Fallback for a build that does not define the version. It has to be a string literal, since
// libraryVersionText appends it to a std::string.
#define RAVLOK_VERSION "unknown"
#endif

namespace ravlok::debugwin {

namespace {

// Low byte first whatever the host's byte order is, as the pcap header promises: 0xA1B2 goes out
// as B2 A1.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 0xA1B2C3D4 goes out as D4 C3 B2 A1.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Longest packet, pseudo-header included. The global header declares it and appendPcapPacket cuts
// to it, so both must use the same value.
constexpr uint32_t kSnapLength = 65535;

// The event byte for the pseudo-header, or -1 for an entry that has no place in a capture. The
// result is an int so that -1 stays apart from the event values up to 0xFF.
int pcapEvent(link::TraceEntry::Direction direction) {
    switch (direction) {
    case link::TraceEntry::Direction::MasterToPeripheral:
        return kPcapEventToPeripheral;
    case link::TraceEntry::Direction::PeripheralToMaster:
        return kPcapEventToMaster;
    case link::TraceEntry::Direction::BusReset:
        return kPcapEventBusReset;
    case link::TraceEntry::Direction::Note:
        break;
    }
    return -1;
}

} // namespace

// QSaveFile writes to a temporary file that replaces the target only in commit(). A short write
// counts as failure, and without the commit the temporary file is discarded. error may be null.
bool writeTraceFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok && error)
        *error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return ok;
}

namespace {

// Entries from next() (oldest first, empty at the end) in wire order to sink. A reply at the
// start, or after a piece of the ring that was overwritten before it could be read, has lost its
// request: it would be read as belonging to nobody, or to the wrong device, and is left out.
void orderBatches(const std::function<std::vector<link::TraceEntry>()>& next,
                  const std::function<void(std::vector<link::TraceEntry>&)>& sink) {
    WireOrder wire;
    bool atStart = true;
    uint64_t lastSeq = 0;
    for (std::vector<link::TraceEntry> batch = next(); !batch.empty(); batch = next()) {
        // A sequence number that does not follow on means entries were overwritten between two
        // reads: after 100, a batch that starts at 151 has lost 50. Zero stands for no batch read
        // yet. Only the seam between batches is checked.
        if (lastSeq != 0 && batch.front().seq != lastSeq + 1) {
            // What is still held back belongs before the gap, so it goes out before the reset and
            // cannot mix with what follows.
            std::vector<link::TraceEntry> rest = wire.finish();
            if (!rest.empty())
                sink(rest);
            wire.reset();
            atStart = true;
        }
        // Taken before the batch is trimmed or moved from, and also for a batch that is skipped
        // whole; otherwise the next one would look like a gap.
        lastSeq = batch.back().seq;
        size_t first = 0;
        while (atStart && first < batch.size() &&
               batch[first].direction == link::TraceEntry::Direction::PeripheralToMaster)
            ++first;
        // Nothing but replies so far. atStart stays true, so the trimming goes on in the next
        // batch.
        if (first == batch.size())
            continue;
        atStart = false;
        if (first > 0)
            batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(first));
        std::vector<link::TraceEntry> ordered = wire.feed(std::move(batch));
        // Handed on without a check for emptiness, so a sink must cope with an empty batch.
        sink(ordered);
    }
    std::vector<link::TraceEntry> rest = wire.finish();
    if (!rest.empty())
        sink(rest);
}

constexpr size_t kBatch = 4096;

} // namespace

void exportBatches(const link::TraceRing& ring,
                   const std::function<void(std::vector<link::TraceEntry>&)>& sink) {
    // What comes while the export runs waits for the next one.
    const uint64_t end = ring.lastSeq();
    // The sequence number of the last entry handed on; each read continues behind it.
    uint64_t after = 0;
    orderBatches(
        [&]() {
            std::vector<link::TraceEntry> batch =
                after >= end ? std::vector<link::TraceEntry>() : ring.since(after, kBatch);
            // New entries may have arrived since end was read. With end at 5000, a batch of 4097
            // to 8192 is cut back to 5000, and the next call returns an empty batch, which stops
            // orderBatches.
            while (!batch.empty() && batch.back().seq > end)
                batch.pop_back();
            if (!batch.empty())
                after = batch.back().seq;
            return batch;
        },
        sink);
}

std::vector<link::TraceEntry> exportEntries(std::vector<link::TraceEntry> ring) {
    std::vector<link::TraceEntry> out;
    out.reserve(ring.size() + ring.size() / 2);
    size_t at = 0;
    orderBatches(
        [&]() {
            // 10000 entries come as 4096, 4096 and 1808; then at equals the size and the empty
            // range ends the loop. Entries are moved out, which is fine because at never goes
            // back.
            const size_t end = std::min(ring.size(), at + kBatch);
            std::vector<link::TraceEntry> batch(
                std::make_move_iterator(ring.begin() + static_cast<std::ptrdiff_t>(at)),
                std::make_move_iterator(ring.begin() + static_cast<std::ptrdiff_t>(end)));
            at = end;
            return batch;
        },
        [&](std::vector<link::TraceEntry>& batch) {
            for (link::TraceEntry& e : batch)
                out.push_back(std::move(e));
        });
    return out;
}

QByteArray traceTextFromRing(const link::TraceRing& ring, const TraceHeader& header, size_t* rows) {
    QByteArray out;
    // A guess at the size to save reallocations, not a limit.
    out.reserve(static_cast<qsizetype>(ring.size() * 100 + 512));
    const std::string head = traceHeaderText(header);
    out.append(head.data(), static_cast<qsizetype>(head.size()));
    // Lives outside the sink because it carries state from entry to entry; one per batch would
    // lose it at each seam.
    TraceAnnotator annotator;
    TraceRow row;
    size_t n = 0;
    std::string lines;
    exportBatches(ring, [&](std::vector<link::TraceEntry>& batch) {
        lines.clear();
        for (const link::TraceEntry& e : batch) {
            annotator.annotate(e, row);
            appendTraceLine(lines, e, row);
            lines += '\n';
        }
        out.append(lines.data(), static_cast<qsizetype>(lines.size()));
        // Counted after ordering, so replies left out by orderBatches are not in the number.
        n += batch.size();
    });
    if (rows)
        *rows = n;
    return out;
}

std::vector<uint8_t> pcapFromRing(const link::TraceRing& ring, int64_t wallClockOffsetUs,
                                  uint32_t linkType, size_t* packets) {
    std::vector<uint8_t> out = pcapHeader(linkType);
    // 24 bytes of global header, then per entry 16 of record header, 2 of pseudo-header and room
    // for 6 words.
    out.reserve(24 + ring.size() * 24);
    size_t n = 0;
    exportBatches(ring, [&](std::vector<link::TraceEntry>& batch) {
        for (const link::TraceEntry& e : batch) {
            const size_t before = out.size();
            appendPcapPacket(out, e, wallClockOffsetUs);
            // appendPcapPacket adds nothing for an entry it skips, so growth of the buffer is what
            // tells a packet was written.
            n += out.size() != before;
        }
    });
    if (packets)
        *packets = n;
    return out;
}

std::vector<uint8_t> pcapHeader(uint32_t linkType) {
    std::vector<uint8_t> out;
    put32(out, 0xA1B2C3D4); // microsecond stamps
    // Format version 2.4, major number first.
    put16(out, 2);
    put16(out, 4);
    put32(out, 0); // stamps are UTC
    put32(out, 0); // accuracy
    put32(out, kSnapLength);
    put32(out, linkType);
    return out;
}

void appendPcapPacket(std::vector<uint8_t>& out, const link::TraceEntry& e,
                      int64_t wallClockOffsetUs) {
    const int event = pcapEvent(e.direction);
    if (event < 0 || (e.words.empty() && event != kPcapEventBusReset))
        return;
    // A wall stamp of 0 means the entry has none, and the steady stamp is shifted instead.
    const int64_t wall = e.wallUs != 0 ? static_cast<int64_t>(e.wallUs)
                                       : static_cast<int64_t>(e.timeUs) + wallClockOffsetUs;
    // A negative time would turn into a huge unsigned one, so it becomes the epoch itself.
    const uint64_t us = wall < 0 ? 0 : static_cast<uint64_t>(wall);
    // The 2 bytes of pseudo-header count as packet data: 5 words give length 7, and the loop below
    // then runs 5 times. A bus reset without words has length 2 and no data bytes.
    const size_t length = 2 + std::min<size_t>(e.words.size(), kSnapLength - 2);
    // Seconds, then the remaining microseconds: 1700000123456 becomes 1700000 and 123456.
    put32(out, static_cast<uint32_t>(us / 1000000));
    put32(out, static_cast<uint32_t>(us % 1000000));
    put32(out, static_cast<uint32_t>(length));
    put32(out, static_cast<uint32_t>(length));
    out.push_back(0); // pseudo-header version
    out.push_back(static_cast<uint8_t>(event));
    for (size_t i = 0; i + 2 < length; ++i)
        out.push_back(link::byteOf(e.words[i]));
}

std::vector<uint8_t> pcapBytes(std::span<const link::TraceEntry> entries, int64_t wallClockOffsetUs,
                               uint32_t linkType) {
    std::vector<uint8_t> out = pcapHeader(linkType);
    out.reserve(24 + entries.size() * 24);
    for (const link::TraceEntry& e : entries)
        appendPcapPacket(out, e, wallClockOffsetUs);
    return out;
}

// The difference between the two clocks at this moment. With wall 1000000 and steady 400000 it is
// 600000, so an entry stamped 350000 lands at 950000. It goes stale when the system clock is set.
int64_t currentWallClockOffsetUs() {
    using namespace std::chrono;
    const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    const auto steady = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
    return wall.count() - steady.count();
}

std::string libraryVersionText() {
    return std::string("libravlok32 ") + RAVLOK_VERSION;
}

namespace {

// A port or program name with a line break must not end the header early.
std::string oneLine(std::string text) {
    // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
    // there, compare below 0x20 and be blanked.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

} // namespace

std::string traceHeaderText(const TraceHeader& h) {
    std::string out;
    out += "# MDB bus trace\n";
    out += "# written: " + isoTimeText(h.writtenUs) + "\n";
    out += "# port:    " + oneLine(h.port) + "\n";
    out += "# program: " + oneLine(h.program) + ", " + oneLine(h.library) + "\n";
    // A capacity of 0 leaves the line out.
    if (h.ringCapacity > 0)
        out += "# the library keeps the last " + std::to_string(h.ringCapacity) + " entries\n";
    out += "# time, delta ms, direction, address, command, words, result, meaning\n";
    return out;
}

QByteArray traceTextBytes(std::span<const link::TraceEntry> entries, const TraceHeader& header) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(entries.size() * 120 + 512));
    const std::string head = traceHeaderText(header);
    out.append(head.data(), static_cast<qsizetype>(head.size()));
    // One annotator for the whole span, fed in order, since each row can depend on the entries
    // before it.
    TraceAnnotator rows;
    TraceRow row;
    for (const link::TraceEntry& e : entries) {
        rows.annotate(e, row);
        const std::string line = traceLine(e, row);
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

bool saveTraceText(const QString& path, std::span<const link::TraceEntry> entries,
                   const TraceHeader& header, QString* error) {
    return writeTraceFile(path, traceTextBytes(entries, header), error);
}

bool saveTracePcap(const QString& path, std::span<const link::TraceEntry> entries,
                   int64_t wallClockOffsetUs, uint32_t linkType, QString* error) {
    const std::vector<uint8_t> bytes = pcapBytes(entries, wallClockOffsetUs, linkType);
    return writeTraceFile(path,
                          QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size())),
                          error);
}

} // namespace ravlok::debugwin
