#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velt::testkit {

// velt-mdb-sim started as a process of its own on free loopback ports, with its commands fed
// through standard input. Stopped (SIGTERM) when this goes.
class SimProcess {
public:
    // extra: arguments after --listen and --control, such as "--wire-time"; listen: where it
    // serves the bus (a free loopback port unless said).
    explicit SimProcess(const std::vector<std::string>& extra = {},
                        const std::string& listen = "tcp:127.0.0.1:0");
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    uint16_t port() const { return m_port; } // 0 unless it serves on TCP
    uint16_t controlPort() const { return m_controlPort; }

    // Sends one command line; returns the reply's lines, the last being "ok" or "error: ...".
    std::vector<std::string> command(const std::string& line);
    // The line of 'status' that starts with prefix ("changer 08:"), or "" when there is none.
    std::string statusOf(const std::string& prefix);
    // Everything it logged so far.
    std::string log() const;
    // Still running (not crashed, not stopped).
    bool running();

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_logPath;
    std::string m_pending;
    uint16_t m_port = 0;
    uint16_t m_controlPort = 0;
};

// A TCP connection to 127.0.0.1:port speaking MDB words as the library's tcp: line does.
class WordSocket {
public:
    explicit WordSocket(uint16_t port);
    ~WordSocket();
    WordSocket(const WordSocket&) = delete;
    WordSocket& operator=(const WordSocket&) = delete;

    bool sendWords(const std::vector<uint16_t>& words);
    bool sendBytes(const std::vector<uint8_t>& bytes);
    // Reads words up to and with the first that has the mode bit, waiting at most ms for each.
    std::vector<uint16_t> readReply(int ms = 5000);
    // True when the other side closed the connection within ms.
    bool closedWithin(int ms);
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// An MDB block as the master sends it: the address byte with the mode bit, data, the CHK.
std::vector<uint16_t> block(std::vector<uint8_t> bytes);

} // namespace velt::testkit
