#pragma once

// One simulated device on its own bus, spoken to through the framer block by block, with the
// bus clock moved on by hand: what the device does over time shows without waiting for it.
#include "Ravlok32.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"

#include <chrono>
#include <memory>
#include <vector>

namespace ravlok::testkit {

using Bytes = std::vector<uint8_t>;
inline const Bytes kAckReply = {0x00};
inline const Bytes kNakReply = {0xFF};

template <class Device> struct SimDeviceRig {
    sim::SimBus* bus = nullptr;
    Device* device = nullptr;
    std::unique_ptr<link::WordFramer> framer;

    SimDeviceRig() {
        auto owned = std::make_unique<sim::SimBus>();
        bus = owned.get();
        device = static_cast<Device*>(&owned->attach(std::make_unique<Device>()));
        framer = std::make_unique<link::WordFramer>(std::move(owned), link::kBusTiming);
    }

    // The reply data, kAckReply, kNakReply or {} for silence.
    Bytes send(const Bytes& request) {
        const link::Exchange ex = framer->transact(request);
        if (ex.outcome == link::Outcome::Ack)
            return kAckReply;
        if (ex.outcome == link::Outcome::Nak)
            return kNakReply;
        return ex.data;
    }

    // Time passes with the line quiet.
    void wait(std::chrono::milliseconds time) { bus->skipTime(time); }
};

} // namespace ravlok::testkit
