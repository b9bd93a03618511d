#include "debugwin/TraceExport.h"

#include "debugwin/TraceText.h"

#include <QSaveFile>

#include <chrono>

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

std::vector<uint8_t> pcapBytes(std::span<const link::TraceEntry> entries,
                               int64_t wallClockOffsetUs) {
    std::vector<uint8_t> out;
    put32(out, 0xA1B2C3D4); // microsecond stamps
    put16(out, 2);
    put16(out, 4);
    put32(out, 0); // stamps are UTC
    put32(out, 0); // accuracy
    put32(out, kSnapLength);
    put32(out, kLinkTypeMdb);

    for (const link::TraceEntry& e : entries) {
        const int event = pcapEvent(e.direction);
        if (event < 0 || (e.words.empty() && event != kPcapEventBusReset))
            continue;
        const int64_t wall = static_cast<int64_t>(e.timeUs) + wallClockOffsetUs;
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
    return out;
}

int64_t currentWallClockOffsetUs() {
    using namespace std::chrono;
    const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    const auto steady = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
    return wall.count() - steady.count();
}

QByteArray traceTextBytes(std::span<const link::TraceEntry> entries, uint64_t baseUs) {
    QByteArray out;
    AddressTracker addresses;
    for (const link::TraceEntry& e : entries) {
        const std::string line = traceLine(e, baseUs, addresses.next(e));
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

bool saveTraceText(const QString& path, std::span<const link::TraceEntry> entries, uint64_t baseUs,
                   QString* error) {
    return writeAll(path, traceTextBytes(entries, baseUs), error);
}

bool saveTracePcap(const QString& path, std::span<const link::TraceEntry> entries,
                   int64_t wallClockOffsetUs, QString* error) {
    const std::vector<uint8_t> bytes = pcapBytes(entries, wallClockOffsetUs);
    return writeAll(path,
                    QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())),
                    error);
}

} // namespace ravlok::debugwin
