#pragma once

#include "link/WordPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ravlok::link {

// 9-bit words over a TCP byte stream: two bytes per word, the low byte first, bit 0 of the
// second byte the mode bit. For an external bus bridge or simulator.
class TcpWordPort : public WordPort {
public:
    // Connects; null on failure with error (MDB_*) and detail set.
    static std::unique_ptr<TcpWordPort> connect(const std::string& host, uint16_t port, int& error,
                                                std::string& detail);
    ~TcpWordPort() override;
    TcpWordPort(const TcpWordPort&) = delete;
    TcpWordPort& operator=(const TcpWordPort&) = delete;

    int send(std::span<const Word> words) override;
    int receive(Word& word, std::chrono::microseconds timeout) override;
    void discardInput() override;
    int busReset() override;
    std::string describe() const override;

private:
    TcpWordPort(int fd, std::string name);
    bool takeWord(Word& word);

    int m_fd;
    std::string m_name;
    std::vector<uint8_t> m_pending; // bytes read but not yet a whole word
    uint64_t m_rxTotal = 0;         // every byte received; words start at even counts
    size_t m_skip = 0;              // bytes still to drop to get back to a word boundary
    bool m_closed = false;
};

} // namespace ravlok::link
