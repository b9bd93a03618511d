// Every real device profile of the simulator set up by the library's session and used once: a
// payout from a changer, a bill stacked from a validator, a vend sold by a reader. What counts is
// what moved at the device (coins out, bills stacked, vends sold) and that the library's books
// say the same.
#include "devices/BillValidatorSession.h"
#include "devices/CashlessSession.h"
#include "devices/ChangerSession.h"
#include "link/MdbLink.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimProfileDevices.h"
#include "sim/SimProfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace ravlok;
using devices::Money;
using sim::DeviceProfile;

// A session of kind S over the profile's device, on a clock the test moves.
template <class S, class D> struct ProfileRig {
    // Points into the bus, which framer takes over, so it is good only while framer lives. It is
    // null when the profile makes a device of another type than D, hence the check at the top of
    // each use below.
    D* device = nullptr;
    std::unique_ptr<link::WordFramer> framer;
    uint64_t clockUs = 1000;
    std::unique_ptr<link::MdbLink> link;
    devices::Ledger ledger;
    // Declared last because members are destroyed in reverse order: the session goes before the
    // ledger and link it is built on.
    std::unique_ptr<S> session;

    explicit ProfileRig(const DeviceProfile& p) {
        auto bus = std::make_unique<sim::SimBus>();
        device = dynamic_cast<D*>(&bus->attach(sim::makeProfileDevice(p)));
        framer = std::make_unique<link::WordFramer>(std::move(bus), link::kBusTiming);
        // The link reads the time through this, so a rig must stay where it was built.
        link = std::make_unique<link::MdbLink>(*framer, nullptr, [this] { return clockUs; });
        session = std::make_unique<S>(*link, ledger);
    }
    // Asks done before each poll and once more at the end, so a condition that already holds costs
    // no poll and one met by the last poll still counts. The default 40 polls move the clock by at
    // most 40 x 100,000 = 4,000,000.
    template <class F> bool pollUntil(F done, int polls = 40) {
        for (int i = 0; i < polls && !done(); ++i) {
            session->poll();
            clockUs += 100'000;
        }
        return done();
    }
};

// The coins of a small payout each changer can make from its tubes.
double payoutOf(const std::string& name) {
    return name == "changer-level2-short-tube-status" ? 5.00 : 3.00;
}

void useChanger(const DeviceProfile& p) {
    ProfileRig<devices::ChangerSession, sim::ProfileChanger> rig(p);
    ASSERT_NE(rig.device, nullptr);
    rig.session->setPayoutPollInterval(std::chrono::milliseconds(0));
    ASSERT_EQ(rig.session->start(), MDB_OK) << rig.session->detail();
    ASSERT_EQ(rig.session->open(), MDB_OK) << rig.session->detail();
    TCHGTubeStat tubes{};
    ASSERT_EQ(rig.session->tubes(tubes), MDB_OK);
    const double asked = payoutOf(p.name);
    // dispenseValue changes this to what it reports as paid; asked keeps the original sum for the
    // comparison.
    double amount = asked;
    const int r = rig.session->dispenseValue(amount, false);
    EXPECT_EQ(r, MDB_OK) << rig.session->detail();
    // What the changer paid, in its own units: scale x credit units / 10^decimals.
    const auto& s = p.setup;
    // With a scale of 5 and 2 decimals, for example, 60 units are 300 hundredths, 3.00.
    const Money paid = Money::of(static_cast<long long>(rig.device->unitsPaid()) * s[3], s[4]);
    EXPECT_NEAR(paid.toCurrency(), asked, 1e-9);
    EXPECT_NEAR(amount, paid.toCurrency(), 1e-9);
}

