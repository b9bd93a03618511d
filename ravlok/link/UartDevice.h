#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <termios.h>

namespace ravlok::link {

// A serial tty (an on-board UART or a USB CDC port) opened for this library alone: non-blocking,
// locked against other programs, with the line settings it had before put back when it is
// closed. Shared by the UART and the USB-interface transports.
class UartDevice {
public:
    // nullptr on failure, with error set to an MDB_* code and detail to a text for a technician
    // that names the path and the reason.
    static std::unique_ptr<UartDevice> open(const std::string& path, int& error,
                                            std::string& detail);
    ~UartDevice();

    UartDevice(const UartDevice&) = delete;
    UartDevice& operator=(const UartDevice&) = delete;

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    const termios& original() const { return m_original; }

    // Applies the settings at once; on failure detail names the path and the reason.
    bool apply(const termios& settings, std::string& detail);

    // Waits for input until deadline, then reads what is there into buffer.
    // Returns the number of bytes read, 0 when nothing came in time, -1 when the line failed or
    // was closed.
    long readSome(std::span<uint8_t> buffer, std::chrono::steady_clock::time_point deadline);

    // Writes every byte, waiting while the output buffer is full. False when the line failed.
    bool writeAll(std::span<const uint8_t> bytes);

    // Drops input the kernel holds that nobody has read yet.
    void discardInput();

private:
    UartDevice(int fd, std::string path, const termios& original);

    int m_fd;
    std::string m_path;
    termios m_original;
};

} // namespace ravlok::link
