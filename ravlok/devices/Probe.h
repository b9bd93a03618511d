#pragma once

#include "devices/DeviceSession.h"

#include <memory>
#include <string>

namespace ravlok::devices {

struct ProbeResult {
    int result = 0;       // MDB_OK, MDB_ERR_NO_RESPONSE (nothing answered), MDB_ERR_IO, ...
    bool present = false; // something answered at the address
    bool usable = false;  // a supported kind whose session initialised
    std::string manufacturerCode;
    std::unique_ptr<DeviceSession> session; // the Ready session of a usable device
};

// Looks at one bus address (0-15): RESET and POLL, up to three tries; then, for a supported kind,
// runs its session's initialisation.
ProbeResult probeAddress(link::MdbLink& link, Ledger& ledger, int busAddress);

} // namespace ravlok::devices
