/*
 * Finds out whether anything answers at a bus address and, where its kind has a session, starts
 * one. The caller receives the session only if start() succeeds; otherwise it is destroyed here
 * and the result code remains.
 */
#include "devices/Probe.h"

#include "devices/DeviceRegistry.h"

namespace ravlok::devices {
namespace {

constexpr int kTries = 3;
constexpr uint8_t kReset = 0;

bool answered(link::Outcome o) {
    return o != link::Outcome::Timeout && o != link::Outcome::Disconnected;
}

} // namespace

ProbeResult probeAddress(link::MdbLink& link, Ledger& ledger, int busAddress) {
    ProbeResult out;
    // Bus address 1 becomes 0x08, leaving the low three bits free for the command.
    const uint8_t address = static_cast<uint8_t>(busAddress << 3);
    const DeviceKindEntry kind = deviceKindAt(busAddress);
    for (int i = 0; i < kTries && !out.present; ++i) {
        // Both commands go out even if the first is answered, as presence ends only the outer
        // loop. A silent address therefore costs six requests.
        for (uint8_t command : {kReset, kind.poll}) {
            const uint8_t request[] = {static_cast<uint8_t>(address | command)};
            const link::Exchange ex = link.transact(request, link::Repeat::Once);
            if (ex.outcome == link::Outcome::Disconnected) {
                out.result = MDB_ERR_IO;
                return out;
            }
            out.present = out.present || answered(ex.outcome);
        }
    }
    if (!out.present) {
        out.result = MDB_ERR_NO_RESPONSE;
        return out;
    }
    if (kind.make) {
        std::unique_ptr<DeviceSession> session = kind.make(link, ledger);
        out.result = session->start();
        if (out.result == MDB_OK) {
            out.usable = true;
            out.manufacturerCode = session->manufacturerCode();
            out.session = std::move(session);
        }
    }
    return out;
}

} // namespace ravlok::devices
