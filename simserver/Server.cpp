/*
 * Runs the simulator from start to stop: it builds the rack, opens the sockets or the UART, serves
 * masters one after another on the calling thread, and takes commands on up to two further
 * threads. A master's words go through serveMaster to the rack, while the command threads reach
 * the same rack through a ControlTarget. The stop flag is what ties them together: whoever sets
 * it, the waits here notice within one poll interval. Threads are joined before the descriptors
 * and locals they use go away, and the rules report comes last.
 */
#include "simserver/Server.h"

#include "simserver/Control.h"
#include "simserver/Judge.h"
#include "simserver/Log.h"
#include "simserver/Serve.h"
#include "simserver/SimRack.h"
#include "simserver/StreamPort.h"

#include "Ravlok32.h"
#include "link/LinkTiming.h"
#include "link/UartWordPort.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velt::mdbsim {

using namespace ravlok;

namespace {

// The longest a wait here goes without looking at its flags again, so also about the delay between
// setting stop and the loops ending.
constexpr int kAcceptPollMs = 100;

// Waits until fd can be read or stop is set; false on stop or a failed socket.
bool waitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, kAcceptPollMs);
        if (n > 0)
            return true;
        // A timeout (n is 0) and an interrupted poll both go round again, which is where stop is
        // checked.
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Whether the master at the other end of fd has closed its side.
bool peerClosed(int fd) {
    // A zero timeout makes this a look, not a wait. POLLHUP and POLLERR are reported even though
    // they are not asked for, so a reset connection counts as closed too.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// While a master is served, every further connection is turned away at once; unless the master
// has just closed its end, in which case the newcomer is the next master (handed over in next).
void refuseOthers(int listenFd, int masterFd, const std::atomic<bool>& serving,
                  const std::atomic<bool>& stop, int& next) {
    // Runs on its own thread beside serveMaster. It ends when serving or stop changes, or once it
    // has handed a newcomer over; connections after that wait in the listen queue for the next
    // round.
    while (serving && !stop) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Looked at after the accept, so a master that closes and reconnects at once is taken
        // over, even if serveMaster has not yet noticed the old connection's end.
        if (peerClosed(masterFd)) {
            next = fd;
            return;
        }
        logLine("refused a second master from " + peerName(fd) +
                ": one master at a time is served");
        ::close(fd);
    }
}

// Each round takes one master, either the one handed over in next or a fresh accept. The refuser
// writes next while the master is served, and this thread reads it again only after the join, so
// it needs no lock.
int serveTcp(int listenFd, SimRack& rack, const WireSettings& wire, std::atomic<bool>& stop) {
    int next = -1;
    for (;;) {
        int fd = next;
        // Cleared before the new refuser starts, so that a value found later is a new connection
        // and not the one being served.
        next = -1;
        if (fd < 0) {
            if (!waitReadable(listenFd, stop))
                break;
            fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
        }
        const std::string who = peerName(fd);
        logLine("master connected from " + who);
        std::atomic<bool> serving{true};
        std::thread refuser([&] { refuseOthers(listenFd, fd, serving, stop, next); });
        {
            // The port owns fd and closes it at the end of this block. Were that to happen with
            // the refuser still running, accept4 could be given the same number and peerClosed
            // would look at the wrong connection.
            StreamPort line(fd);
            serveMaster(line, rack, wire, stop);
            // Must come before the join: the refuser would otherwise keep looping for as long as
            // no newcomer and no stop arrives.
            serving = false;
            refuser.join(); // before the line closes fd, which the refuser looks at
        }
        if (stop)
            break;
        logLine("master " + who + " went away; waiting for the next one");
    }
    // A newcomer handed over just as stop was set has no StreamPort to own it, so it is closed
    // here.
    if (next >= 0)
        ::close(next);
    return 0;
}

// Unlike TCP there is no next master to wait for, so a line that cannot be opened or that fails
// ends the server with 1.
int serveUart(const std::string& path, SimRack& rack, const WireSettings& wire,
              std::atomic<bool>& stop) {
    int error = MDB_OK;
    std::string detail;
    auto line = link::UartWordPort::open(path, error, detail);
    if (!line) {
        logLine("cannot serve on " + path + ": " + detail);
        stop = true;
        return 1;
    }
    logLine("serving the bus on " + path + " (9600 baud, 9-bit peripheral mode)");
    serveMaster(*line, rack, wire, stop);
    // serveMaster returns for a stop or a failed line alike; the flag tells which it was.
    if (stop)
        return 0;
    logLine(path + ": the line failed");
    stop = true;
    return 1;
}

