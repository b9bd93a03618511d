/*
 * Shows which rules the bus master broke and makes the simulated devices break rules themselves.
 * Everything goes through the SimRack: violationsCommand and writeRulesReport use its recorder,
 * while misbehaveCommand and misbehaveAll switch misbehaviours on its peripherals under the rack's
 * lock.
 */
#include "simserver/Judge.h"

#include "simserver/SimRack.h"

#include "sim/MasterRules.h"
#include "sim/Misbehave.h"

#include <fstream>

namespace velt::mdbsim {

using namespace ravlok;

namespace {

CommandReply failed(std::string why) {
    CommandReply r;
    r.ok = false;
    r.error = std::move(why);
    return r;
}

// The device a misbehave names ("changer", "bill", ...), or every device for an empty name.
std::vector<sim::SimPeripheral*> devicesNamed(SimRack& rack, const std::string& name) {
    std::vector<sim::SimPeripheral*> out;
    for (auto& p : rack.peripherals()) {
        const uint8_t a = p->address();
        // Names map to fixed bus addresses. A name that is unknown, or whose device is not on this
        // bus, yields an empty list, which misbehaveCommand turns into an error.
        const bool match = name.empty() || (name == "changer" && a == 0x08) ||
                           (name == "bill" && a == 0x30) || (name == "validator" && a == 0x78) ||
                           (name == "reader" && a == 0x10) || (name == "reader2" && a == 0x60);
        if (match)
            out.push_back(p.get());
    }
    return out;
}

} // namespace

CommandReply violationsCommand(ControlTarget& target, const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "clear") {
        target.rack.rules().clear();
        return {};
    }
    if (!args.empty())
        return failed("violations, or violations clear");
    CommandReply r;
    r.lines = sim::violationLines(target.rack.rules());
    return r;
}

CommandReply misbehaveCommand(ControlTarget& target, const std::vector<std::string>& args) {
    CommandReply r;
    if (args.size() == 1 && args[0] == "list") {
        for (const auto& m : sim::misbehaviours())
            r.lines.push_back(std::string(m.id) + ": " + m.text);
        return r;
    }
    // Held until the function returns, so a change to several devices happens under one lock; the
    // list above needs no rack and answers before it.
    auto guard = target.rack.lock();
    // A bare "off" clears every misbehaviour on every device. It has to be caught here, because
    // the general form below requires a rule after "off".
    if (args.size() == 1 && args[0] == "off") {
        for (auto& p : target.rack.peripherals())
            p->clearMisbehaviour();
        return r;
    }
    // at is the index of the rule name. "RULE bill" gives at 0 and allows 1 or 2 arguments; "off
    // RULE bill" gives at 1 and allows 2 or 3.
    const bool on = args.empty() || args[0] != "off";
    const size_t at = on ? 0 : 1;
    if (args.size() <= at || args.size() > at + 2)
        return failed("misbehave RULE [DEVICE], misbehave off [RULE [DEVICE]] or misbehave list");
    const auto m = sim::misbehaviourNamed(args[at]);
    if (!m)
        return failed("no misbehaviour '" + args[at] + "'; there are " + sim::misbehaviourList());
    const std::string device = args.size() > at + 1 ? args[at + 1] : "";
    const auto devices = devicesNamed(target.rack, device);
    if (devices.empty())
        return failed("no device '" + device +
                      "' on this bus (changer, bill, validator, reader, reader2)");
    for (auto* p : devices)
        p->setMisbehaving(*m, on);
    return r;
}

bool misbehaveAll(SimRack& rack, const std::string& name, std::string& why) {
    // The name is resolved before any device is touched, so an unknown one leaves the rack as it
    // was.
    const auto m = sim::misbehaviourNamed(name);
    if (!m) {
        why = "no misbehaviour '" + name + "'; there are " + sim::misbehaviourList();
        return false;
    }
    auto guard = rack.lock();
    for (auto& p : rack.peripherals())
        p->setMisbehaving(*m, true);
    return true;
}

bool writeRulesReport(SimRack& rack, const std::string& path, std::string& why) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << sim::rulesJunit(rack.rules(), "velt-mdb-sim: the master's rules");
    // Closing flushes the buffer, so a write error may show only now. The stream keeps its failed
    // state, so the one test below also covers a failed open.
    out.close();
    if (!out) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace velt::mdbsim
