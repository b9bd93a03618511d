#pragma once

#include "link/Transport.h"
#include "link/UartDevice.h"

#include <chrono>
#include <memory>
#include <string>

namespace ravlok::link {

// A USB MDB master interface that speaks the ASCII generic-master protocol: one line per
// request ("R,0B", "R,0C,FFFFFFFF"), one line per reply ("p,ACK", "p,NACK", "p,<hex data>").
// The interface builds the words, the checksum and the ACK itself, so this transport never sees
// words or mode bits, only whole replies.
class UsbInterfaceTransport final : public Transport {
public:
    struct Timeouts {
        // For the version and master-mode lines at open.
        std::chrono::milliseconds handshake{1000};
        // For the reply to a request. The interface answers for a silent peripheral on its own,
        // so running out of this means the interface itself is not answering.
        std::chrono::milliseconds reply{500};
    };

    // Opens the port, asks for the firmware version (optional) and switches the interface to
    // master mode ("M,1" -> "m,ACK").
    static std::unique_ptr<UsbInterfaceTransport> open(const std::string& path, int& error,
                                                       std::string& detail);
    static std::unique_ptr<UsbInterfaceTransport> open(const std::string& path, int& error,
                                                       std::string& detail, Timeouts timeouts);
    ~UsbInterfaceTransport() override;

    // "p,NACK" stands for both a NAK and no answer from the peripheral, so it maps to Timeout,
    // the outcome that admits the device may have acted: a poll is retried, a command that moves
    // money is not resent blindly, and a device that keeps sending nothing counts as gone after
    // its non-response time. Mapped to Nak, a lost DISPENSE reply would be resent and pay twice.
    Exchange transact(std::span<const uint8_t> request) override;

    // The protocol has no break command; devices are reset with their own RESET command.
    int busReset() override;
    int setAuxOutputs(uint8_t value, uint8_t mask) override;
    std::string describe() const override;
    std::chrono::microseconds retryBudget() const override { return 4 * m_timeouts.reply; }
    std::chrono::microseconds replyLimit() const override { return m_timeouts.reply; }
    std::chrono::microseconds lateReply() const override { return {}; }

    const std::string& firmwareVersion() const { return m_version; }

private:
    enum class Read { Line, Timeout, Closed };

    UsbInterfaceTransport(std::unique_ptr<UartDevice> device, Timeouts timeouts);

    bool sendLine(const std::string& line);
    Read readLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    // Sends line and waits for the reply that starts with letter and a comma; other lines are
    // skipped. On Line, reply holds the text after the comma.
    Read ask(const std::string& line, char letter, std::string& reply);

    std::unique_ptr<UartDevice> m_device;
    Timeouts m_timeouts;
    std::string m_buffer; // bytes after the last complete line
    std::string m_version;
    bool m_master = false; // the interface accepted "M,1"
};

} // namespace ravlok::link
