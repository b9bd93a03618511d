/*
 * Puts coins, bills and cards into the devices under check in one of three ways: by calling the
 * simulated devices in this process, by sending text commands to velt-mdb-sim over a socket, or by
 * asking a person at the terminal. The check picks one through the factory functions at the end
 * and then talks to the Customer interface. A true result means that the insertion was made or
 * asked for, not that the device credited it, so the caller still has to poll for the event. Where
 * a simulator can be asked, enables() gives the mask the device holds, so that a setting can be
 * compared with it.
 */
#include "checker/Customer.h"

#include "api/Library.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velt::mdbcheck {

using namespace ravlok;

// The names go straight into messages and prompts ("into the change giver now"), so they carry no
// article and no capital. The switch has no default, which lets the compiler warn when an
// enumerator is added without a name.
const char* deviceName(Device d) {
    switch (d) {
    case Device::Changer:
        return "change giver";
    case Device::BillValidator:
        return "bill validator";
    case Device::CoinValidator:
        return "coin validator";
    case Device::Reader:
        return "cashless reader";
    case Device::Reader2:
        return "cashless reader 2";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

namespace {

// The simulator reached the way the debug window reaches it: under the library's lock, so that
// no transaction is half way through.
class SimulatedBusCustomer : public Customer {
public:
    bool offer(Device device, int type, const std::string&, std::string& why) override {
        auto& library = api::Library::instance();
        // Held until the method returns, since the bus and device pointers fetched below are used
        // under it.
        const auto guard = library.lock();
        sim::SimBus* bus = library.isOpen() ? library.simBus() : nullptr;
        if (!bus) {
            why = "the simulated bus is not open";
            return false;
        }
        // A device missing from the bus leaves the switch by break and gets the shared message
        // below; a device that is there returns from inside its case.
        switch (device) {
        case Device::Changer:
            if (auto* d = bus->peripheralAs<sim::SimChanger>(0x08))
                return d->insertCoin(type);
            break;
        case Device::BillValidator:
            if (auto* d = bus->peripheralAs<sim::SimBillValidator>(0x30)) {
                d->insertBill(type);
                return true;
            }
            break;
        case Device::CoinValidator:
            if (auto* d = bus->peripheralAs<sim::SimCoinValidator>(0x78)) {
                d->insertCoin(type);
                return true;
            }
            break;
        case Device::Reader:
        case Device::Reader2:
            break; // a reader takes cards, not coins
        }
        why = std::string("the simulated bus has no ") + deviceName(device);
        return false;
    }

    // Reader 1 is looked up at address 0x10 and any other number at 0x60. Only the cents count
    // here; the formatted amount is for the customers that send or print it.
    bool presentCard(int reader, int cents, const std::string&, std::string& why) override {
        auto& library = api::Library::instance();
        const auto guard = library.lock();
        sim::SimBus* bus = library.isOpen() ? library.simBus() : nullptr;
        auto* d =
            bus ? bus->peripheralAs<sim::SimCashlessReader>(reader == 1 ? 0x10 : 0x60) : nullptr;
        if (!d) {
            why = "the simulated bus has no cashless reader " + std::to_string(reader);
            return false;
        }
        // A refusal here is separate from a missing reader, so the report can tell a device that
        // is absent from one that is not enabled yet.
        if (!d->presentCard(cents)) {
            why = "the simulated reader did not take the card (it is not enabled)";
            return false;
        }
        return true;
    }

    // Gives nullopt when the bus is closed, when the device is not on it, and for the two readers.
    // The caller then has nothing to compare its setting with.
    std::optional<uint16_t> enables(Device device) override {
        auto& library = api::Library::instance();
        const auto guard = library.lock();
        sim::SimBus* bus = library.isOpen() ? library.simBus() : nullptr;
        if (!bus)
            return std::nullopt;
        if (device == Device::Changer)
            if (auto* d = bus->peripheralAs<sim::SimChanger>(0x08))
                return d->coinEnables();
        if (device == Device::BillValidator)
            if (auto* d = bus->peripheralAs<sim::SimBillValidator>(0x30))
                return d->enableMask();
        if (device == Device::CoinValidator)
            if (auto* d = bus->peripheralAs<sim::SimCoinValidator>(0x78))
                return d->coinTypeMask();
        return std::nullopt;
    }

    std::string describe() const override { return "the simulated bus (inserted by the check)"; }
};

// velt-mdb-sim's line-based command socket: one command, lines back up to "ok" or "error: ...".
class SimServerCustomer : public Customer {
public:
    // Takes over the connected descriptor: the destructor closes it, so the caller must not.
    // Copying is deleted because two owners would close the same number twice, and the second
    // close could hit a descriptor opened in the meantime.
    SimServerCustomer(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    ~SimServerCustomer() override { ::close(m_fd); }
    SimServerCustomer(const SimServerCustomer&) = delete;
    SimServerCustomer& operator=(const SimServerCustomer&) = delete;

    bool offer(Device device, int type, const std::string&, std::string& why) override {
        // Indexed by the Device value, so the order must follow the enumeration: changer 0, bill
        // validator 1, coin validator 2. The readers start at 3 and are turned away by the size
        // test. A type 3 coin for the coin validator is sent as "cv-coin 3".
        static const char* const kCommand[] = {"coin", "bill", "cv-coin"};
        if (static_cast<size_t>(device) >= std::size(kCommand)) {
            why = std::string("a ") + deviceName(device) + " takes no coins or bills";
            return false;
        }
        std::vector<std::string> lines;
        return command(std::string(kCommand[static_cast<int>(device)]) + " " + std::to_string(type),
                       lines, why);
    }

    // Asks for the simulator's status and picks the mask out of the device's line. For the
    // changer, a line beginning "changer 08:" and holding "; accepts 00FF" gives 0x00FF. Both
    // tables follow the Device order, and their texts must match the simulator's output to the
    // letter.
    std::optional<uint16_t> enables(Device device) override {
        static const char* const kPrefix[] = {
            "changer 08:", "bill validator 30:", "coin validator 78:"};
        static const char* const kField[] = {"; accepts ", "; accepts ", "; coin types "};
        std::vector<std::string> lines;
        std::string why;
        if (!command("status", lines, why))
            return std::nullopt;
        const auto i = static_cast<size_t>(device);
        if (i >= std::size(kPrefix))
            return std::nullopt;
        for (const std::string& l : lines) {
            // rfind with position 0 looks only at the start of the line, so a prefix further along
            // does not match.
            if (l.rfind(kPrefix[i], 0) != 0)
                continue;
            const size_t at = l.find(kField[i]);
            if (at == std::string::npos)
                return std::nullopt;
            unsigned mask = 0;
            // The width of 4 keeps the number within 16 bits, so the cast loses nothing. If no
            // hexadecimal digit follows the field name, the search goes on with the next line.
            if (std::sscanf(l.c_str() + at + std::strlen(kField[i]), "%4x", &mask) == 1)
                return static_cast<uint16_t>(mask);
        }
        return std::nullopt;
    }

    // The simulator is given the amount as text, for example "card 1 2.50", so the cents are not
    // needed.
    bool presentCard(int reader, int, const std::string& amount, std::string& why) override {
        std::vector<std::string> lines;
        return command("card " + std::to_string(reader) + " " + amount, lines, why);
    }

    std::string describe() const override {
        return "velt-mdb-sim at " + m_name + " (inserted by the check)";
    }

private:
    // Runs one exchange: sends the text with a newline, then gathers answer lines until "ok"
    // (true) or "error: ..." (false). Each false return sets why, and lines may then hold the part
    // of the answer that came before.
    bool command(const std::string& text, std::vector<std::string>& lines, std::string& why) {
        const std::string out = text + "\n";
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
        // whole check. A send that takes only part of the command counts as a closed socket too.
        if (::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(out.size())) {
            why = "the simulator's command socket closed";
            return false;
        }
        std::string line;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            // The five seconds run anew for each byte, so they bound a silence and not the length
            // of the whole answer. A poll error is reported like a timeout.
            if (::poll(&p, 1, 5000) <= 0) {
                why = "the simulator did not answer '" + text + "'";
                return false;
            }
            char c = 0;
            // Reading one byte at a time means that nothing beyond the closing newline is taken
            // from the socket, so no leftover has to be kept for the next command. A result of 0
            // is the peer closing, -1 an error.
            if (::recv(m_fd, &c, 1, 0) != 1) {
                why = "the simulator's command socket closed";
                return false;
            }
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == "ok")
                return true;
            if (line.rfind("error: ", 0) == 0) {
                // 7 is the length of "error: ", which leaves just the simulator's reason.
                why = "the simulator refused '" + text + "': " + line.substr(7);
                return false;
            }
            lines.push_back(line);
            line.clear();
        }
    }

    int m_fd;
    std::string m_name;
};

// Prints what to do and returns at once with true; whether the person did it shows only when the
// step's polling sees the event or runs out of time.
class PromptCustomer : public Customer {
public:
    bool offer(Device device, int type, const std::string& value, std::string&) override {
        hintOnce();
        const char* what = device == Device::BillValidator ? "a bill" : "a coin";
        std::printf("\n  >>> Insert %s of type %d (%s) into the %s now.\n", what, type,
                    value.c_str(), deviceName(device));
        // Standard output may be buffered, and the prompt has to be visible before the wait for
        // the coin begins.
        std::fflush(stdout);
        return true;
    }
    bool presentCard(int reader, int, const std::string& amount, std::string&) override {
        hintOnce();
        std::printf("\n  >>> Present a card holding at least %s at cashless reader %d now.\n",
                    amount.c_str(), reader);
        std::fflush(stdout);
        return true;
    }
    std::string describe() const override {
        return "a person at the terminal (against velt-mdb-sim, --sim-control HOST:PORT lets "
               "the check do it)";
    }

private:
    // A station checked against velt-mdb-sim by mistake would wait for every coin in turn.
    void hintOnce() {
        if (m_hinted)
            return;
        // Set before printing, so later prompts of this object go without the hint.
        m_hinted = true;
        std::printf("\n  (Each coin, bill or card is waited for; --insert-wait sets how long. "
                    "Against velt-mdb-sim, give its command socket with --sim-control HOST:PORT "
                    "and the check puts them in itself.)\n");
    }
    bool m_hinted = false;
};

} // namespace

std::unique_ptr<Customer> simulatedBusCustomer() {
    return std::make_unique<SimulatedBusCustomer>();
}

// Accepts a bare port, which keeps the loopback host, or HOST:PORT. The split is at the last colon
// because an IPv6 host has colons of its own; such a host is written in brackets, and they are
// removed since getaddrinfo expects the bare form. Success is told by the returned pointer, as why
// may hold text even then.
std::unique_ptr<Customer> simServerCustomer(const std::string& endpoint, std::string& why) {
    std::string host = "127.0.0.1";
    std::string port = endpoint;
    if (const size_t colon = endpoint.rfind(':'); colon != std::string::npos) {
        host = endpoint.substr(0, colon);
        port = endpoint.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int g = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); g != 0) {
        why = endpoint + ": " + ::gai_strerror(g);
        return nullptr;
    }
    int fd = -1;
    // Set beforehand for the case that no address yields a connection attempt; a failed connect
    // replaces it with its own reason.
    why = endpoint + ": no address";
    // Tries the addresses in the order given and stops at the first that connects. Setting fd back
    // to -1 after a failed connect is what lets the loop go on.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd >= 0 && ::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            // The error text is built before close, which may change errno.
            why = endpoint + ": " + std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0)
        return nullptr;
    // From here the object owns the descriptor and closes it.
    return std::make_unique<SimServerCustomer>(fd, endpoint);
}

std::unique_ptr<Customer> promptCustomer() {
    return std::make_unique<PromptCustomer>();
}

} // namespace velt::mdbcheck
