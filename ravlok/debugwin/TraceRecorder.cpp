/*
 * Writes a live trace to disk as it arrives: a text file and, if asked for, a pcap file beside it,
 * split into numbered parts. start resets the state and opens the first part; record orders,
 * formats and writes each batch, and moves to the next part when the text reaches its limit. Wire
 * order and annotation run on across parts, so only start resets them. A failed write closes both
 * files.
 */
#include "debugwin/TraceRecorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ravlok::debugwin {
namespace {

constexpr uint64_t kSyncEveryUs = 1'000'000;

// write() may take only part of the data, so it is repeated for the rest, and again after an
// interrupting signal. On failure errno is left for the caller's message.
bool writeFully(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An existing file of that name is emptied. O_CLOEXEC keeps the descriptor out of programs started
// meanwhile.
int openNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

} // namespace

TraceRecorder::~TraceRecorder() {
    stop();
}

// The first part has no number: stem "bus" gives bus.txt, then bus-2.txt.
std::string TraceRecorder::partPath(int part, const char* suffix) const {
    std::string path = m_stem;
    if (part > 1) {
        path += '-';
        path += std::to_string(part);
    }
    path += suffix;
    return path;
}

bool TraceRecorder::start(const Options& options, const TraceHeader& header, std::string& error) {
    stop();
    m_options = options;
    // A limit of 0 would be reached by each entry and open a new part every time.
    if (m_options.rotateBytes < 4096)
        m_options.rotateBytes = 4096;
    m_header = header;
    m_stem = options.path;
    // The suffix comes off because partPath adds it again. A path of just ".txt" is kept, as
    // nothing would be left of it.
    if (m_stem.size() > 4 && m_stem.compare(m_stem.size() - 4, 4, ".txt") == 0)
        m_stem.resize(m_stem.size() - 4);
    m_part = 0;
    m_entries = 0;
    m_lastSyncUs = 0;
    m_wire.reset();
    m_rows.reset();
    // Taken once, so stamps in all parts are shifted by the same amount.
    m_wallOffsetUs = currentWallClockOffsetUs();
    return openPart(error);
}

bool TraceRecorder::openPart(std::string& error) {
    closePart();
    ++m_part;
    const std::string text = textPath();
    m_text = openNew(text);
    if (m_text < 0) {
        error = "Could not write " + text + ": " + std::strerror(errno);
        return false;
    }
    if (m_options.pcap) {
        const std::string pcap = pcapPath();
        m_pcap = openNew(pcap);
        if (m_pcap < 0) {
            error = "Could not write " + pcap + ": " + std::strerror(errno);
            // Closes the text file that was just opened, so no half-open part remains.
            closePart();
            return false;
        }
    }
    std::string head = traceHeaderText(m_header);
    if (m_part > 1)
        head += "# part " + std::to_string(m_part) + ", following " + partPath(m_part - 1, ".txt") +
                "\n";
    // Set before writeBatch, which adds the header, so the header counts towards the limit too.
    m_textBytes = 0;
    return writeBatch(
        head, m_options.pcap ? pcapHeader(m_options.linkType) : std::vector<uint8_t>{}, error);
}

void TraceRecorder::closePart() {
    if (m_text >= 0) {
        ::fdatasync(m_text);
        ::close(m_text);
    }
    if (m_pcap >= 0) {
        ::fdatasync(m_pcap);
        ::close(m_pcap);
    }
    m_text = m_pcap = -1;
}

void TraceRecorder::stop() {
    closePart();
}

bool TraceRecorder::writeBatch(const std::string& text, const std::vector<uint8_t>& pcap,
                               std::string& error) {
    bool ok = writeFully(m_text, text.data(), text.size());
    if (ok && m_pcap >= 0)
        ok = writeFully(m_pcap, pcap.data(), pcap.size());
    if (!ok) {
        error = "Could not write the recording " + textPath() + ": " + std::strerror(errno);
        closePart();
        return false;
    }
    m_textBytes += text.size();
    return true;
}

bool TraceRecorder::record(std::vector<link::TraceEntry> entries, uint64_t lost, uint64_t nowUs,
                           std::string& error) {
    if (!recording())
        return false;
    std::string text;
    std::vector<uint8_t> pcap;
    if (lost > 0)
        text += "# " + std::to_string(lost) + " entries left the trace before they were recorded\n";
    const auto flushPart = [&]() {
        if (!writeBatch(text, pcap, error))
            return false;
        // Cleared after the write, or the same entries would go into the next part again.
        text.clear();
        pcap.clear();
        return true;
    };
    for (link::TraceEntry& e : m_wire.feed(std::move(entries))) {
        if (m_options.pcap)
            appendPcapPacket(pcap, e, m_wallOffsetUs);
        text += traceLine(m_rows.next(std::move(e)));
        text += '\n';
        ++m_entries;
        // Rotate between entries, never within one.
        if (m_textBytes + text.size() >= m_options.rotateBytes) {
            if (!flushPart() || !openPart(error))
                return false;
        }
    }
    if ((!text.empty() || !pcap.empty()) && !flushPart())
        return false;
    // At most one sync a second, as each can block on the disk. It happens only when record is
    // called; closePart syncs the rest.
    if (nowUs >= m_lastSyncUs + kSyncEveryUs) {
        ::fdatasync(m_text);
        if (m_pcap >= 0)
            ::fdatasync(m_pcap);
        m_lastSyncUs = nowUs;
    }
    return true;
}

} // namespace ravlok::debugwin
