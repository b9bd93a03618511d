#pragma once

#include "link/Trace.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace ravlok::debugwin {

// LINKTYPE_MDB: a 2-byte pseudo-header (version, event) before the bytes of each packet.
constexpr uint32_t kLinkTypeMdb = 300;
constexpr uint8_t kPcapEventToPeripheral = 0xFF;
constexpr uint8_t kPcapEventToMaster = 0xFE;
constexpr uint8_t kPcapEventBusReset = 0xFD;

// A classic pcap file (microsecond stamps, little-endian) of the entries. Notes carry no bus
// traffic and are left out, as is an entry without words (a frame-level interface never sees
// them), except a bus reset, which is an event of its own. wallClockOffsetUs turns the entries'
// steady-clock stamps into time since the epoch.
std::vector<uint8_t> pcapBytes(std::span<const link::TraceEntry> entries,
                               int64_t wallClockOffsetUs);

// What to add to a steady-clock stamp now to get the wall clock.
int64_t currentWallClockOffsetUs();

// One line per entry, times relative to baseUs, UTF-8, "\n" line ends.
QByteArray traceTextBytes(std::span<const link::TraceEntry> entries, uint64_t baseUs);

// Write the exports. Either the whole file is written or the old one is left untouched; on
// failure the return is false and *error says why.
bool saveTraceText(const QString& path, std::span<const link::TraceEntry> entries, uint64_t baseUs,
                   QString* error);
bool saveTracePcap(const QString& path, std::span<const link::TraceEntry> entries,
                   int64_t wallClockOffsetUs, QString* error);

} // namespace ravlok::debugwin
