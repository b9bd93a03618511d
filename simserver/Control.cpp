/*
 * Turns a byte stream into command lines and answers them one at a time on the calling thread.
 * serveControl waits for input, splits it at newlines, passes each full line to runCommand and
 * sends the formatted reply through writeAll before it looks at the next line. The line buffer and
 * its overflow flag outlive a single read, so a command may arrive in pieces.
 */
#include "simserver/Control.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace velt::mdbsim {

namespace {

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void serveControl(int in, int out, ControlTarget& target) {
    std::string line;
    bool tooLong = false;
    while (!target.stop) {
        pollfd p{in, POLLIN, 0};
        // The 100 ms timeout bounds how long a stop set elsewhere goes unnoticed while no input
        // arrives.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // At the end of input, a last line without its newline is dropped, not run.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c != '\n') {
                // Past the limit bytes are discarded, but the flag holds until the newline, so the
                // tail of a long line never runs as a command of its own.
                if (line.size() < kMaxLine)
                    line += c;
                else
                    tooLong = true;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            CommandReply reply;
            if (tooLong) {
                reply.ok = false;
                reply.error = "line longer than " + std::to_string(kMaxLine) + " characters";
            } else {
                reply = runCommand(target, line);
            }
            line.clear();
            tooLong = false;
            if (!writeAll(out, formatReply(reply)))
                return;
            // The command just run may have set stop; its reply is already out, and further lines
            // in buf are left unrun.
            if (target.stop)
                return;
        }
    }
}

} // namespace velt::mdbsim
