// What the simulator panels' tests stand on: a simulated bus behind a framer, as the library
// holds it, offered to a panel as its debug source.
#pragma once

#include "debugwin/DebugSource.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ravlok::testing {

class SimPanelSource : public debugwin::DebugSource {
public:
    using Bytes = std::vector<uint8_t>;

    explicit SimPanelSource(std::unique_ptr<sim::SimBus> owned = std::make_unique<sim::SimBus>())
        : ring(10), simBus(owned.get()) {
        framer = std::make_unique<link::WordFramer>(std::move(owned), link::kBusTiming);
    }
    link::TraceRing& trace() override { return ring; }
    debugwin::BusView bus() override {
        return {true, true, "simulated bus", uint8_t(0), 1, "COM1 = sim"};
    }
    bool withSimulator(const std::function<void(sim::SimBus&)>& use) override {
        use(*simBus);
        return true;
    }
    // The reply data of a command, {0x00} for an ACK, {} for silence.
    Bytes send(Bytes request) {
        const link::Exchange ex = framer->transact(request);
        if (ex.outcome == link::Outcome::Ack)
            return {0x00};
        return ex.data;
    }

    link::TraceRing ring;
    sim::SimBus* simBus = nullptr;
    std::unique_ptr<link::WordFramer> framer;
};

} // namespace ravlok::testing
