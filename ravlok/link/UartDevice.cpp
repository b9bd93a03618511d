/*
 * Opens a serial tty for exclusive use and moves raw bytes through it. open turns away whatever is
 * not a free terminal, then hands the descriptor and the original line settings to a UartDevice,
 * whose destructor puts those settings back. The descriptor is non-blocking, so the waiting
 * happens in poll calls: readSome waits against the caller's deadline, writeAll up to a second
 * each time the output buffer is full. No line settings are chosen here; a caller derives them
 * from original() and passes them to apply.
 */
#include "link/UartDevice.h"

#include "Ravlok32.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlok::link {

namespace {

// Keyed by errno values, but open also passes EBUSY itself when the lock, not ::open, finds the
// port taken.
std::string openFailure(const std::string& path, int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return path + ": no such device; check the port's path and that the interface is plugged "
                      "in";
    case EACCES:
    case EPERM:
        return path + ": permission denied; add the user to the dialout group (sudo usermod -aG "
                      "dialout $USER) and log in again";
    case EBUSY:
        return path + ": busy, held by another program (a terminal program, ModemManager, or "
                      "a second copy of this one); close it and try again";
    case EISDIR:
        return path + ": is a directory, not a serial device";
    case ENXIO:
    case ENODEV:
    case EIO:
        return path + ": no hardware answers behind this device node (" + std::strerror(err) +
               "); check that the port exists and the adapter is plugged in";
    default:
        return path + ": cannot open: " + std::strerror(err);
    }
}

} // namespace

std::unique_ptr<UartDevice> UartDevice::open(const std::string& path, int& error,
                                             std::string& detail) {
    // Preset so that every early return reports a failure; only the last step before success
    // changes it to MDB_OK.
    error = MDB_ERR_PORT_OPEN;
    if (path.empty()) {
        detail = "no device path given for the port";
        return nullptr;
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps the open
    // from waiting for a carrier and makes later reads and writes return EAGAIN. O_CLOEXEC keeps
    // programs started later from holding the descriptor, and the lock with it.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        detail = openFailure(path, errno);
        return nullptr;
    }
    // Until a UartDevice owns fd, each failure has to close it here, which also drops the lock.
    auto fail = [&](std::string text) {
        ::close(fd);
        detail = std::move(text);
        return nullptr;
    };

    // A plain file would fail isatty as well; testing for it first gives the clearer message.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fail(path + ": is a plain file, not a serial device");
    if (!isatty(fd))
        return fail(path + ": not a terminal device, so not a serial port");

    // TIOCEXCL keeps other programs from opening the port, but not root; the lock covers
    // programs that take it too, and a second open by this library.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(openFailure(path, EBUSY));
    ioctl(fd, TIOCEXCL);

    // Read before any settings are applied, since the destructor restores exactly this copy.
    termios original{};
    if (tcgetattr(fd, &original) != 0) {
        int err = errno;
        // Exclusive mode belongs to the tty, not to this descriptor, so it is cleared explicitly
        // before the close.
        ioctl(fd, TIOCNXCL);
        return fail(path + ": cannot read the line settings: " + std::strerror(err));
    }
    error = MDB_OK;
    detail.clear();
    return std::unique_ptr<UartDevice>(new UartDevice(fd, path, original));
}

UartDevice::UartDevice(int fd, std::string path, const termios& original)
    : m_fd(fd), m_path(std::move(path)), m_original(original) {}

// The settings go back while the port is still held, so that no other program opens it in between.
// TCSANOW does not wait for queued output: an owner whose last bytes must go out at the current
// speed has to drain first.
UartDevice::~UartDevice() {
    tcsetattr(m_fd, TCSANOW, &m_original);
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // releases the lock
}

// tcsetattr succeeds when any of the changes took effect, so a caller that depends on one flag has
// to read the settings back.
bool UartDevice::apply(const termios& settings, std::string& detail) {
    if (tcsetattr(m_fd, TCSANOW, &settings) == 0)
        return true;
    detail = m_path + ": cannot set the line settings: " + std::strerror(errno);
    return false;
}

long UartDevice::readSome(std::span<uint8_t> buffer,
                          std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        // Worked out anew on each pass, so that interruptions do not lengthen the wait. A deadline
        // already past becomes a zero timeout, which still picks up bytes that are waiting.
        auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        if (left < nanoseconds::zero())
            left = nanoseconds::zero();
        timespec ts{};
        // 1'250'000'000 ns left become 1 s and 250'000'000 ns.
        ts.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        pollfd p{m_fd, POLLIN, 0};
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            return 0;
        ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n > 0)
            return n;
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // With VMIN 0 a tty reads 0 when it has nothing; after poll said it was ready, that means
        // the other end hung up.
        return -1;
    }
}

bool UartDevice::writeAll(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // The kernel may take only part of the block: if it accepts 16 of 36 bytes, done is 16 and
        // the next write offers the remaining 20.
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A block is a few dozen bytes; an output buffer that stays full for a second means
            // the line is stuck.
            pollfd p{m_fd, POLLOUT, 0};
            int r = poll(&p, 1, 1000);
            if (r < 0 && errno == EINTR)
                continue;
            // poll reports error bits with a positive result too, so r alone does not prove there
            // is room.
            if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Output still queued is left alone.
void UartDevice::discardInput() {
    tcflush(m_fd, TCIFLUSH);
}

} // namespace ravlok::link
