// The changer session on its own, over a line a test can cut.
#include "devices/ChangerSession.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <gtest/gtest.h>

using namespace ravlok;
using devices::ChangerSession;

namespace {

// The simulated bus behind a framer, and a switch that makes the line fail.
class CuttableLine : public link::Transport {
public:
    // The raw pointer must be taken before the bus is moved into the framer, as bus is empty
    // afterwards. The framer then owns the bus and with it the changer, so the pointer is good for
    // as long as this line exists.
    CuttableLine() {
        auto bus = std::make_unique<sim::SimBus>();
        changer = static_cast<sim::SimChanger*>(&bus->attach(std::make_unique<sim::SimChanger>()));
        m_framer = std::make_unique<link::WordFramer>(std::move(bus), link::kBusTiming);
    }
    link::Exchange transact(std::span<const uint8_t> request) override {
        // Returns before the framer is reached, so the simulated changer never sees the request
        // and its tubes cannot change while the line is cut.
        if (cut)
            return {link::Outcome::Disconnected, {}, {}, {}, 0, 0};
        return m_framer->transact(request);
    }
    int busReset() override { return m_framer->busReset(); }
    int setAuxOutputs(uint8_t, uint8_t) override { return MDB_ERR_NO_AUX_OUTPUTS; }
    std::string describe() const override { return "cuttable line"; }

    bool cut = false;
    sim::SimChanger* changer = nullptr;

private:
    std::unique_ptr<link::WordFramer> m_framer;
};

// The order of the members matters: each is built from those above it, and destruction runs the
// other way, so the session goes before the link and ledger it was given.
struct Rig {
    CuttableLine line;
    link::MdbLink link{line, nullptr};
    devices::Ledger ledger;
    ChangerSession session{link, ledger};
};

TEST(ChangerSession, ACutLineIsAnInterfaceFaultAndNothingIsPaid) {
    Rig rig;
    ASSERT_EQ(rig.session.start(), MDB_OK);
    ASSERT_EQ(rig.session.open(), MDB_OK);
    rig.line.cut = true;

    EXPECT_EQ(static_cast<uint32_t>(rig.session.poll()) & uint32_t{CHG_STATUS_COIN_ACCEPTED}, 0u);
    const TCHGPoll& r = rig.session.lastPoll();
    EXPECT_EQ(static_cast<uint32_t>(r.Status),
              uint32_t{CHG_STATUS_NO_MDB} | uint32_t{CHG_STATUS_ERROR});
    EXPECT_EQ(r.ErrorCode, MDB_ERR_IO);
    EXPECT_FALSE(rig.session.lastPollDetail().empty());

    std::array<int, 16> coins{};
    coins[0] = 1;
    EXPECT_EQ(rig.session.dispenseCoins(coins), MDB_ERR_IO);
    double amount = 1.0;
    // The amount is passed in as the sum wanted and comes back as the sum paid, which is why it
    // must drop from 1.0 to 0 on failure.
    EXPECT_EQ(rig.session.dispenseValue(amount, true), MDB_ERR_IO);
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(rig.line.changer->tubeCount(0), 40);
}

TEST(ChangerSession, WithoutPayoutCommandOrDisplayCoinsGoByDispense) {
    // The same changer with alternative payout and display off behaves as a plain one: no
    // PAYOUT, no display, coins by DISPENSE.
    Rig rig;
    // Both switches are set before start(), so the session meets a plain changer from its first
    // exchange on.
    rig.line.changer->setAlternativePayout(false);
    rig.line.changer->setDisplay(false);
    ASSERT_EQ(rig.session.start(), MDB_OK);
    EXPECT_EQ(rig.session.manufacturerCode(), "QVX");
    EXPECT_FALSE(rig.session.alternativePayout());
    EXPECT_EQ(rig.session.displayColumns(), 0);
    EXPECT_EQ(rig.session.writeDisplay(0, 1, 0, "x"), MDB_ERR_UNSUPPORTED);
    rig.session.setPayoutPollInterval(std::chrono::milliseconds(0));
    double amount = 0.15;
    // Everything asked for was paid, so the amount comes back unchanged.
    EXPECT_EQ(rig.session.dispenseValue(amount, false), MDB_OK);
    EXPECT_DOUBLE_EQ(amount, 0.15);
    EXPECT_EQ(rig.line.changer->payouts(), 0);
    EXPECT_EQ(rig.line.changer->dispenses(), 2); // one 0.10 and one 0.05
}

} // namespace
