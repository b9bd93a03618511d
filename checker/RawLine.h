#pragma once

#include "link/Word.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ravlok::link {
class Transport;
class WordPort;
} // namespace ravlok::link
namespace ravlok::sim {
class SimBus;
}

namespace velt::mdbcheck {

// What came back for one block, word by word as the line gave it.
struct RawReply {
    std::vector<ravlok::link::Word> words;
    bool ended = false; // the last word carried the mode bit
    // From the end of our block to the start of the first word, and the longest silence between
    // two words of the reply; measured only where the line can (timed()).
    std::optional<std::chrono::microseconds> firstWord;
    std::vector<std::chrono::microseconds> gaps; // before the second word, the third, ...

    bool silent() const { return words.empty(); }
    bool loneAck() const { return words.size() == 1 && words[0] == 0x100; }
    bool loneNak() const { return words.size() == 1 && words[0] == 0x1FF; }
    // A data reply: data words and the CHK (with or without its mode bit).
    bool isData() const { return words.size() > 1; }
    // The data bytes, the CHK left off.
    std::vector<uint8_t> data() const;
    // The words in hex with the mode bit, "00B 10B".
    std::string text() const;
};

// The library's open line, word by word, for checks that must see what a device sends and
// answer it themselves (or not at all). Holds the library's lock while it lives, so nothing else
// talks on the bus meanwhile.
class RawLine {
public:
    enum class Kind { SimulatedBus, Uart, Tcp, Frames };

    // Null when the bus is not open.
    static std::unique_ptr<RawLine> open();
    ~RawLine();

    Kind kind() const { return m_kind; }
    // Words can be sent and read one by one (every line but a USB interface's frames).
    bool wordLevel() const { return m_port != nullptr; }
    // Time on this line says something about the device: the simulated bus with its wire time
    // and a UART; not TCP or USB, whose own latency swamps MDB's milliseconds.
    bool timed() const { return m_kind == Kind::SimulatedBus || m_kind == Kind::Uart; }
    // On the simulated bus, words take their wire time while this is on.
    void setWireTime(bool on);

    // A block: the address byte (with the mode bit), the data, the CHK (right unless given).
    RawReply block(const std::vector<uint8_t>& bytes, std::optional<uint8_t> chk = std::nullopt);
    // ACK, RET or NAK after a data reply; RET reads the repeat.
    void ack();
    void nak();
    RawReply ret();
    // Where only frames are seen: the interface's answer to a request, ACKed by it.
    RawReply frame(const std::vector<uint8_t>& bytes);
    // A whole exchange the way a good master does it: block, then ACK for a data reply.
    RawReply command(const std::vector<uint8_t>& bytes);

private:
    RawLine() = default;
    RawReply read();
    void control(uint8_t word);

    std::unique_lock<std::recursive_mutex> m_lock;
    Kind m_kind = Kind::Frames;
    ravlok::link::WordPort* m_port = nullptr;
    ravlok::link::Transport* m_transport = nullptr;
    ravlok::sim::SimBus* m_sim = nullptr;
    bool m_wireWas = false;
    std::chrono::microseconds m_firstWait{0};
    std::chrono::microseconds m_gapWait{0};
};

} // namespace velt::mdbcheck
