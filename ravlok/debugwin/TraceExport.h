#pragma once

#include "debugwin/TraceText.h"
#include "link/Trace.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ravlok::debugwin {

// LINKTYPE_MDB: a 2-byte pseudo-header (version, event) before the bytes of each packet. Wireshark
// knows it from 4.2 on.
constexpr uint32_t kLinkTypeMdb = 300;
// The same packets under LINKTYPE_USER0, which every Wireshark reads; the MDB dissector we ship
// (packaging/wireshark/velt-mdb.lua) claims it.
constexpr uint32_t kLinkTypeUser0 = 147;
constexpr uint8_t kPcapEventToPeripheral = 0xFF;
constexpr uint8_t kPcapEventToMaster = 0xFE;
constexpr uint8_t kPcapEventBusReset = 0xFD;

// The library's entries (oldest first, as the ring holds them) made ready to export: in wire
// order, and never starting with the second half of a transaction whose request already left
// the ring.
std::vector<link::TraceEntry> exportEntries(std::vector<link::TraceEntry> ring);
// The same, read from the ring piece by piece and handed on batch by batch, so that a million
// entries are never held twice. Ends with the newest entry there was when it began.
void exportBatches(const link::TraceRing& ring,
                   const std::function<void(std::vector<link::TraceEntry>&)>& sink);

// A classic pcap file (microsecond stamps, little-endian) of the entries. Notes carry no bus
// traffic and are left out, as is an entry without words (a frame-level interface never sees
// them), except a bus reset, which is an event of its own. An entry's wall clock stamp is used
// when it has one; else wallClockOffsetUs turns its steady-clock stamp into time since the epoch.
std::vector<uint8_t> pcapBytes(std::span<const link::TraceEntry> entries, int64_t wallClockOffsetUs,
                               uint32_t linkType = kLinkTypeMdb);
// The global header alone and one packet, for a capture written as it happens.
std::vector<uint8_t> pcapHeader(uint32_t linkType);
void appendPcapPacket(std::vector<uint8_t>& out, const link::TraceEntry& entry,
                      int64_t wallClockOffsetUs);

// What to add to a steady-clock stamp now to get the wall clock.
int64_t currentWallClockOffsetUs();

// The head of a text export: when, where, with what.
struct TraceHeader {
    uint64_t writtenUs = 0; // wall clock
    std::string port;       // "COM1 = sim (simulated bus)", or "bus closed"
    std::string program;    // "velt-mdb-tester 1.10.0"
    std::string library;    // "libravlok32 1.10.0"
    size_t ringCapacity = 0;
};
std::string traceHeaderText(const TraceHeader& header);
// This library's name and version.
std::string libraryVersionText();

// The header's lines, then one line per entry (entries in wire order), UTF-8, "\n" line ends.
QByteArray traceTextBytes(std::span<const link::TraceEntry> entries, const TraceHeader& header);

// Both exports straight from the ring's entries (exportBatches); rows says how many rows or
// packets they hold.
QByteArray traceTextFromRing(const link::TraceRing& ring, const TraceHeader& header,
                             size_t* rows = nullptr);
std::vector<uint8_t> pcapFromRing(const link::TraceRing& ring, int64_t wallClockOffsetUs,
                                  uint32_t linkType, size_t* packets = nullptr);
// Writes bytes to path whole or not at all; on failure false, and *error says why.
bool writeTraceFile(const QString& path, const QByteArray& bytes, QString* error);

// Write the exports. Either the whole file is written or the old one is left untouched; on
// failure the return is false and *error says why.
bool saveTraceText(const QString& path, std::span<const link::TraceEntry> entries,
                   const TraceHeader& header, QString* error);
bool saveTracePcap(const QString& path, std::span<const link::TraceEntry> entries,
                   int64_t wallClockOffsetUs, uint32_t linkType, QString* error);

} // namespace ravlok::debugwin
