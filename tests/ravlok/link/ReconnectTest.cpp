// A network or USB line that drops and comes back, on a virtual clock: every exchange fails at
// once while it is down, reconnections are tried with a pause that doubles up to its bound, and
// the exchanges go through the new connection once it is back.
#include "link/Reconnect.h"
#include "Ravlok32.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ravlok::link;

namespace {

// The far end as a bridge on the network is: it answers every request with an ACK while its
// cable is in, and every connection made to it dies when the cable is pulled.
struct Bridge {
    bool pluggedIn = true;
    int generation = 0; // connections made before this one died with a pull
    int connects = 0;   // connection attempts, failed ones included
    int exchanges = 0;  // requests that reached it
};

class BridgeLine : public Transport {
public:
    BridgeLine(Bridge& bridge) : m_bridge(bridge), m_generation(bridge.generation) {}
    Exchange transact(std::span<const uint8_t>) override {
        Exchange ex;
        if (!m_bridge.pluggedIn || m_generation != m_bridge.generation) {
            ex.outcome = Outcome::Disconnected;
            return ex;
        }
        ++m_bridge.exchanges;
        ex.outcome = Outcome::Ack;
        return ex;
    }
    int busReset() override { return MDB_ERR_UNSUPPORTED; }
    int setAuxOutputs(uint8_t, uint8_t) override { return MDB_ERR_NO_AUX_OUTPUTS; }
    std::string describe() const override { return "bridge at 10.0.0.5:5000"; }

private:
    Bridge& m_bridge;
    int m_generation;
};

struct ReconnectTest : testing::Test {
    Bridge bridge;
    uint64_t nowUs = 1'000'000;
    std::vector<std::string> notes;
    std::shared_ptr<LineHealth> health = std::make_shared<LineHealth>();
    std::unique_ptr<ReconnectingTransport> line;

    void SetUp() override {
        line = std::make_unique<ReconnectingTransport>(
            std::make_unique<BridgeLine>(bridge),
            [this](int& error, std::string& detail) -> std::unique_ptr<Transport> {
                ++bridge.connects;
                if (!bridge.pluggedIn) {
                    error = MDB_ERR_PORT_OPEN;
                    detail = "connection refused";
                    return nullptr;
                }
                return std::make_unique<BridgeLine>(bridge);
            },
            [this](const std::string& text) { notes.push_back(text); }, health,
            [this] { return nowUs; });
    }
    Outcome poll() {
        const uint8_t request[] = {0x0B};
        return line->transact(request).outcome;
    }
    void pull() {
        bridge.pluggedIn = false;
        ++bridge.generation;
    }
    void afterMs(uint64_t ms) { nowUs += ms * 1000; }
};

} // namespace

TEST_F(ReconnectTest, ALostLineIsSaidAndEveryExchangeFailsAtOnce) {
    EXPECT_EQ(poll(), Outcome::Ack);
    pull();
    EXPECT_EQ(poll(), Outcome::Disconnected);
    const LineHealth::View lost = health->view();
    EXPECT_TRUE(lost.lost);
    EXPECT_NE(lost.why.find("bridge at 10.0.0.5:5000"), std::string::npos) << lost.why;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("line lost: ")) << notes[0];

    // Before the first pause is over nothing is tried: the exchanges fail without waiting.
    for (int i = 0; i < 10; ++i) {
        afterMs(20);
        EXPECT_EQ(poll(), Outcome::Disconnected);
    }
    EXPECT_EQ(bridge.connects, 0);
    EXPECT_EQ(line->retryBudget(), std::chrono::milliseconds(100));
}

TEST_F(ReconnectTest, ThePauseBetweenTriesDoublesUpToItsBound) {
    pull();
    poll();
    // The tries come at these times after the loss, polled every 50 ms in between.
    const uint64_t expected[] = {250, 750, 1750, 3750, 7750, 15750, 23750, 31750};
    uint64_t elapsed = 0;
    std::vector<uint64_t> tries;
    while (elapsed < 32000) {
        afterMs(50);
        elapsed += 50;
        const int before = bridge.connects;
        EXPECT_EQ(poll(), Outcome::Disconnected);
        if (bridge.connects != before)
            tries.push_back(elapsed);
    }
    EXPECT_EQ(tries, std::vector<uint64_t>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(health->view().attempts, 8);
    EXPECT_NE(notes.back().find("reconnect 8 failed: connection refused; next try in 8 s"),
              std::string::npos)
        << notes.back();
}

TEST_F(ReconnectTest, BackItCarriesTheExchangesAgain) {
    pull();
    poll();
    afterMs(300);
    poll(); // the first try fails
    bridge.pluggedIn = true;
    afterMs(400);
    EXPECT_EQ(poll(), Outcome::Disconnected); // the next try is not due yet
    afterMs(100);
    EXPECT_EQ(poll(), Outcome::Ack); // tried, connected, and the request went through
    EXPECT_EQ(bridge.connects, 2);
    EXPECT_EQ(bridge.exchanges, 1);
    const LineHealth::View back = health->view();
    EXPECT_FALSE(back.lost);
    EXPECT_EQ(back.reconnects, 1u);
    EXPECT_TRUE(notes.back().starts_with("line back: bridge at 10.0.0.5:5000 after 2 tries"))
        << notes.back();

    // A second loss starts over with the short pause.
    pull();
    EXPECT_EQ(poll(), Outcome::Disconnected);
    bridge.pluggedIn = true;
    afterMs(250);
    EXPECT_EQ(poll(), Outcome::Ack);
    EXPECT_EQ(health->view().reconnects, 2u);
}
