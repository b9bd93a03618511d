/*
 * Turns trace entries into the lines of the text export and into short texts for times, words and
 * addresses. TraceAnnotator derives address, meaning and delta from the entries before the current
 * one, and appendTraceLine sets these beside the entry's own fields in padded columns. The
 * annotator carries state from entry to entry, so entries must come oldest first and once each,
 * with a reset between traces. The time functions cache the last second they formatted, separately
 * for each thread.
 */
#include "debugwin/TraceText.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ravlok::debugwin {

const char* directionText(TraceEntry::Direction direction) {
    switch (direction) {
    case TraceEntry::Direction::MasterToPeripheral:
        return "M->P";
    case TraceEntry::Direction::PeripheralToMaster:
        return "P->M";
    case TraceEntry::Direction::BusReset:
        return "reset";
    // Note shares the return after the switch, which also covers a value outside the enumeration.
    case TraceEntry::Direction::Note:
        break;
    }
    return "note";
}

namespace {

struct LocalTime {
    std::tm tm{};
    unsigned ms = 0;
};

// The cache is thread_local, so it needs no lock. It starts at -1, a value no unsigned microsecond
// count divided by a million can give, so a thread's first call fills it.
LocalTime localTime(uint64_t wallUs) {
    // An export of a million entries asks for the same second many times over; the zone's rules
    // are looked up once per second of the trace.
    thread_local std::time_t lastSeconds = -1;
    thread_local std::tm lastTm{};
    thread_local const char* lastZone = nullptr;
    LocalTime t;
    const auto seconds = static_cast<std::time_t>(wallUs / 1'000'000);
    const char* zone = std::getenv("TZ");
    if (seconds != lastSeconds || zone != lastZone) {
        localtime_r(&seconds, &lastTm);
        lastSeconds = seconds;
        lastZone = zone;
    }
    t.tm = lastTm;
    // Cut off, not rounded: 1,999,999 us gives second 1 and 999 ms. Rounding could give 1000,
    // which does not fit three digits.
    t.ms = static_cast<unsigned>(wallUs % 1'000'000 / 1000);
    return t;
}

} // namespace

std::string clockTimeText(uint64_t wallUs) {
    const LocalTime t = localTime(wallUs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03u", t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                  t.ms);
    return buf;
}

namespace {

// Needs ms below 1000 and keeps leading zeros: 7 becomes "007". At 1000 the first character would
// no longer be a digit.
void appendMillis(std::string& out, unsigned ms) {
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + ms / 10 % 10);
    out += static_cast<char>('0' + ms % 10);
}

} // namespace

// Appends to out without clearing it. The cached date and zone go on either side of the
// milliseconds, the one part worked out on each call.
void appendIsoTime(std::string& out, uint64_t wallUs) {
    // The date, the time to the second and the zone's offset change once a second at most.
    thread_local std::time_t lastSeconds = -1;
    thread_local const char* lastZone = nullptr;
    thread_local std::string head;
    thread_local std::string zone;
    const auto seconds = static_cast<std::time_t>(wallUs / 1'000'000);
    if (seconds != lastSeconds || std::getenv("TZ") != lastZone) {
        const LocalTime t = localTime(wallUs);
        // tm_gmtoff is in seconds east of UTC, here cut to minutes: -12600 gives -210, printed as
        // "-03:30". The sign is printed apart from the hours because -30 minutes has an hour part
        // of 0, which would lose it.
        const long offset = t.tm.tm_gmtoff / 60;
        const long abs = offset < 0 ? -offset : offset;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm.tm_year + 1900,
                      t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
        head = buf;
        std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", offset < 0 ? '-' : '+', abs / 60, abs % 60);
        zone = buf;
        lastSeconds = seconds;
        lastZone = std::getenv("TZ");
    }
    out += head;
    out += '.';
    appendMillis(out, static_cast<unsigned>(wallUs % 1'000'000 / 1000));
    out += zone;
}

std::string isoTimeText(uint64_t wallUs) {
    std::string out;
    appendIsoTime(out, wallUs);
    return out;
}

std::string deltaText(std::optional<int64_t> deltaUs) {
    if (!deltaUs)
        return {};
    const bool negative = *deltaUs < 0;
    // The size is split without its sign, so -250 us comes out as "-0.250"; dividing the signed
    // value would give 0 and drop the minus.
    const uint64_t d =
        negative ? static_cast<uint64_t>(-*deltaUs) : static_cast<uint64_t>(*deltaUs);
    std::string out(1, negative ? '-' : '+');
    out += std::to_string(d / 1000);
    out += '.';
    appendMillis(out, static_cast<unsigned>(d % 1000));
    return out;
}

// Subtracts the smaller stamp from the larger, so the unsigned difference cannot wrap: 1500
// against a base of 2000 gives "-0.500".
std::string relativeTimeText(uint64_t timeUs, uint64_t baseUs) {
    const bool before = timeUs < baseUs;
    const uint64_t delta = before ? baseUs - timeUs : timeUs - baseUs;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%llu.%03llu", before ? "-" : "",
                  static_cast<unsigned long long>(delta / 1000),
                  static_cast<unsigned long long>(delta % 1000));
    return buf;
}

