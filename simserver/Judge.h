#pragma once

#include "simserver/Commands.h"

#include <string>
#include <vector>

namespace velt::mdbsim {

class SimRack;

// 'violations' [clear]: what the master broke, one line each, then the totals per rule.
CommandReply violationsCommand(ControlTarget& target, const std::vector<std::string>& args);
// 'misbehave' RULE [DEVICE] | off RULE [DEVICE] | off | list: a device breaks a rule for good.
CommandReply misbehaveCommand(ControlTarget& target, const std::vector<std::string>& args);

// Switches a misbehaviour on every device of the rack; false with why for an unknown name.
bool misbehaveAll(SimRack& rack, const std::string& name, std::string& why);

// Writes the recorder's JUnit report; false with why when the file cannot be written.
bool writeRulesReport(SimRack& rack, const std::string& path, std::string& why);

} // namespace velt::mdbsim
