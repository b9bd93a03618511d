/*
 * Turns a line of text into an operation on the simulated devices and a reply in text. runCommand
 * splits the line at white space, finds the first word in kCommands and runs that entry with the
 * remaining words. Commands for one kind of device go through with or reader, which check the
 * argument count, take the rack lock, find the device and call the entry's function while the lock
 * is held. Errors travel back as an ordinary CommandReply, and formatReply gives each reply its
 * closing line.
 */
#include "simserver/Commands.h"

#include "simserver/Judge.h"
#include "simserver/SimRack.h"

#include "sim/SimBillValidator.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace velt::mdbsim {

using ravlok::sim::SimBillValidator;
using ravlok::sim::SimCashlessReader;
using ravlok::sim::SimChanger;
using ravlok::sim::SimCoinValidator;
using ravlok::sim::SimPeripheral;
using Args = std::vector<std::string>;

namespace {

// Pairs the word a user types with the byte the device reports. The same table serves the lookup,
// the help list and the error message, so a new row reaches all three.
struct NamedCode {
    const char* name;
    uint8_t code;
};

// Status codes the changer can be made to report once (MDB changer POLL status bytes).
const NamedCode kChangerStatus[] = {
    {"busy", 0x0A},      {"no-credit", 0x03},    {"tube-sensor", 0x04},  {"double-arrival", 0x05},
    {"unplugged", 0x06}, {"tube-jam", 0x07},     {"rom-checksum", 0x08}, {"routing-error", 0x09},
    {"coin-jam", 0x0C},  {"coin-removal", 0x0D},
};

// Status codes the bill validator can be made to report once.
const NamedCode kBillStatus[] = {
    {"motor", 0x01},        {"sensor", 0x02},           {"busy", 0x03},
    {"rom-checksum", 0x04}, {"jammed", 0x05},           {"bill-removed", 0x07},
    {"cashbox-out", 0x08},  {"disabled", 0x09},         {"invalid-escrow", 0x0A},
    {"rejected", 0x0B},     {"credited-removal", 0x0C},
};

// Success paths return a plain CommandReply{}, so clearing ok here is what marks a failure.
CommandReply fail(std::string why) {
    CommandReply r;
    r.ok = false;
    r.error = std::move(why);
    return r;
}

// Takes the whole text as a decimal number from low to high, both included. from_chars accepts
// neither leading blanks nor a plus sign, and p == end refuses trailing characters, so "+5" and
// "5x" fail. When only the range check fails, value already holds the number, so use it only after
// a true result.
bool toInt(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= low && value <= high;
}

// Words are compared exactly, so "ON" is refused. On a false result the variable keeps what the
// caller put there.
bool onOff(const std::string& text, bool& on) {
    if (text == "on" || text == "yes" || text == "1")
        on = true;
    else if (text == "off" || text == "no" || text == "0")
        on = false;
    else
        return false;
    return true;
}

std::string hex4(unsigned v) {
    char buf[8];
    // The mask keeps the text at four digits, which fits the buffer: 0x1F gives "001F".
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

// The master writes the display: whatever it sent must not break the line protocol.
std::string printable(const std::string& text) {
    // Each byte outside 0x20 to 0x7E becomes one dot, so the length stays the same and a newline
    // in the display text cannot split a status line in two.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '.';
    return out;
}

std::string names(const NamedCode* begin, const NamedCode* end) {
    std::string out;
    // The separator goes in front of each name but the first, so the list has no trailing comma.
    // end is one past the last entry.
    for (const NamedCode* c = begin; c != end; ++c)
        out += (out.empty() ? "" : ", ") + std::string(c->name);
    return out;
}

// Runs f on the device, or fails when it is not on the bus; with count arguments after the
// command exactly.
template <class Device, class F>
CommandReply with(ControlTarget& t, Device* (SimRack::*get)() const, const char* what,
                  const Args& args, size_t count, F f) {
    // Checked before the lock is taken, so a mistyped command does not wait for the rack. It also
    // guarantees that f finds the arguments it indexes.
    if (args.size() != count)
        return fail("takes " + std::to_string(count) + " argument(s); see help");
    // The guard lives until f has returned: finding the device and working on it happen under one
    // hold of the lock.
    auto guard = t.rack.lock();
    // get points to the SimRack member function that returns this kind of device, or null when it
    // is not fitted.
    Device* d = (t.rack.*get)();
    if (!d)
        return fail(std::string("no ") + what + " on this bus");
    return f(*d);
}

// Fills in the device type, getter and name for with. f is a plain function pointer, so the
// lambdas given to it must capture nothing; they get the arguments as their second parameter.
CommandReply changer(ControlTarget& t, const Args& a, size_t n,
                     CommandReply (*f)(SimChanger&, const Args&)) {
    return with(t, &SimRack::changer, "change giver", a, n, [&](SimChanger& d) { return f(d, a); });
}
CommandReply bills(ControlTarget& t, const Args& a, size_t n,
                   CommandReply (*f)(SimBillValidator&, const Args&)) {
    return with(t, &SimRack::billValidator, "bill validator", a, n,
                [&](SimBillValidator& d) { return f(d, a); });
}
CommandReply coins(ControlTarget& t, const Args& a, size_t n,
                   CommandReply (*f)(SimCoinValidator&, const Args&)) {
    return with(t, &SimRack::coinValidator, "coin validator", a, n,
                [&](SimCoinValidator& d) { return f(d, a); });
}

// A reader command: an optional reader number (1 or 2, else 1) and then count arguments.
CommandReply reader(ControlTarget& t, const Args& a, size_t count,
                    CommandReply (*f)(SimCashlessReader&, const Args&)) {
    int number = 1;
    Args rest = a;
    // One word more than count means that the first is the reader number. With count 1, "2 5.00"
    // picks reader 2 and leaves "5.00", while "5.00" alone stays with reader 1.
    if (a.size() == count + 1) {
        if (!toInt(a[0], 1, 2, number))
            return fail("the reader is 1 (at 10) or 2 (at 60)");
        rest.erase(rest.begin());
    }
    // Refuses every other number of words. Past this point rest holds exactly count arguments.
    if (rest.size() != count)
        return fail("takes [1|2] and " + std::to_string(count) + " argument(s); see help");
    auto guard = t.rack.lock();
    SimCashlessReader* d = t.rack.reader(number);
    if (!d)
        return fail("no cashless reader " + std::to_string(number) + " on this bus");
    // f gets the arguments without the reader number, so its a[0] means the same in both forms.
    return f(*d, rest);
}

// An amount as the customer says it, "5" or "5.00": cents, up to 2 decimal places.
bool centsArg(const std::string& text, int& cents) {
    const size_t dot = text.find('.');
    // Without a dot, substr gets npos as its length and takes the whole text.
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (fraction.size() > 2)
        return false;
    // Padding on the right gives the digits their decimal weight: "5.5" means 550 cents, and both
    // "5" and "5." mean 500.
    fraction.resize(2, '0');
    int units = 0;
    int hundredths = 0;
    // An empty whole part fails in toInt, so ".50" is refused. The limit of 1,000,000 units keeps
    // the sum below at 100,000,099 or less, which a 32-bit int holds.
    if (!toInt(whole, 0, 1'000'000, units) || !toInt(fraction, 0, 99, hundredths))
        return false;
    cents = units * 100 + hundredths;
    return true;
}

// The way back from centsArg for amounts from zero up: 505 gives "5.05", where %02d keeps the zero
// after the point.
std::string centsText(int cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d", cents / 100, cents % 100);
    return buf;
}

// The address is only a label for the text. The caller has to pair it with the right reader.
std::string readerState(const char* address, const SimCashlessReader& d) {
    return std::string("cashless reader ") + address + ": " +
           (d.answering() ? "answering" : "muted") + "; " +
           SimCashlessReader::stateName(d.state()) +
           (d.cardPresent() ? "; card " + centsText(d.balance()) : std::string("; no card")) +
           "; sold " + std::to_string(d.vendsSold()) + " (" + centsText(d.soldCents()) +
           "), denied " + std::to_string(d.vendsDenied()) + ", cash sales " +
           std::to_string(d.cashSales()) + " (" + centsText(d.cashCents()) + ")";
}

// Does not check that a[i] exists; the caller's argument count has to ensure it. The range is that
// of coin and bill types in commands, while the tube commands check against kTypes.
bool typeArg(const Args& a, size_t i, int& type) {
    return toInt(a[i], 0, 15, type);
}

// The peripheral a mute or unmute names.
SimPeripheral* deviceNamed(SimRack& rack, const std::string& name) {
    if (name == "changer" || name == "chg")
        return rack.changer();
    if (name == "bill" || name == "blv")
        return rack.billValidator();
    if (name == "validator" || name == "cv")
        return rack.coinValidator();
    if (name == "reader")
        return rack.reader(1);
    if (name == "reader2")
        return rack.reader(2);
    // An unknown name gives null just as a device that is not fitted does, so setAnswering has one
    // message for both.
    return nullptr;
}

CommandReply setAnswering(ControlTarget& t, const Args& a, bool on) {
    if (a.size() != 1)
        return fail("name a device: changer, bill, validator, reader or reader2");
    // Taken before the lookup and held through setAnswering on the device, as in with. This path
    // cannot use with because the name decides the kind of device at run time.
    auto guard = t.rack.lock();
    SimPeripheral* p = deviceNamed(t.rack, a[0]);
    if (!p)
        return fail("no device '" + a[0] +
                    "' on this bus (changer, bill, validator, reader, reader2)");
    p->setAnswering(on);
    return {};
}

std::string changerState(const SimChanger& d) {
    std::string tubes;
    // Each tube reads type:count/capacity, with "!" after a faulty one, as in "0:12/80 1:5/60!".
    for (int t = 0; t < SimChanger::kTypes; ++t) {
        tubes += (t ? " " : "") + std::to_string(t) + ":" + std::to_string(d.tubeCount(t)) + "/" +
                 std::to_string(d.tubeCapacity(t));
        if (d.tubeFaulty(t))
            tubes += "!";
    }
    return "changer 08: " + std::string(d.answering() ? "answering" : "muted") + "; tubes " +
           tubes + "; accepts " + hex4(d.coinEnables()) + ", by hand " + hex4(d.manualEnables()) +
           (d.busy() ? "; paying out" : "") + "; display \"" + printable(d.displayLine()) + "\"";
}

std::string billState(const SimBillValidator& d) {
    // The test below asks whether a bill is there, not for its value, so a bill of type 0 shows as
    // "type 0" and not as empty.
    const auto escrow = d.billInEscrow();
    return "bill validator 30: " + std::string(d.answering() ? "answering" : "muted") +
           "; stacker " + std::to_string(d.stackerCount()) + "/" +
           std::to_string(SimBillValidator::kStackerCapacity) + "; escrow " +
           (escrow ? "type " + std::to_string(*escrow) : std::string("empty")) + "; accepts " +
           hex4(d.enableMask()) + ", escrow " + hex4(d.escrowMask()) +
           (d.jammed() ? "; jammed" : "") + (d.cashBoxOut() ? "; cash box out" : "");
}

std::string coinValidatorState(const SimCoinValidator& d) {
    const auto& s = d.settings();
    return "coin validator 78: " + std::string(d.answering() ? "answering" : "muted") +
           "; coin types " + hex4(d.coinTypeMask()) + "; settings enable " + hex4(s.enable) +
           ", to cash box " + hex4(s.toCashBox) + ", cash box slot " + std::to_string(s.cashBox);
}

CommandReply status(ControlTarget& t, const Args& a) {
    if (!a.empty())
        return fail("takes no arguments");
    CommandReply r;
    // One hold of the lock covers all the devices, so the lines describe the same moment. The
    // state functions do not lock by themselves and depend on this.
    auto guard = t.rack.lock();
    // A device that is not fitted adds no line.
    if (auto* d = t.rack.changer())
        r.lines.push_back(changerState(*d));
    if (auto* d = t.rack.billValidator())
        r.lines.push_back(billState(*d));
    if (auto* d = t.rack.coinValidator())
        r.lines.push_back(coinValidatorState(*d));
    if (auto* d = t.rack.reader(1))
        r.lines.push_back(readerState("10", *d));
    if (auto* d = t.rack.reader(2))
        r.lines.push_back(readerState("60", *d));
    // Wire time belongs to the target and not to a device, so this line appears even on an empty
    // bus.
    r.lines.push_back(std::string("wire time ") + (t.wireTime ? "on" : "off"));
    return r;
}

// Declared ahead because kCommands refers to help, and help in turn walks through kCommands.
CommandReply help(ControlTarget&, const Args&);

// Each entry gives the name, the argument text, the help text and the function to run. Help prints
// them in this order. Nothing checks the argument text against the function, so the count passed
// to the helper and the messages have to be kept in step with it by hand.
const std::vector<CommandSpec> kCommands = {
    {"help", "", "this list", help},
    {"status", "", "what each device holds, its enables, and whether it answers", status},
    {"coin", "TYPE", "changer: a coin of TYPE (0-15) goes in; types 0-5 exist",
     [](ControlTarget& t, const Args& a) {
         // The count of 1 passed here is what makes a[0] valid in the inner function. The inner a
         // is that function's own parameter and hides the outer one.
         return changer(t, a, 1, [](SimChanger& d, const Args& a) {
             int type = 0;
             if (!typeArg(a, 0, type))
                 return fail("a coin type is 0-15");
             d.insertCoin(type);
             return CommandReply{};
         });
     }},
    {"reject", "TYPE", "changer: a coin of TYPE comes back out (routing 11)",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 1, [](SimChanger& d, const Args& a) {
             int type = 0;
             if (!typeArg(a, 0, type))
                 return fail("a coin type is 0-15");
             d.rejectCoin(type);
             return CommandReply{};
         });
     }},
    {"slug", "", "changer: a slug goes in and is returned",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 0, [](SimChanger& d, const Args&) {
             d.insertSlug();
             return CommandReply{};
         });
     }},
    {"lever", "", "changer: the escrow (return) lever is pressed",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 0, [](SimChanger& d, const Args&) {
             d.pressEscrowLever();
             return CommandReply{};
         });
     }},
    {"dispense", "TYPE", "changer: one coin of TYPE is paid out by hand",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 1, [](SimChanger& d, const Args& a) {
             int type = 0;
             if (!typeArg(a, 0, type))
                 return fail("a coin type is 0-15");
             // The command checks only the number; the device decides whether it can pay out, and
             // its refusal becomes the error.
             if (!d.dispenseByHand(type))
                 return fail("manual dispense is off for that type or its tube is empty");
             return CommandReply{};
         });
     }},
    {"tube-fault", "TYPE on|off", "changer: the tube of TYPE is faulty, or no longer",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 2, [](SimChanger& d, const Args& a) {
             int type = 0;
             bool on = false;
             // A tube must exist to be faulty, so the limit is kTypes - 1 and not the 15 that
             // "coin" accepts.
             if (!toInt(a[0], 0, SimChanger::kTypes - 1, type) || !onOff(a[1], on))
                 return fail("tube-fault TYPE on|off, TYPE 0-5");
             d.setTubeFault(type, on);
             return CommandReply{};
         });
     }},
    {"tube", "TYPE COUNT", "changer: the tube of TYPE holds COUNT coins",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 2, [](SimChanger& d, const Args& a) {
             int type = 0;
             int count = 0;
             // The order matters: the type has to pass its range check before tubeCapacity is
             // asked about it, and || stops at the first failure.
             if (!toInt(a[0], 0, SimChanger::kTypes - 1, type) ||
                 !toInt(a[1], 0, d.tubeCapacity(type), count))
                 return fail("tube TYPE COUNT, TYPE 0-5, COUNT up to the tube's capacity");
             d.setTubeCount(type, count);
             return CommandReply{};
         });
     }},
    {"fill", "", "changer: every tube full",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 0, [](SimChanger& d, const Args&) {
             d.fillTubes();
             return CommandReply{};
         });
     }},
    {"empty", "", "changer: every tube empty",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 0, [](SimChanger& d, const Args&) {
             d.emptyTubes();
             return CommandReply{};
         });
     }},
    {"changer-status", "NAME", "changer: reports a status once (see 'help changer-status')",
     [](ControlTarget& t, const Args& a) {
         return changer(t, a, 1, [](SimChanger& d, const Args& a) {
             // The name must match exactly. When no row does, the error lists the names from the
             // same table.
             for (const NamedCode& c : kChangerStatus)
                 if (a[0] == c.name) {
                     d.reportStatus(c.code);
                     return CommandReply{};
                 }
             return fail("a changer status is one of: " +
                         names(std::begin(kChangerStatus), std::end(kChangerStatus)));
         });
     }},
    {"bill", "TYPE", "bill validator: a bill of TYPE (0-15) is fed; types 0-6 exist",
     [](ControlTarget& t, const Args& a) {
         return bills(t, a, 1, [](SimBillValidator& d, const Args& a) {
             int type = 0;
             if (!typeArg(a, 0, type))
                 return fail("a bill type is 0-15");
             d.insertBill(type);
             return CommandReply{};
         });
     }},
    {"jam", "[on|off]", "bill validator: jammed (on if not said), or no longer",
     [](ControlTarget& t, const Args& a) {
         if (a.size() > 1)
             return fail("jam [on|off]");
         // Stands when no word follows the command, so a bare "jam" jams the validator.
         bool on = true;
         if (!a.empty() && !onOff(a[0], on))
             return fail("jam [on|off]");
         // The optional argument was checked above, so the actual size is passed as the expected
         // count and the check in with cannot fail. A capturing lambda works here because with
         // takes any callable.
         return with(t, &SimRack::billValidator, "bill validator", a, a.size(),
                     [on](SimBillValidator& d) {
                         d.setJammed(on);
                         return CommandReply{};
                     });
     }},
    {"cashbox", "out|in", "bill validator: the cash box is pulled out, or put back",
     [](ControlTarget& t, const Args& a) {
         return bills(t, a, 1, [](SimBillValidator& d, const Args& a) {
             // Both words are checked first, so the comparison below can take everything that is
             // not "out" as "in".
             if (a[0] != "out" && a[0] != "in")
                 return fail("cashbox out|in");
             d.setCashBoxOut(a[0] == "out");
             return CommandReply{};
         });
     }},
    {"stacker", "full|empty|COUNT", "bill validator: the stacker holds that many bills",
     [](ControlTarget& t, const Args& a) {
         return bills(t, a, 1, [](SimBillValidator& d, const Args& a) {
             // Stays 0 for "empty", which is neither assigned a count nor parsed as one.
             int count = 0;
             if (a[0] == "full")
                 count = SimBillValidator::kStackerCapacity;
             else if (a[0] != "empty" && !toInt(a[0], 0, SimBillValidator::kStackerCapacity, count))
                 return fail("stacker full|empty|COUNT, COUNT 0-500");
             d.setStackerCount(count);
             return CommandReply{};
         });
     }},
    {"bill-status", "NAME", "bill validator: reports a status once (see 'help bill-status')",
     [](ControlTarget& t, const Args& a) {
         return bills(t, a, 1, [](SimBillValidator& d, const Args& a) {
             for (const NamedCode& c : kBillStatus)
                 if (a[0] == c.name) {
                     // The table keeps plain bytes so that both devices can share NamedCode;
                     // reportStatus here takes the validator's own Status type.
                     d.reportStatus(static_cast<SimBillValidator::Status>(c.code));
                     return CommandReply{};
                 }
             return fail("a bill validator status is one of: " +
                         names(std::begin(kBillStatus), std::end(kBillStatus)));
         });
     }},
    {"cv-coin", "TYPE", "coin validator: a coin of TYPE (0-15) is dropped; types 0-5 exist",
     [](ControlTarget& t, const Args& a) {
         return coins(t, a, 1, [](SimCoinValidator& d, const Args& a) {
             int type = 0;
             if (!typeArg(a, 0, type))
                 return fail("a coin type is 0-15");
             d.insertCoin(type);
             return CommandReply{};
         });
     }},
    {"cv-reject", "NUMBER [TYPE]",
     "coin validator: a coin comes back with reject NUMBER (0-255), of TYPE if given",
     [](ControlTarget& t, const Args& a) {
         if (a.empty() || a.size() > 2)
             return fail("cv-reject NUMBER [TYPE]");
         // Capturing a by reference works because with runs the lambda before it returns, while
         // the arguments still exist. The size was limited to one or two above, so passing it as
         // the count satisfies the check in with.
         return with(
             t, &SimRack::coinValidator, "coin validator", a, a.size(), [&a](SimCoinValidator& d) {
                 int number = 0;
                 // Passed on as -1 when no type is given, which keeps that case apart from type 0.
                 int type = -1;
                 // The size is tested before typeArg reads a[1], which does not exist when only a
                 // number was given.
                 if (!toInt(a[0], 0, 255, number) || (a.size() == 2 && !typeArg(a, 1, type)))
                     return fail("cv-reject NUMBER [TYPE], NUMBER 0-255, TYPE 0-15");
                 // The range check above makes this narrowing lossless.
                 d.rejectCoin(static_cast<uint8_t>(number), type);
                 return CommandReply{};
             });
     }},
    {"cv-reset", "", "coin validator: restarts on its own, as after a power cut",
     [](ControlTarget& t, const Args& a) {
         return coins(t, a, 0, [](SimCoinValidator& d, const Args&) {
             d.restart();
             return CommandReply{};
         });
     }},
    {"card", "[1|2] AMOUNT",
     "cashless reader (1 if not said): a card holding AMOUNT (5.00) is presented",
     [](ControlTarget& t, const Args& a) {
         return reader(t, a, 1, [](SimCashlessReader& d, const Args& a) {
             int cents = 0;
             // Converts before the device is touched, so a malformed amount changes nothing.
             // "5.00" arrives as 500.
             if (!centsArg(a[0], cents))
                 return fail("an amount is like 5 or 5.00");
             // The state named in the error is read under the same hold of the lock as the
             // refusal.
             if (!d.presentCard(cents))
                 return fail(std::string("the reader takes a card only while enabled; it is ") +
                             SimCashlessReader::stateName(d.state()));
             return CommandReply{};
         });
     }},
    {"remove-card", "[1|2]", "cashless reader: the card is taken away (or cancel is pressed)",
     [](ControlTarget& t, const Args& a) {
         return reader(t, a, 0, [](SimCashlessReader& d, const Args&) {
             d.removeCard();
             return CommandReply{};
         });
     }},
    {"deny", "[1|2]", "cashless reader: the next vend is denied whatever the card holds",
     [](ControlTarget& t, const Args& a) {
         return reader(t, a, 0, [](SimCashlessReader& d, const Args&) {
             d.denyNextVend();
             return CommandReply{};
         });
     }},
    {"reader-error", "[1|2] CODE", "cashless reader: reports MALFUNCTION with CODE (0-255) once",
     [](ControlTarget& t, const Args& a) {
         return reader(t, a, 1, [](SimCashlessReader& d, const Args& a) {
             int code = 0;
             if (!toInt(a[0], 0, 255, code))
                 return fail("an error code is 0-255");
             // toInt has limited the code to 0-255, so the cast to a byte loses nothing.
             d.reportError(static_cast<uint8_t>(code));
             return CommandReply{};
         });
     }},
    {"reader-reset", "[1|2]", "cashless reader: restarts on its own, as after a power cut",
     [](ControlTarget& t, const Args& a) {
         return reader(t, a, 0, [](SimCashlessReader& d, const Args&) {
             d.restart();
             return CommandReply{};
         });
     }},
    {"mute", "changer|bill|validator|reader|reader2", "the device stops answering",
     [](ControlTarget& t, const Args& a) { return setAnswering(t, a, false); }},
    {"unmute", "changer|bill|validator|reader|reader2", "the device answers again",
     [](ControlTarget& t, const Args& a) { return setAnswering(t, a, true); }},
    {"wire", "on|off", "every word takes its 11 bit times at 9600 baud, ACKs are timed",
     [](ControlTarget& t, const Args& a) {
         bool on = false;
         // The size comes first because onOff reads a[0]. The same order is used in "trace".
         if (a.size() != 1 || !onOff(a[0], on))
             return fail("wire on|off");
         // A setting of the target, so the command works whatever devices are fitted.
         t.wireTime = on;
         return CommandReply{};
     }},
    {"trace", "on|off", "every block and its answer in the log, as 9-bit words in hex",
     [](ControlTarget& t, const Args& a) {
         bool on = false;
         if (a.size() != 1 || !onOff(a[0], on))
             return fail("trace on|off");
         // trace is a pointer that may be null, so it has to be tested before the write through
         // it.
         if (!t.trace)
             return fail("this server has no trace");
         *t.trace = on;
         return CommandReply{};
     }},
    {"violations", "[clear]", "the rules of MDB the master broke, with the words exchanged",
     violationsCommand},
    {"misbehave", "RULE [DEVICE] | off [RULE [DEVICE]] | list",
     "a device (all if none named) breaks a rule of MDB from now on", misbehaveCommand},
    {"quit", "", "stops the server",
     [](ControlTarget& t, const Args& a) {
         if (!a.empty())
             return fail("takes no arguments");
         // Only raises a flag. The command returns normally, so its reply can still be formatted
         // like any other.
         t.stop = true;
         return CommandReply{};
     }},
};

