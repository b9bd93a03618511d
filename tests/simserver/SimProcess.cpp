/*
 * Runs the simulator as a child process and talks to it over pipes and loopback TCP. The
 * constructor sends the child's error output to a temporary log file and polls that file until the
 * chosen ports appear in it, so a constructed object is ready for use. Commands go in through one
 * pipe and their replies come back through the other, while bus traffic takes a separate socket on
 * which each 9-bit word travels as two bytes. The block builder supplies the words that such a
 * socket sends.
 */
#include "SimProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velt::testkit {

namespace {

constexpr std::chrono::seconds kStartWait{10};

// mkstemp creates the file as well as the name, so the name stays taken after the descriptor is
// closed. The constructor opens it again for the child and the destructor removes it.
std::string tempLogPath() {
    char path[] = "/tmp/velt-mdb-sim-log-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    ::close(fd);
    return path;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& extra, const std::string& listen)
    : m_logPath(tempLogPath()) {
    // A simulator that died must fail the test, not kill it when a command is written to it.
    std::signal(SIGPIPE, SIG_IGN);
    // The child reads from in[0] and writes to out[1]; the other two ends stay here. All are
    // close-on-exec, but dup2 clears that flag on its copies, so the child keeps only its standard
    // streams. An inherited in[1] would stop it from ever seeing the end of its input.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // The first entry is the program path, which execv takes from argv[0]. Port 0 lets the system
    // pick a free port, so the real number has to be read from the log.
    std::vector<std::string> args = {VELT_MDB_SIM, "--listen", listen, "--control",
                                     "tcp:127.0.0.1:0"};
    const bool tcp = listen.rfind("tcp:", 0) == 0;
    args.insert(args.end(), extra.begin(), extra.end());
    // Everything the child needs is made before the fork: after it, in a process with threads,
    // only async-signal-safe calls are allowed (no allocation).
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here until the
    // fork.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int logFd = ::open(m_logPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (logFd < 0)
        throw std::runtime_error("cannot open " + m_logPath);
    m_pid = ::fork();
    // If execv fails, the child leaves by _exit with 127, without running the exit handlers and
    // flushing the buffers it copied from the parent.
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(logFd);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    const std::regex listening("listening on tcp:127\\.0\\.0\\.1:([0-9]+)");
    const std::regex control("commands on tcp:127\\.0\\.0\\.1:([0-9]+)");
    const auto giveUp = std::chrono::steady_clock::now() + kStartWait;
    bool serving = false;
    // The command port is needed on every kind of line, the bus port only on TCP.
    while (std::chrono::steady_clock::now() < giveUp && (!serving || !m_controlPort)) {
        const std::string text = log();
        std::smatch m;
        // On TCP a port found in an earlier round counts; on other lines the log's text alone
        // decides.
        serving = tcp ? m_port != 0 : text.find("serving the bus on") != std::string::npos;
        if (std::regex_search(text, m, listening)) {
            m_port = static_cast<uint16_t>(std::stoi(m[1]));
            serving = true;
        }
        if (std::regex_search(text, m, control))
            m_controlPort = static_cast<uint16_t>(std::stoi(m[1]));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!serving || !m_controlPort)
        throw std::runtime_error("velt-mdb-sim did not start: " + log());
}

SimProcess::~SimProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    ::close(m_in);
    ::close(m_out);
    ::unlink(m_logPath.c_str());
}

std::vector<std::string> SimProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    // With SIGPIPE ignored, a closed pipe makes write return -1. A short write counts as a failure
    // too.
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {"error: the simulator's input is closed"};
    std::vector<std::string> lines;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        size_t nl;
        // One read may bring half a line or several. Whatever follows the closing line stays in
        // m_pending for the next call: "ok\nab" returns at "ok" and keeps "ab".
        while ((nl = m_pending.find('\n')) != std::string::npos) {
            lines.push_back(m_pending.substr(0, nl));
            m_pending.erase(0, nl + 1);
            if (lines.back() == "ok" || lines.back().rfind("error: ", 0) == 0)
                return lines;
        }
        pollfd p{m_out, POLLIN, 0};
        // The short wait brings the loop back to its deadline ten times a second, even when
        // nothing arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0)
            break;
        m_pending.append(buf, static_cast<size_t>(n));
    }
    lines.push_back("error: no reply");
    return lines;
}

std::string SimProcess::statusOf(const std::string& prefix) {
    for (const std::string& l : command("status"))
        if (l.rfind(prefix, 0) == 0)
            return l;
    return {};
}

std::string SimProcess::log() const {
    std::ifstream in(m_logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool SimProcess::running() {
    int status = 0;
    // With WNOHANG, waitpid gives 0 only while the child has not ended; its pid or -1 both mean
    // false.
    return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
}

WordSocket::WordSocket(uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    // Without this, a short block could be held back until earlier data is acknowledged.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

WordSocket::~WordSocket() {
    ::close(m_fd);
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a closed
// connection into a false return.
bool WordSocket::sendBytes(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WordSocket::sendWords(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        // Low byte first, then the mode bit as 0 or 1: 0x10B goes out as 0B 01.
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back((w & 0x100) ? 1 : 0);
    }
    return sendBytes(bytes);
}

std::vector<uint16_t> WordSocket::readReply(int ms) {
    std::vector<uint16_t> words;
    uint8_t pair[2];
    size_t got = 0;
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return words;
        // Asks only for the bytes the current word still lacks, so what follows a finished reply
        // stays in the socket. The bytes 0B 00 0B 01 give 0x00B and then 0x10B, which ends the
        // reply.
        const ssize_t n = ::recv(m_fd, pair + got, 2 - got, 0);
        if (n <= 0)
            return words;
        got += static_cast<size_t>(n);
        if (got < 2)
            continue;
        got = 0;
        words.push_back(static_cast<uint16_t>(pair[0] | ((pair[1] & 1) << 8)));
        if (words.back() & 0x100)
            return words;
    }
}

bool WordSocket::closedWithin(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    // Peeking leaves waiting data for the next read. Only an orderly close gives 0; data or an
    // error gives false.
    return ::recv(m_fd, &c, 1, MSG_PEEK) == 0;
}

std::vector<uint16_t> block(std::vector<uint8_t> bytes) {
    std::vector<uint16_t> words;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        sum += bytes[i];
        words.push_back(static_cast<uint16_t>(bytes[i] | (i == 0 ? 0x100 : 0)));
    }
    // The sum is cut to eight bits and carries no mode bit: F0 20 adds up to 0x110 and gives
    // 0x010. A lone 0x0B becomes 0x10B 0x00B.
    words.push_back(static_cast<uint16_t>(sum & 0xFF));
    return words;
}

} // namespace velt::testkit
