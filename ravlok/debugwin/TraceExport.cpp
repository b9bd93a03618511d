#include "debugwin/TraceExport.h"

#include "debugwin/WireOrder.h"

#include <QSaveFile>

#include <chrono>

#ifndef RAVLOK_VERSION
#define RAVLOK_VERSION "unknown"
#endif

namespace ravlok::debugwin {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

constexpr uint32_t kSnapLength = 65535;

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

bool writeAll(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok && error)
        *error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return ok;
}

} // namespace

std::vector<link::TraceEntry> exportEntries(std::vector<link::TraceEntry> ring) {
    // The link adds a transaction as two entries, the request first: a reply at the start has
    // lost its request, and would be read as belonging to nobody, or to the wrong device.
    size_t first = 0;
    while (first < ring.size() &&
           ring[first].direction == link::TraceEntry::Direction::PeripheralToMaster)
        ++first;
    ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(first));
    WireOrder wire;
    std::vector<link::TraceEntry> out = wire.feed(std::move(ring));
    for (link::TraceEntry& e : wire.finish())
        out.push_back(std::move(e));
    return out;
}

std::vector<uint8_t> pcapHeader(uint32_t linkType) {
    std::vector<uint8_t> out;
    put32(out, 0xA1B2C3D4); // microsecond stamps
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
    const int64_t wall = e.wallUs != 0 ? static_cast<int64_t>(e.wallUs)
                                       : static_cast<int64_t>(e.timeUs) + wallClockOffsetUs;
    const uint64_t us = wall < 0 ? 0 : static_cast<uint64_t>(wall);
    const size_t length = 2 + std::min<size_t>(e.words.size(), kSnapLength - 2);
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
    TraceAnnotator rows;
    for (const link::TraceEntry& e : entries) {
        const std::string line = traceLine(rows.next(e));
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

bool saveTraceText(const QString& path, std::span<const link::TraceEntry> entries,
                   const TraceHeader& header, QString* error) {
    return writeAll(path, traceTextBytes(entries, header), error);
}

bool saveTracePcap(const QString& path, std::span<const link::TraceEntry> entries,
                   int64_t wallClockOffsetUs, uint32_t linkType, QString* error) {
    const std::vector<uint8_t> bytes = pcapBytes(entries, wallClockOffsetUs, linkType);
    return writeAll(path,
                    QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())),
                    error);
}

} // namespace ravlok::debugwin