CommandReply help(ControlTarget&, const Args& a) {
    CommandReply r;
    // The two status names are handled before the general check, since they are the only arguments
    // help accepts.
    if (a.size() == 1 && a[0] == "changer-status") {
        r.lines.push_back(names(std::begin(kChangerStatus), std::end(kChangerStatus)));
        return r;
    }
    if (a.size() == 1 && a[0] == "bill-status") {
        r.lines.push_back(names(std::begin(kBillStatus), std::end(kBillStatus)));
        return r;
    }
    // Reached with any other word, so "help coin" is an error and not a description of that
    // command.
    if (!a.empty())
        return fail("help, help changer-status or help bill-status");
    for (const CommandSpec& c : kCommands) {
        // The first character of arguments tells whether there are any; an empty text adds no
        // blank after the name.
        std::string head = std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
        // Pads the head to 34 columns so that the help texts line up, with at least two blanks
        // between. "status" gets 28 blanks; the 42 characters of "mute" with its arguments run
        // past the column and get two.
        head.resize(std::max<size_t>(head.size() + 2, 34), ' ');
        r.lines.push_back(head + c.help);
    }
    return r;
}

} // namespace

// The table is built during static initialisation, so another file's static initialiser must not
// count on finding it filled. Afterwards the reference stays valid until the program ends.
const std::vector<CommandSpec>& commands() {
    return kCommands;
}

CommandReply runCommand(ControlTarget& target, const std::string& line) {
    // The stream splits at white space and knows no quoting, so an argument cannot contain a
    // blank. Blanks at either end of the line, and a trailing '\r', drop out.
    std::istringstream in(line);
    std::string name;
    Args args;
    in >> name;
    // Blank lines and lines that start with '#' count as successes without text, so formatReply
    // turns them into a plain "ok".
    if (name.empty() || name[0] == '#')
        return {};
    for (std::string word; in >> word;)
        args.push_back(word);
    // Names must match in full and in case; there are no abbreviations. The entry runs in the
    // caller's thread, and its reply is passed on unchanged.
    for (const CommandSpec& c : kCommands)
        if (name == c.name)
            return c.run(target, args);
    return fail("unknown command '" + name + "'; 'help' lists them");
}

std::string formatReply(const CommandReply& reply) {
    std::string out;
    // Lines are written even for a failed reply. They come before the closing line, so "ok" or
    // "error: ..." ends the reply.
    for (const std::string& l : reply.lines)
        out += l + "\n";
    out += reply.ok ? "ok\n" : "error: " + reply.error + "\n";
    return out;
}

} // namespace velt::mdbsim
