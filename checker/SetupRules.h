#pragma once

#include "checker/Customer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt::mdbcheck {

// The fields of a SETUP reply (a reader's READER CONFIG DATA) that MDB fixes.
struct SetupFacts {
    Device device = Device::Changer;
    int level = 0;
    uint16_t country = 0; // BCD as sent
    int scale = 0;
    int decimals = 0;
};

// The facts from the reply's bytes; nullopt when it is too short to hold them.
std::optional<SetupFacts> setupFacts(Device device, const std::vector<uint8_t>& reply);

// One field judged: what it says, and when it is wrong, an explanation in words: what is wrong,
// what a controller does because of it, what to change.
struct FieldVerdict {
    bool ok = true;
    std::string seen;
    std::string explanation;
};

struct SetupRule {
    const char* step; // "setup data: scale factor"
    const char* rule; // where MDB says so
    FieldVerdict (*judge)(const SetupFacts&);
};

// The setup data rules, one per field, in the order the check runs them.
const std::vector<SetupRule>& setupRules();

} // namespace velt::mdbcheck