void useBillValidator(const DeviceProfile& p) {
    ProfileRig<devices::BillValidatorSession, sim::ProfileBillValidator> rig(p);
    ASSERT_NE(rig.device, nullptr);
    ASSERT_EQ(rig.session->start(), MDB_OK) << rig.session->detail();
    ASSERT_EQ(rig.session->open(), MDB_OK) << rig.session->detail();
    TBLVCurrent all{};
    // Escrow is set for all 16 types so that the bill waits for the decision below.
    for (int t = 0; t < 16; ++t)
        all.Enable[t] = all.Escrow[t] = 1;
    ASSERT_EQ(rig.session->setCurrent(all), MDB_OK);
    rig.device->insertBill();
    ASSERT_TRUE(rig.pollUntil([&] { return rig.ledger.hasEscrowedBill(); }));
    const Money inEscrow = rig.ledger.credit();
    EXPECT_GT(inEscrow, Money());
    ASSERT_EQ(rig.session->escrow(true), MDB_OK) << rig.session->detail();
    // The condition never holds, so this is five polls whose result does not matter. They give the
    // validator time to report the stacking, and the credit check then shows that it was not added
    // a second time.
    rig.pollUntil([&] { return false; }, 5);
    EXPECT_EQ(rig.device->stacked(), 1);
    EXPECT_EQ(rig.ledger.credit(), inEscrow); // counted once, at escrow
    // Type 2 is worth its credit byte x scale / 10^decimals.
    const auto& s = p.setup;
    // The scale is two bytes, high byte first, and the credit bytes start at index 11. Scale bytes
    // 0 and 100, a credit byte of 5 and 2 decimals would give 500 hundredths, 5.00.
    const Money value = Money::of(static_cast<long long>(s[11 + 2]) * (s[3] << 8 | s[4]), s[5]);
    EXPECT_EQ(inEscrow, value);
}

void useReader(const DeviceProfile& p) {
    ProfileRig<devices::CashlessReader<1>, sim::ProfileReader> rig(p);
    ASSERT_NE(rig.device, nullptr);
    rig.session->setAwaitInterval(std::chrono::milliseconds(0));
    ASSERT_EQ(rig.session->start(), MDB_OK) << rig.session->detail();
    ASSERT_EQ(rig.session->open(), MDB_OK);
    ASSERT_EQ(rig.session->enable(true), MDB_OK) << rig.session->detail();
    rig.session->poll();
    ASSERT_TRUE(rig.device->presentCard());
    using devices::ReaderState;
    ASSERT_TRUE(rig.pollUntil([&] { return rig.session->readerState() == ReaderState::Session; }));
    const Money price = Money::fromCurrency(1.00);
    ASSERT_EQ(rig.session->requestVend(price, 6), MDB_OK) << rig.session->detail();
    ASSERT_TRUE(
        rig.pollUntil([&] { return rig.session->readerState() == ReaderState::VendApproved; }));
    ASSERT_EQ(rig.session->vendSuccess(6), MDB_OK);
    ASSERT_EQ(rig.session->sessionComplete(), MDB_OK);
    ASSERT_TRUE(rig.pollUntil([&] { return rig.session->readerState() == ReaderState::Enabled; }));
    EXPECT_EQ(rig.device->sold(), 1);
    // The ledger counts readers from 0, so reader number 1 is found at index 0.
    const TCashlessStat stat = rig.ledger.cashlessStat(0);
    EXPECT_EQ(stat.Vends, 1);
    EXPECT_FLOAT_EQ(stat.VendTotal, 1.00f);
}

class RealDeviceProfile : public testing::TestWithParam<DeviceProfile> {};

TEST_P(RealDeviceProfile, IsSetUpAndUsed) {
    const DeviceProfile& p = GetParam();
    // A failed ASSERT leaves just the helper it stands in, so code added after the switch would
    // still run. There is no default: a new Kind needs its own case to be tested.
    switch (p.kind) {
    case DeviceProfile::Kind::Changer:
        useChanger(p);
        break;
    case DeviceProfile::Kind::BillValidator:
        useBillValidator(p);
        break;
    case DeviceProfile::Kind::Reader:
        useReader(p);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Published, RealDeviceProfile, testing::ValuesIn(sim::deviceProfiles()),
                         [](const testing::TestParamInfo<DeviceProfile>& info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // changer-level2-short-tube-status becomes
                             // changer_level2_short_tube_status. The names must still differ from
                             // each other afterwards.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

TEST(RealDeviceProfiles, AreFoundByTheirOwnNameOnly) {
    // Compares addresses, so the profiles must live in one lasting table, and two entries sharing
    // a name would fail for at least one of them.
    for (const DeviceProfile& p : sim::deviceProfiles())
        EXPECT_EQ(sim::findProfile(p.name), &p) << p.name;
    EXPECT_EQ(sim::findProfile("no-such-device"), nullptr);
    EXPECT_EQ(sim::findProfile(""), nullptr);
}

} // namespace