// Command connections are served one at a time; a second client waits in the listen queue until
// the first is done. The same fd serves as input and output.
void serveControlSocket(int listenFd, ControlTarget& target) {
    while (waitReadable(listenFd, target.stop)) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serveControl(fd, fd, target);
        ::close(fd);
    }
}

// Every device served, in address order.
std::string deviceList(const RackDevices& d) {
    // The rows stand in address order, which is the order of the text. With just the changer and
    // the coin validator on, the result is "change giver 08, coin validator 78".
    const std::pair<bool, const char*> kServed[] = {
        {d.changer, "change giver 08"},         {d.reader, "cashless reader 10"},
        {d.billValidator, "bill validator 30"}, {d.reader2, "cashless reader 2 60"},
        {d.coinValidator, "coin validator 78"},
    };
    std::string out;
    for (const auto& [served, name] : kServed)
        if (served)
            out += std::string(out.empty() ? "" : ", ") + name;
    return out.empty() ? "no devices" : out;
}

} // namespace

int runServer(const Options& options, std::atomic<bool>& stop) {
    SimRack rack(options.devices);
    // Done before a socket is opened or a thread started, so a refused name can simply return.
    for (const std::string& m : options.misbehave) {
        std::string why;
        if (!misbehaveAll(rack, m, why)) {
            logLine(why);
            return 1;
        }
    }
    // Both switches are atomics because the command threads hold them through target while
    // serveMaster reads them as it goes; a change takes effect from the next word.
    std::atomic<bool> wireTime{options.wireTime};
    std::atomic<bool> trace{options.trace};
    const bool uart = options.line == Options::Line::Uart;
    // An ackDeadline from the options wins over the line's own. Pacing is off for a UART, so there
    // the wire-time switch affects just the check for late ACKs.
    const WireSettings wire{wireTime,
                            options.ackDeadline.value_or(uart ? link::kUartTiming.response
                                                              : link::kStreamTiming.response),
                            !uart, &trace};
    ControlTarget target{rack, wireTime, stop, &trace};

    int listenFd = -1;
    if (!uart) {
        Endpoint e = options.listen;
        std::string why;
        listenFd = listenOn(e, why);
        if (listenFd < 0) {
            logLine("cannot listen on " + why);
            return 1;
        }
        logLine("listening on tcp:" + e.text() + " with " + deviceList(options.devices) +
                (options.wireTime ? ", wire time on" : ""));
    }
    int controlFd = -1;
    if (options.control) {
        Endpoint e = *options.control;
        std::string why;
        controlFd = listenOn(e, why);
        if (controlFd < 0) {
            logLine("cannot open the command socket on " + why);
            if (listenFd >= 0)
                ::close(listenFd);
            return 1;
        }
        logLine("commands on tcp:" + e.text());
    }

    // Both threads capture locals of this function by reference, so from here on each path must
    // join them before returning.
    std::thread control;
    if (controlFd >= 0)
        control = std::thread([&] { serveControlSocket(controlFd, target); });
    std::thread input;
    if (options.readStdin)
        input = std::thread([&] { serveControl(STDIN_FILENO, STDOUT_FILENO, target); });

    const int rc =
        uart ? serveUart(options.uartPath, rack, wire, stop) : serveTcp(listenFd, rack, wire, stop);
    // Serving can also end because the UART failed; the command threads then still need to be
    // told.
    stop = true;
    if (control.joinable())
        control.join();
    if (input.joinable())
        input.join();
    // Closed after the joins, because the control thread polls its listening socket until it ends.
    if (listenFd >= 0)
        ::close(listenFd);
    if (controlFd >= 0)
        ::close(controlFd);
    // By now no thread is left that could add to the rules, so count and report agree. A report
    // that cannot be written turns even a normal stop into exit code 1.
    if (!options.reportPath.empty()) {
        std::string why;
        if (writeRulesReport(rack, options.reportPath, why)) {
            logLine("the master's rules: " + std::to_string(rack.rules().count()) +
                    " violation(s), report in " + options.reportPath);
        } else {
            logLine(why);
            logLine("stopped");
            return 1;
        }
    }
    logLine("stopped");
    return rc;
}

} // namespace velt::mdbsim
