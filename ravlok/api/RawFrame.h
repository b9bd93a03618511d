#pragma once

#include "link/Transport.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::api {

// One MDB command typed by hand in the debug window.
struct RawFrameResult {
    int code = 0; // MDB_OK, or why it failed (bus closed, no reply, ...)
    link::Outcome outcome = link::Outcome::Timeout;
    std::vector<uint8_t> reply; // the reply's data without the CHK (Outcome::Data only)
};

// Sends request (the address byte, then the data; the link adds the CHK) on the open bus and
// reads its reply, under the library's lock and through the same link as every other command,
// so it never cuts into another transaction and shows in the trace like any. Sent once: a
// command typed by hand is not repeated behind the user's back. What it does to a device (coins
// paid out, a bill stacked) is not counted by the library; the device windows see it on their
// next read.
RawFrameResult sendRawFrame(std::span<const uint8_t> request);

} // namespace ravlok::api
