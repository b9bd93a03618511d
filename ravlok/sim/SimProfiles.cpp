// The real devices the simulator can play. Every row is what a device was published to send, with
// where it was published; the bytes are the device's, the comments ours.
#include "sim/SimProfiles.h"

#include "sim/SimProfileDevices.h"

#include <algorithm>

namespace ravlok::sim {
namespace {

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Level 3 changer, country code 0007, scale 10, one decimal: types 2-6 are 1, 2, 5, 10 and 10
// roubles (type 7 a token), tubes for types 2, 3, 4 and 6 (routing 005C); TUBE STATUS says type 6
// is full. Source: github.com/Zzzzipper/projects, firmware-usbhost/common/mdb/master/coin_changer/
// test/MdbMasterCoinChangerTest.cpp (testInit: SETUP, EXPANSION IDENTIFICATION "JOF",
// TUBE STATUS).
const std::vector<uint8_t> kRuChangerSetup = {0x03, 0x00, 0x07, 0x0A, 0x01, 0x00, 0x5C, 0x00,
                                              0x00, 0x01, 0x02, 0x05, 0x0A, 0x0A, 0xFF, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kRuChangerIdentity =
    join({text("JOF053679      J2000MDB P32"), {0x90, 0x10, 0x00, 0x00, 0x00, 0x01}});
const std::vector<uint8_t> kRuChangerTubes = {0x00, 0x40, 0x00, 0x00, 0x41, 0x37, 0x57, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Level 1 bill validator, country code 0007, scale 100, one decimal: types 0-3 are 10, 50, 100
// and 500 roubles, escrow, a level 1 identification without option bits. Source:
// github.com/Zzzzipper/projects, firmware-usbhost/common/mdb/master/bill_validator/test/
// MdbMasterBillValidatorTest.cpp (gotoStatePoll: SETUP, EXPANSION IDENTIFICATION "JOF").
std::vector<uint8_t> ruBillSetup(uint8_t scaleHigh, uint8_t scaleLow) {
    std::vector<uint8_t> s = {0x01, 0x00, 0x07, scaleHigh, scaleLow, 0x01, 0x00, 0x00,
                              0xFF, 0xFF, 0xFF, 0x01,      0x05,     0x0A, 0x32};
    s.resize(27, 0x00);
    return s;
}
const std::vector<uint8_t> kRuBillIdentity =
    join({text("JOF4326        11MDRU__0004"), {0x00, 0x25}});

DeviceProfile profile(const char* name, const char* device, DeviceProfile::Kind kind,
                      uint8_t address) {
    DeviceProfile p;
    p.name = name;
    p.device = device;
    p.kind = kind;
    p.address = address;
    return p;
}

} // namespace

const std::vector<DeviceProfile>& deviceProfiles() {
    static const std::vector<DeviceProfile> k = [] {
        std::vector<DeviceProfile> p;

        DeviceProfile c = profile("changer-ru-level3", "level 3 changer, roubles at scale 10",
                                  DeviceProfile::Kind::Changer, 0x08);
        c.setup = kRuChangerSetup;
        c.identity = kRuChangerIdentity;
        c.tubeStatus = kRuChangerTubes;
        p.push_back(c);

        // The same changer model with the firmware fault noted beside the same test file
        // (testExpansionPayoutAeternaBug): after PAYOUT it may never report the payout finished
        // and answers PAYOUT VALUE POLL with 02 again and again.
        c.name = "changer-ru-level3-payout-value-bug";
        c.device = "level 3 changer whose PAYOUT VALUE POLL says 02 for ever";
        c.payoutValueForEver = true;
        p.push_back(c);

        // Level 2 changer, country code 1643, scale 100, two decimals: types 0-5 are 1, 2, 5, 10,
        // 10 and 25 units, tubes for types 0, 1, 2 and 4 (routing 0017); its TUBE STATUS is five
        // bytes long (the counts of types 0-2 only). Source: github.com/temoto/vender,
        // hardware/mdb/coin/coin_test.go (mockInitRs).
        DeviceProfile l2 = profile("changer-level2-short-tube-status",
                                   "level 2 changer at scale 100 with a 5-byte TUBE STATUS",
                                   DeviceProfile::Kind::Changer, 0x08);
        l2.setup = {0x02, 0x16, 0x43, 0x64, 0x02, 0x00, 0x17, 0x01, 0x02, 0x05, 0x0A, 0x0A,
                    0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        l2.identity =
            join({text("COG000000000000F0012001    "), {0x02, 0x90, 0x00, 0x00, 0x00, 0x03}});
        l2.tubeStatus = {0x00, 0x00, 0x11, 0x00, 0x08};
        p.push_back(l2);

        // A validator that says "busy" (03) twice and 33 before the bill reaches escrow (92: type
        // 2, 100 roubles), then "disabled" (09) while it stacks (82). Source: as kRuBillIdentity,
        // testBtDepositeBill.
        DeviceProfile b = profile("bill-ru-level1", "level 1 bill validator, roubles at scale 100",
                                  DeviceProfile::Kind::BillValidator, 0x30);
        b.setup = ruBillSetup(0x00, 0x64);
        b.identity = kRuBillIdentity;
        b.billIn = {{0x03}, {0x03}, {0x33, 0x92}};
        b.billStacked = {{0x09}, {0x09}, {0x33, 0x82}};
        p.push_back(b);

        // Older firmware: escrow and "disabled" in one reply, then quiet (ACK) until stacked.
        // Source: the same test file, testAvroraDepositeBill.
        b.name = "bill-ru-level1-old-firmware";
        b.device = "level 1 bill validator, old firmware";
        b.billIn = {{0x03}, {0x03}, {0x33, 0x92, 0x09}};
        b.billStacked = {{}, {}, {0x33, 0x82}};
        p.push_back(b);

        // Scale 1000 (03E8) with one decimal: type 2 is 1000 roubles. Source: the same test file,
        // testScalingFactor1000.
        b.name = "bill-ru-scale1000";
        b.device = "level 1 bill validator at scale 1000";
        b.setup = ruBillSetup(0x03, 0xE8);
        b.billIn = {{0x33, 0x92}};
        b.billStacked = {{0x09}, {0x09}, {0x33, 0x82}};
        p.push_back(b);

        // A level 1 card terminal in a Necta Kikko Max: country 1643, scale 1, two decimals, 45 s
        // response time, refunds and its own display; it ACKs SETUP and REQUEST ID and answers on
        // a later POLL; its BEGIN SESSION has a fourth byte (FF). Source:
        // github.com/Zzzzipper/projects, firmware-usbhost/common/mdb/master/cashless/test/
        // MdbMasterCashlessTest.cpp (the bus dump above testPaxD200Sberbank).
        DeviceProfile r = profile("reader-ru-level1-later-answers",
                                  "level 1 card terminal that answers on a later POLL",
                                  DeviceProfile::Kind::Reader, 0x10);
        r.setup = {0x01, 0x01, 0x16, 0x43, 0x01, 0x02, 0x2D, 0x05};
        r.identity = join({{0x09}, text("SBT111111111111SBTVENDING00"), {0x01, 0x01}});
        r.answersOnPoll = true;
        r.beginSession = {0x03, 0x4E, 0x20, 0xFF};
        p.push_back(r);

        // A level 1 key reader: scale 10, one decimal, 20 s, refunds, multivend and cash sale; it
        // answers directly, END SESSION included. Source: the same test file, gotoSibaStateWork
        // and testSibaKeySessionCancel.
        DeviceProfile k = profile("reader-ru-level1-multivend", "level 1 key reader with multivend",
                                  DeviceProfile::Kind::Reader, 0x10);
        k.setup = {0x01, 0x01, 0x16, 0x43, 0x0A, 0x01, 0x14, 0x0B};
        k.identity = join({{0x09}, text("EFR0123456789AB0123456789AB"), {0x01, 0x00}});
        k.beginSession = {0x03, 0x00, 0xC8};
        k.endsDirectly = true;
        p.push_back(k);

        // A level 2 terminal with country FFFF, scale 1, two decimals, 120 s, refunds and cash
        // sale; later answers; a 10-byte BEGIN SESSION. Source: the same test file, testVendotek2.
        DeviceProfile v = profile("reader-level2-later-answers", "level 2 card terminal, 120 s",
                                  DeviceProfile::Kind::Reader, 0x10);
        v.setup = {0x01, 0x02, 0xFF, 0xFF, 0x01, 0x02, 0x78, 0x09};
        v.identity = join({{0x09}, text("TBD000000002125UNKNOWN     "), {0x01, 0x00}});
        v.answersOnPoll = true;
        v.beginSession = {0x03, 0x4E, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
        p.push_back(v);
        return p;
    }();
    return k;
}

const DeviceProfile* findProfile(const std::string& name) {
    const auto& all = deviceProfiles();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const DeviceProfile& p) { return name == p.name; });
    return it == all.end() ? nullptr : &*it;
}

std::string profileNames() {
    std::string out;
    for (const DeviceProfile& p : deviceProfiles())
        out += (out.empty() ? "" : ", ") + std::string(p.name);
    return out;
}

std::unique_ptr<SimPeripheral> makeProfileDevice(const DeviceProfile& profile) {
    switch (profile.kind) {
    case DeviceProfile::Kind::Changer:
        return std::make_unique<ProfileChanger>(profile);
    case DeviceProfile::Kind::BillValidator:
        return std::make_unique<ProfileBillValidator>(profile);
    case DeviceProfile::Kind::Reader:
        return std::make_unique<ProfileReader>(profile);
    }
    return {};
}

} // namespace ravlok::sim
