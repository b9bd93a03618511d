/*
 * Turns the command line into a CheckOptions and holds the help text that describes the options.
 * One pass over the arguments fills the fields, and the first problem ends it with nullopt and a
 * sentence in why. The default device list and the need for a port are settled after the pass,
 * because the options may come in any order. An option given twice keeps its last value.
 */
#include "checker/CheckOptions.h"

#include <charconv>
#include <sstream>

namespace velt::mdbcheck {

namespace {

// The number must fill the whole string, so "12x", "+5" and " 5" are refused, and so is one too
// large for an int. A number outside low to high has already been written to v when the result is
// false, so v must not be used then.
bool toInt(const std::string& s, int low, int high, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && v >= low && v <= high;
}

// Translates names into the bus addresses that the device tables of CheckRun.cpp and
// Conformance.cpp use. A name given twice stays in the list twice, which does no harm because the
// list is only searched. "changer,,bill" is refused for its empty name, while a trailing comma is
// accepted, as getline finds nothing after it. On refusal out keeps the names read so far.
bool parseExpected(const std::string& list, std::vector<int>& out, std::string& why) {
    out.clear();
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (name == "changer" || name == "chg")
            out.push_back(1);
        else if (name == "bill" || name == "blv")
            out.push_back(6);
        else if (name == "validator" || name == "cv")
            out.push_back(15);
        else if (name == "reader")
            out.push_back(2);
        else if (name == "reader2")
            out.push_back(12);
        else {
            why = "--expect takes changer, bill, validator, reader and reader2, separated by "
                  "commas; not '" +
                  name + "'";
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<CheckOptions> parseCheckOptions(const std::vector<std::string>& args,
                                              std::string& why) {
    CheckOptions o;
    bool havePort = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Moves i on to the value, so the loop does not read it again as an option. The value is
        // taken as it stands: "--report --strict" makes "--strict" the report path.
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                why = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            // The pass goes on after --help, so a wrong argument beside it is still refused.
            o.help = true;
        } else if (a == "--check") {
            // velt-mdb-tester --check hands its arguments on as they are.
        } else if (a == "--port") {
            if (!value())
                return std::nullopt;
            o.simulated = v == "sim";
            if (!o.simulated && !toInt(v, 1, 255, o.port)) {
                why = "--port takes the number of a port of the port map, 1-255 (1 = COM1), or "
                      "sim for the simulated bus";
                return std::nullopt;
            }
            havePort = true;
        } else if (a == "--report") {
            if (!value())
                return std::nullopt;
            o.reportPath = v;
        } else if (a == "--summary") {
            if (!value())
                return std::nullopt;
            o.summaryPath = v;
        } else if (a == "--allow-payout") {
            o.allowPayout = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--conformance") {
            o.conformance = true;
        } else if (a == "--insert-wait") {
            int s = 0;
            // A missing value gets the same message as a bad number: the text set here replaces
            // the one from value().
            if (!value() || !toInt(v, 1, 3600, s)) {
                why = "--insert-wait takes seconds, 1-3600";
                return std::nullopt;
            }
            o.insertWait = std::chrono::seconds(s);
        } else if (a == "--sim-control") {
            if (!value())
                return std::nullopt;
            // Both "tcp:HOST:PORT", as the port map writes it, and plain "HOST:PORT" end up as
            // HOST:PORT.
            o.simControl = v.rfind("tcp:", 0) == 0 ? v.substr(4) : v;
        } else if (a == "--expect") {
            if (!value() || !parseExpected(v, o.expected, why))
                return std::nullopt;
        } else {
            why = "unknown argument '" + a + "'; --help lists them";
            return std::nullopt;
        }
    }
    // Also reached when --expect was given an empty list, which therefore means the default:
    // changer, bill validator and coin validator.
    if (o.expected.empty())
        o.expected = {1, 6, 15};
    // --help is let through without a port, so that asking for the usage text does not end in this
    // error.
    if (!havePort && !o.help) {
        why = "say which port to check: --port N (COM<N> of Ravlok32.ini) or --port sim";
        return std::nullopt;
    }
    return o;
}

// The 30 s and the default devices are written out here, so they have to be changed together with
// CheckOptions and parseCheckOptions.
std::string checkUsage() {
    return "usage: velt-mdb-check --port N|sim [options]\n"
           "\n"
           "Opens COM<N> of the port map (section [Ports] of Ravlok32.ini), scans the change\n"
           "giver (1), the cashless readers (2, 12), the bill validator (6) and the coin\n"
           "validator (15), and checks each device found.\n"
           "\n"
           "  --port N             the port, as in Ravlok32.ini (1 = COM1); a port without a\n"
           "                       line there is refused\n"
           "  --port sim           the library's simulated bus (so is a port mapped to sim)\n"
           "  --report FILE        write the result as JUnit XML\n"
           "  --summary FILE       write the readable summary (default: FILE of --report\n"
           "                       with .txt in place of .xml)\n"
           "  --allow-payout       run the steps that move money (coins dispensed from the\n"
           "                       tubes, a bill stacked, a vend charged to a card); without\n"
           "                       it they are skipped\n"
           "  --insert-wait S      how long to wait for each coin, bill or card (default 30 s)\n"
           "  --expect LIST        the devices that must answer: changer, bill, validator,\n"
           "                       reader, reader2 (default the first three); one missing\n"
           "                       fails the check\n"
           "  --sim-control H:P    velt-mdb-sim's command socket: the check inserts the coins\n"
           "                       and bills itself (on the simulated bus it always does);\n"
           "                       without it a person inserts each one\n"
           "  --conformance        in place of the standard check: whether each device keeps\n"
           "                       MDB's link, timing and session rules and sends sane setup\n"
           "                       data, each step with its rule (moves no money; breaks the\n"
           "                       master's rules on purpose to see the device's answer)\n"
           "  --strict             a skipped step fails the check as well\n"
           "  --help               this text\n"
           "\n"
           "Exit code: 0 when no step failed, 1 when one did, 2 for wrong arguments or a port\n"
           "without a usable line.\n";
}

} // namespace velt::mdbcheck
