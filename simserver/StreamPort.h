#pragma once

#include "link/WordPort.h"

#include <cstdint>
#include <vector>

namespace velt::mdbsim {

// The peripherals' end of the TCP line: the master's 9-bit words arrive as two bytes each, the
// low byte first and bit 0 of the second byte the mode bit; our words go back the same way.
// Owns the connected socket.
class StreamPort : public ravlok::link::WordPort {
public:
    explicit StreamPort(int fd);
    ~StreamPort() override;
    StreamPort(const StreamPort&) = delete;
    StreamPort& operator=(const StreamPort&) = delete;

    int send(std::span<const ravlok::link::Word> words) override;
    int receive(ravlok::link::Word& word, std::chrono::microseconds timeout) override;
    void discardInput() override { m_pending.clear(); }
    int busReset() override;
    std::string describe() const override { return "tcp"; }

private:
    int m_fd;
    std::vector<uint8_t> m_pending; // bytes read, not yet taken as words
    size_t m_next = 0;
    bool m_closed = false;
};

} // namespace velt::mdbsim
