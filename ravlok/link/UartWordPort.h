#pragma once

#include "link/Parmrk.h"
#include "link/UartDevice.h"
#include "link/WordPort.h"

#include <memory>
#include <string>
#include <vector>

#include <termios.h>

namespace ravlok::link {

// 9-bit MDB words on an ordinary UART: the parity bit carries the mode bit. Sending switches
// between mark parity (the address byte) and space parity (everything else); receiving stays in
// space parity, so a word with the mode bit arrives as a parity error that PARMRK marks in the
// stream. Needs a UART whose driver does stick parity (CMSPAR); USB-serial adapters are too slow
// to switch parity and to ACK in time.
class UartWordPort final : public WordPort {
public:
    static std::unique_ptr<UartWordPort> open(const std::string& path, int& error,
                                              std::string& detail);

    int send(std::span<const Word> words) override;
    int receive(Word& word, std::chrono::microseconds timeout) override;
    void discardInput() override;
    int busReset() override;
    std::string describe() const override;

private:
    UartWordPort(std::unique_ptr<UartDevice> device, const termios& settings);

    int setMarkParity(bool mark);
    int waitUntilSent();

    std::unique_ptr<UartDevice> m_device;
    termios m_settings; // the MDB line settings; PARODD follows m_mark
    bool m_mark = false;
    ParmrkDecoder m_decoder;
    std::vector<Word> m_words; // decoded, not yet handed out
    size_t m_next = 0;
};

} // namespace ravlok::link
