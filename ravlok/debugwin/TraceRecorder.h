#pragma once

#include "debugwin/TraceExport.h"
#include "debugwin/TraceText.h"
#include "debugwin/WireOrder.h"
#include "link/Trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravlok::debugwin {

// Writes the trace to disk as it happens, for runs too long for the ring: a text file in the
// export's format and, if asked, a pcap beside it. Each batch goes to the kernel in one write, so
// a crash of the program loses nothing handed over; the window hands over every refresh, and
// the files are synced to the disk at least once a second. At rotateBytes the text file (and
// its pcap) is closed and the next part begins: "night.txt", "night-2.txt", "night-3.txt", ...
class TraceRecorder {
public:
    struct Options {
        std::string path;  // the first part's text file
        bool pcap = false; // also <stem>.pcap, rotated with the text
        uint32_t linkType = kLinkTypeUser0;
        uint64_t rotateBytes = 100ull << 20;
    };

    TraceRecorder() = default;
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // Opens the first part. False with error set when a file cannot be made.
    bool start(const Options& options, const TraceHeader& header, std::string& error);
    // The ring's new entries, oldest first; lost says how many left the ring before they could
    // be read. False with error set when a write failed; the recording then stops.
    bool record(std::vector<link::TraceEntry> entries, uint64_t lost, uint64_t nowUs,
                std::string& error);
    void stop();

    bool recording() const { return m_text >= 0; }
    int part() const { return m_part; }
    uint64_t entries() const { return m_entries; }
    std::string textPath() const { return partPath(m_part, ".txt"); }
    std::string pcapPath() const { return partPath(m_part, ".pcap"); }

private:
    std::string partPath(int part, const char* suffix) const;
    bool openPart(std::string& error);
    void closePart();
    bool writeBatch(const std::string& text, const std::vector<uint8_t>& pcap, std::string& error);

    Options m_options;
    TraceHeader m_header;
    std::string m_stem; // the path without ".txt"
    int m_text = -1;
    int m_pcap = -1;
    int m_part = 0;
    uint64_t m_textBytes = 0;
    uint64_t m_entries = 0;
    uint64_t m_lastSyncUs = 0;
    WireOrder m_wire;
    TraceAnnotator m_rows;
    int64_t m_wallOffsetUs = 0;
};

} // namespace ravlok::debugwin
