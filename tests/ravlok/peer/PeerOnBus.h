#pragma once

// A device of the scripted peer on a simulated bus of its own, under a session whose link runs on
// a clock the test moves: what a device does over seconds (silence past its non-response time, a
// reader that answers again much later) shows without waiting for it.
#include "devices/Ledger.h"
#include "link/MdbLink.h"
#include "link/WordFramer.h"
#include "peer/MdbPeer.h"
#include "sim/SimBus.h"
#include "sim/SimPeripheral.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ravlok::testkit {

// The bus decodes the words and repeats an unacknowledged POLL reply; the device decides what
// each command does and answers.
class PeerOnBus : public sim::SimPeripheral {
public:
    explicit PeerOnBus(std::unique_ptr<PeerDevice> device)
        : SimPeripheral(device->address(), "peer", device->pollCommand()),
          m_device(std::move(device)) {}

    PeerDevice& device() { return *m_device; }
    // Blocks the device heard whose bytes (address byte, then data) began with these.
    int blocksSeen(const std::vector<uint8_t>& prefix) const {
        int n = 0;
        for (const std::vector<uint8_t>& b : m_blocks)
            n += b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
        return n;
    }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override {
        const int n = m_device->dataLength(command, dataSoFar);
        return n < 0 ? kNeedMore : n;
    }
    sim::Reply handle(uint8_t command, std::span<const uint8_t> data) override {
        std::vector<uint8_t> block{static_cast<uint8_t>(address() | command)};
        block.insert(block.end(), data.begin(), data.end());
        m_blocks.push_back(std::move(block));
        std::vector<uint8_t> reply = m_device->handle(command, data);
        if (reply.empty()) {
            m_device->ackDelivered(command, data);
            return sim::Reply::ack();
        }
        if (command == m_device->pollCommand())
            m_pollReply = reply;
        return sim::Reply::bytes(std::move(reply));
    }
    void acknowledged(uint8_t command) override {
        if (command == m_device->pollCommand())
            m_device->pollDelivered(std::exchange(m_pollReply, {}));
    }

private:
    std::unique_ptr<PeerDevice> m_device;
    std::vector<uint8_t> m_pollReply;
    std::vector<std::vector<uint8_t>> m_blocks;
};

// A session of kind Session over a PeerOnBus, the link on the test's clock.
template <class Session> struct PeerRig {
    PeerOnBus* bus = nullptr;
    std::unique_ptr<link::WordFramer> framer;
    uint64_t clockUs = 1000;
    // Each reading of the clock moves it on this much: for a call that waits on the clock itself.
    uint64_t tickUs = 0;
    std::unique_ptr<link::MdbLink> link;
    devices::Ledger ledger;
    std::unique_ptr<Session> session;

    explicit PeerRig(std::unique_ptr<PeerDevice> device) {
        auto simBus = std::make_unique<sim::SimBus>();
        bus = static_cast<PeerOnBus*>(
            &simBus->attach(std::make_unique<PeerOnBus>(std::move(device))));
        framer = std::make_unique<link::WordFramer>(std::move(simBus), link::kBusTiming);
        link =
            std::make_unique<link::MdbLink>(*framer, nullptr, [this] { return clockUs += tickUs; });
        session = std::make_unique<Session>(*link, ledger);
    }
    template <class T> T& peer() { return static_cast<T&>(bus->device()); }
    void advanceMs(int ms) { clockUs += static_cast<uint64_t>(ms) * 1000; }
};

} // namespace ravlok::testkit
