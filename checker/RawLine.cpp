/*
 * Talks to a device on the library's open line and returns its reply as 9-bit words. Opening takes
 * the library's lock and finds out what the line is; each block then goes one of two ways. With a
 * word port, the words are sent singly and the reply is read and timed until a mode bit or a
 * silence ends it. Without one, the transport does the whole exchange and its outcome is rebuilt
 * as words, so callers can examine both alike.
 */
#include "checker/RawLine.h"

#include "checker/Steps.h"

#include "Ravlok32.h"
#include "api/Library.h"
#include "link/LinkTiming.h"
#include "link/TcpWordPort.h"
#include "link/UartWordPort.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"

#include <cstdio>

namespace velt::mdbcheck {

using namespace ravlok;
using clock = std::chrono::steady_clock;

namespace {

std::chrono::microseconds since(clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t);
}

} // namespace

std::vector<uint8_t> RawReply::data() const {
    std::vector<uint8_t> out;
    // Adding to the index instead of subtracting from the size keeps an empty reply from wrapping
    // around; a single word yields no data.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        out.push_back(link::byteOf(words[i]));
    return out;
}

std::string RawReply::text() const {
    if (words.empty())
        return "nothing";
    std::string out;
    char buf[8];
    for (link::Word w : words) {
        std::snprintf(buf, sizeof buf, "%s%03X", out.empty() ? "" : " ", w & 0x1FF);
        out += buf;
    }
    return out;
}

std::unique_ptr<RawLine> RawLine::open() {
    auto& library = api::Library::instance();
    std::unique_ptr<RawLine> line(new RawLine);
    line->m_lock = library.lock();
    if (!library.isOpen())
        return nullptr;
    line->m_transport = &library.link()->transport().framing();
    // When the transport is no word framer, the port stays null and the kind stays Frames, which
    // sends every block through frame().
    if (auto* framer = dynamic_cast<link::WordFramer*>(line->m_transport)) {
        line->m_port = &framer->port();
        line->m_sim = dynamic_cast<sim::SimBus*>(line->m_port);
        if (line->m_sim) {
            line->m_kind = Kind::SimulatedBus;
            line->m_wireWas = line->m_sim->wireTime();
        } else if (dynamic_cast<link::UartWordPort*>(line->m_port)) {
            line->m_kind = Kind::Uart;
        } else {
            line->m_kind = Kind::Tcp;
        }
    }
    // Waits long enough for a device that is late or slow between words, so that every check
    // but the timing ones sees its whole reply; how late it was is judged apart.
    const bool tcp = line->m_kind == Kind::Tcp;
    line->m_firstWait = tcp ? std::chrono::milliseconds(300) : std::chrono::milliseconds(50);
    line->m_gapWait = tcp ? std::chrono::milliseconds(150) : std::chrono::milliseconds(30);
    return line;
}

RawLine::~RawLine() {
    if (m_sim)
        m_sim->setWireTime(m_wireWas);
}

void RawLine::setWireTime(bool on) {
    if (m_sim)
        m_sim->setWireTime(on);
}

RawReply RawLine::read() {
    RawReply r;
    auto mark = clock::now();
    const auto word = link::kBusTiming.wordTime;
    for (;;) {
        link::Word w = 0;
        const auto wait = r.words.empty() ? m_firstWait : m_gapWait;
        if (const int rc = m_port->receive(w, wait); rc != MDB_OK) {
            if (rc == MDB_ERR_IO)
                noteLineFailure();
            return r;
        }
        // The word is in once its last bit is: it started a word time earlier.
        const auto took = std::max(since(mark) - word, std::chrono::microseconds(0));
        if (r.words.empty())
            r.firstWord = took;
        else
            r.gaps.push_back(took);
        mark = clock::now();
        r.words.push_back(w);
        // The size limit stops a device that never sets the mode bit; such a reply returns with
        // ended false.
        if (link::modeOf(w) || r.words.size() > 40) {
            r.ended = link::modeOf(w);
            return r;
        }
    }
}

RawReply RawLine::block(const std::vector<uint8_t>& bytes, std::optional<uint8_t> chk) {
    if (!m_port)
        return frame(bytes);
    std::vector<link::Word> words;
    for (size_t i = 0; i < bytes.size(); ++i)
        words.push_back(static_cast<link::Word>(bytes[i] | (i == 0 ? link::kModeBit : 0)));
    words.push_back(chk.value_or(link::checksum(bytes)));
    // Drops leftover words of an earlier reply, which would otherwise be read as the answer to
    // this block.
    m_port->discardInput();
    if (m_port->send(words) != MDB_OK) {
        noteLineFailure();
        return {};
    }
    return read();
}

void RawLine::control(uint8_t word) {
    if (m_port) {
        const link::Word w = word;
        m_port->send(std::span(&w, 1));
    }
}

void RawLine::ack() {
    control(link::kAck);
}

void RawLine::nak() {
    control(link::kNak);
}

RawReply RawLine::ret() {
    if (!m_port)
        return {};
    control(link::kRet);
    return read();
}

RawReply RawLine::frame(const std::vector<uint8_t>& bytes) {
    RawReply r;
    const link::Exchange ex = m_transport->transact(bytes);
    r.ended = true;
    switch (ex.outcome) {
    case link::Outcome::Ack:
        r.words = {link::kModeBit | link::kAck};
        break;
    case link::Outcome::Nak:
        r.words = {link::kModeBit | link::kNak};
        break;
    case link::Outcome::Data:
        for (uint8_t b : ex.data)
            r.words.push_back(b);
        // The transport hands over data without its CHK, so it is put back with the mode bit,
        // because data() always drops the last word.
        r.words.push_back(link::kModeBit | link::checksum(ex.data));
        break;
    default:
        r.ended = false;
        break;
    }
    return r;
}

RawReply RawLine::command(const std::vector<uint8_t>& bytes) {
    RawReply r = block(bytes);
    // Without a port the interface has already sent the ACK. A lone ACK or NAK is a single word
    // and gets no answer.
    if (m_port && r.isData())
        ack();
    return r;
}

} // namespace velt::mdbcheck
