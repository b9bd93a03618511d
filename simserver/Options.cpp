/*
 * Turns the command line into an Options value and supplies the help text. parseOptions walks the
 * arguments once from left to right and gives up at the first bad one, with the reason in why.
 * Device, profile and misbehaviour names are checked during that walk, so an Options that is
 * returned holds names that were known. When an option is repeated, the last value counts, except
 * that profiles and misbehaviours add up.
 */
#include "simserver/Options.h"

#include "sim/Misbehave.h"
#include "sim/SimProfiles.h"

#include <charconv>
#include <sstream>

namespace velt::mdbsim {

namespace {

bool parseDevices(const std::string& list, RackDevices& d, std::string& why) {
    // The list is exact: it replaces the defaults and any earlier --devices, so "bill,reader"
    // leaves just those two on. d.profiles is not touched, so a --profile given before --devices
    // survives.
    d.changer = d.billValidator = d.coinValidator = d.reader = d.reader2 = false;
    std::istringstream in(list);
    // An empty list yields no names and so an empty bus, but an empty item, as in "bill,,reader",
    // is refused. "none" switches nothing off, so "none,bill" still has the bill validator.
    for (std::string name; std::getline(in, name, ',');) {
        if (name == "changer" || name == "chg")
            d.changer = true;
        else if (name == "bill" || name == "blv")
            d.billValidator = true;
        else if (name == "validator" || name == "cv")
            d.coinValidator = true;
        else if (name == "reader")
            d.reader = true;
        else if (name == "reader2")
            d.reader2 = true;
        else if (name != "none") {
            why = "--devices takes changer, bill, validator, reader, reader2 or none, separated by "
                  "commas; not '" +
                  name + "'";
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& why) {
    Options o;
    // Records that --listen was seen, for the check after the loop.
    bool listened = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value of the current one and moves i past it, so the loop
        // does not read it as an option. Whatever comes next is taken: "--listen --trace" makes
        // "--trace" the value, which the prefix tests then refuse.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                why = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        // Options match as whole words, so a form such as "--listen=tcp:5000" ends up as an
        // unknown argument.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--listen") {
            if (!value(v))
                return std::nullopt;
            // rfind with position 0 is a starts-with test. "tcp:5000" passes "5000" on to
            // parseEndpoint, which leaves the host at loopback.
            if (v.rfind("tcp:", 0) == 0) {
                auto e = parseEndpoint(v.substr(4), why);
                if (!e)
                    return std::nullopt;
                o.line = Options::Line::Tcp;
                o.listen = *e;
            } else if (v.rfind("uart:", 0) == 0 && v.size() > 5) {
                // The prefix is 5 characters long, so the size test above refuses a bare "uart:"
                // and the path here is never empty.
                o.line = Options::Line::Uart;
                o.uartPath = v.substr(5);
            } else {
                why = "--listen takes tcp:[HOST:]PORT or uart:PATH, not '" + v + "'";
                return std::nullopt;
            }
            listened = true;
        } else if (a == "--control") {
            if (!value(v))
                return std::nullopt;
            if (v.rfind("tcp:", 0) != 0) {
                why = "--control takes tcp:[HOST:]PORT, not '" + v + "'";
                return std::nullopt;
            }
            // parseEndpoint has already set why when it fails, so the error passes through
            // unchanged.
            auto e = parseEndpoint(v.substr(4), why);
            if (!e)
                return std::nullopt;
            o.control = *e;
        } else if (a == "--no-stdin") {
            o.readStdin = false;
        } else if (a == "--devices") {
            // The value is fetched first and parsed only if there is one; whichever step fails has
            // filled why.
            if (!value(v) || !parseDevices(v, o.devices, why))
                return std::nullopt;
        } else if (a == "--profile") {
            if (!value(v))
                return std::nullopt;
            // The lookup only proves that the name exists; what is stored is the name itself, in
            // the order given.
            if (!ravlok::sim::findProfile(v)) {
                why = "--profile takes one of " + ravlok::sim::profileNames() + "; not '" + v + "'";
                return std::nullopt;
            }
            o.devices.profiles.push_back(v);
        } else if (a == "--wire-time") {
            o.wireTime = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--ack-deadline") {
            if (!value(v))
                return std::nullopt;
            int ms = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
            // The end test refuses "50ms", ec catches text that is no number or overflows an int,
            // and the range refuses 0 and 10001.
            if (ec != std::errc() || p != v.data() + v.size() || ms < 1 || ms > 10000) {
                why = "--ack-deadline takes milliseconds, 1-10000";
                return std::nullopt;
            }
            o.ackDeadline = std::chrono::milliseconds(ms);
        } else if (a == "--misbehave") {
            if (!value(v))
                return std::nullopt;
            std::istringstream in(v);
            // Names are appended as they pass, but one unknown name fails the whole parse, so a
            // partly read list never reaches the caller.
            for (std::string name; std::getline(in, name, ',');) {
                if (!ravlok::sim::misbehaviourNamed(name)) {
                    why = "--misbehave takes " + ravlok::sim::misbehaviourList() + "; not '" +
                          name + "'";
                    return std::nullopt;
                }
                o.misbehave.push_back(name);
            }
        } else if (a == "--report") {
            // The path goes straight into the options and is not tested here; a file that cannot
            // be written shows up only when the report is written.
            if (!value(o.reportPath))
                return std::nullopt;
        } else {
            why = "unknown argument '" + a + "'; --help lists them";
            return std::nullopt;
        }
    }
    // --help lifts the need for --listen, but not the other checks: "--help" followed by an
    // unknown argument is still an error.
    if (!listened && !o.help) {
        why = "say where to serve the bus: --listen tcp:[HOST:]PORT or --listen uart:PATH";
        return std::nullopt;
    }
    return o;
}

// The profile names are put in at run time from the same call that parseOptions uses in its error,
// so the two lists agree. The options themselves are plain text here and must be kept in step with
// parseOptions by hand.
std::string usage() {
    return "usage: velt-mdb-sim --listen tcp:[HOST:]PORT | --listen uart:PATH [options]\n"
           "\n"
           "Serves the simulated change giver (08), cashless readers (10, 60), bill validator\n"
           "(30) and coin validator (78) as an MDB bus to one master at a time.\n"
           "\n"
           "  --listen tcp:[HOST:]PORT  TCP, two bytes per 9-bit word (low byte first, bit 0 of\n"
           "                            the second byte the mode bit); 127.0.0.1 unless HOST is\n"
           "                            given; port 0 takes a free port (the log names it)\n"
           "  --listen uart:PATH        a UART in 9-bit peripheral mode (mark/space parity)\n"
           "  --control tcp:[HOST:]PORT a line-based command socket (the commands of 'help')\n"
           "  --no-stdin                do not read commands from standard input\n"
           "  --devices LIST            which devices stand on the bus: changer, bill, validator,\n"
           "                            reader, reader2 (default all; 'none' for an empty bus)\n"
           "  --profile NAME            a real device in place of the simulated one at its\n"
           "                            address, as published (repeatable); NAME is one of\n"
           "                            " +
           ravlok::sim::profileNames() +
           "\n"
           "  --wire-time               words take their time at 9600 baud and the master's\n"
           "                            ACK is timed (also the command 'wire on')\n"
           "  --ack-deadline MS         how late an ACK may come with wire time on (default\n"
           "                            100 ms on TCP, 10 ms on a UART)\n"
           "  --trace                   every block and its answer in the log (also the\n"
           "                            command 'trace on')\n"
           "  --misbehave LIST          every device breaks these rules of MDB, separated by\n"
           "                            commas (the command 'misbehave list' names them)\n"
           "  --report FILE             at the stop, the rules the master broke as JUnit XML\n"
           "                            (one test case per rule)\n"
           "  --help                    this text\n";
}

} // namespace velt::mdbsim
