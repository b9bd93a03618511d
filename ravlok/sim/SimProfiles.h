#pragma once

#include "sim/SimPeripheral.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ravlok::sim {

// A real device as the simulator plays it: the replies it was published to send, byte for byte,
// and the habits that go with them. The table lives in SimProfiles.cpp, each row with its
// source.
struct DeviceProfile {
    enum class Kind { Changer, BillValidator, Reader };

    const char* name = "";   // for --profile and the debug window: "changer-ru-level3"
    const char* device = ""; // what it is, in words
    Kind kind = Kind::Changer;
    uint8_t address = 0;

    // Changer and bill validator: the SETUP reply. Reader: READER CONFIG DATA (01 first).
    std::vector<uint8_t> setup;
    // EXPANSION IDENTIFICATION reply, or the reader's PERIPHERAL ID (09 first); empty: none.
    std::vector<uint8_t> identity;

    // Changer: TUBE STATUS at power-up, as long as the device sends it (full flags, then the
    // counts of as many types as it reports).
    std::vector<uint8_t> tubeStatus;
    // Changer: after a PAYOUT, PAYOUT VALUE POLL answers 02 for ever, never the ACK of a finished
    // payout; PAYOUT STATUS keeps the true count.
    bool payoutValueForEver = false;

    // Bill validator: the POLL replies as a bill comes in, the last one with its escrow byte;
    // then those after ESCROW (stack), the last one with its stacked byte.
    std::vector<std::vector<uint8_t>> billIn;
    std::vector<std::vector<uint8_t>> billStacked;

    // Reader: SETUP config data and REQUEST ID get an ACK, the answer comes on a later POLL.
    bool answersOnPoll = false;
    // Reader: BEGIN SESSION as it sends it for a card (funds included).
    std::vector<uint8_t> beginSession;
    // Reader: END SESSION comes as the direct answer to SESSION COMPLETE, not on a POLL.
    bool endsDirectly = false;
};

const std::vector<DeviceProfile>& deviceProfiles();
// Null for a name no profile has.
const DeviceProfile* findProfile(const std::string& name);
// The names, comma separated, for usage texts and errors.
std::string profileNames();

// The simulated device that plays a profile, at its address.
std::unique_ptr<SimPeripheral> makeProfileDevice(const DeviceProfile& profile);

} // namespace ravlok::sim