// The first digit holds bit 8 alone, so it is 0 or 1; higher bits are not shown. Spaces go between
// words only, and an empty span adds nothing.
void appendWords(std::string& out, std::span<const link::Word> words) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool first = true;
    for (link::Word w : words) {
        if (!first)
            out += ' ';
        first = false;
        out += kHex[(w >> 8) & 0x1];
        out += kHex[(w >> 4) & 0xF];
        out += kHex[w & 0xF];
    }
}

std::string wordsText(std::span<const link::Word> words) {
    std::string out;
    out.reserve(words.size() * 4);
    appendWords(out, words);
    return out;
}

std::string addressText(std::optional<uint8_t> address) {
    if (!address)
        return {};
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(*address));
    return buf;
}

// Gives the address for this entry and remembers it for the ones after. Until a request has been
// seen, replies get none.
std::optional<uint8_t> AddressTracker::next(const TraceEntry& entry) {
    switch (entry.direction) {
    case TraceEntry::Direction::MasterToPeripheral:
        // A set mode bit on the first word marks a request. The mask drops the low three bits,
        // which hold the command: 0x0B gives address 0x08. An answer such as ACK has no mode bit
        // and leaves m_last as it was.
        if (!entry.words.empty() && link::modeOf(entry.words.front()))
            m_last = static_cast<uint8_t>(link::byteOf(entry.words.front()) & 0xF8);
        return m_last;
    case TraceEntry::Direction::PeripheralToMaster:
        return m_last;
    case TraceEntry::Direction::BusReset:
        // Every peripheral starts over; what follows names its own address.
        m_last.reset();
        return std::nullopt;
    // A note gets no address but leaves m_last alone, so a reply after it still finds its request.
    case TraceEntry::Direction::Note:
        break;
    }
    return std::nullopt;
}

// Must see each entry in order, notes and resets too, since both trackers and m_lastUs advance
// here. It sets every field but row.entry, so a row can be used again.
void TraceAnnotator::annotate(const TraceEntry& entry, TraceRow& row) {
    row.address = m_addresses.next(entry);
    row.meaning = m_meanings.next(entry);
    row.deltaUs.reset();
    // Both stamps become signed before the subtraction, so an entry stamped 900 after one at 1000
    // gives -100 and not a huge number.
    if (m_lastUs)
        row.deltaUs = static_cast<int64_t>(entry.timeUs) - static_cast<int64_t>(*m_lastUs);
    m_lastUs = entry.timeUs;
    row.idle = false;
}

TraceRow TraceAnnotator::next(TraceEntry entry) {
    TraceRow row;
    // Has to run before the move below, which empties entry.
    annotate(entry, row);
    row.entry = std::move(entry);
    return row;
}

// All three go together; a kept m_lastUs would give the next trace's first entry a delta to the
// old trace.
void TraceAnnotator::reset() {
    m_addresses.reset();
    m_meanings.reset();
    m_lastUs.reset();
}

std::string traceLine(const TraceRow& row) {
    return traceLine(row.entry, row);
}

// start marks where this line begins, so the clean-up at the end leaves earlier text in out alone.
// Characters are compared as unsigned there, or the bytes of UTF-8 text could count as negative
// and be blanked.
void appendTraceLine(std::string& out, const TraceEntry& entry, const TraceRow& row) {
    const size_t start = out.size();
    // Widths are minimums: a longer field is kept whole and pushes the rest of the line to the
    // right.
    const auto padTo = [&](size_t from, size_t width) {
        if (out.size() - from < width)
            out.append(width - (out.size() - from), ' ');
    };
    appendIsoTime(out, entry.wallUs);
    out += "  ";
    const std::string delta = deltaText(row.deltaUs);
    // The delta is aligned right: "+100.250" has 8 characters and gets 3 spaces before it, and an
    // empty delta leaves 11 spaces.
    if (delta.size() < 11)
        out.append(11 - delta.size(), ' ');
    out += delta;
    out += "  ";
    size_t at = out.size();
    out += directionText(entry.direction);
    padTo(at, 5);
    out += "  ";
    at = out.size();
    if (row.address) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += kHex[*row.address >> 4];
        out += kHex[*row.address & 0xF];
    }
    padTo(at, 2);
    out += "  ";
    at = out.size();
    out += entry.text;
    padTo(at, 24);
    out += "  ";
    at = out.size();
    appendWords(out, entry.words);
    padTo(at, 24);
    out += "  ";
    at = out.size();
    out += entry.outcome;
    padTo(at, 12);
    out += "  ";
    out += row.meaning;
    // A stray line break in a note must not split the entry over two lines.
    for (size_t i = start; i < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) < 0x20)
            out[i] = ' ';
    // Runs after control characters became spaces, so a line break at the end goes too, along with
    // the padding of empty last columns.
    while (out.size() > start && out.back() == ' ')
        out.pop_back();
}

std::string traceLine(const TraceEntry& entry, const TraceRow& row) {
    std::string line;
    line.reserve(128);
    appendTraceLine(line, entry, row);
    return line;
}

} // namespace ravlok::debugwin
