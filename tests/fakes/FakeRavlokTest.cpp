/*
 * Scripts answers through the fake:: functions, calls the library operations as a client would,
 * then checks both what came back and what was logged. Scripts and log outlive a single test, so
 * each test starts with reset().
 */
#include "FakeRavlok.h"

#include <gtest/gtest.h>

// Just enough to trust the double: order of calls, queued then default results, records both ways.
TEST(Fake, RecordsCallsAndScriptsResults) {
    fake::reset();
    fake::queueResults("OpenMDB", {7, 8});
    fake::setResult("OpenMDB", 3);
    EXPECT_EQ(OpenMDB(2), 7);
    EXPECT_EQ(OpenMDB(2), 8);
    // The two queued codes are spent, so the default 3 answers; CloseMDB has no script and gives
    // 0.
    EXPECT_EQ(OpenMDB(4), 3);
    EXPECT_EQ(CloseMDB(), 0);
    EXPECT_EQ(fake::callNames(),
              (std::vector<std::string>{"OpenMDB", "OpenMDB", "OpenMDB", "CloseMDB"}));
    EXPECT_EQ(fake::calls()[2].args, std::vector<int64_t>{4});
    EXPECT_EQ(fake::count("OpenMDB"), 3);
}

TEST(Fake, FillsRecordsAndCopiesRecordsPassedIn) {
    fake::reset();
    TBLVStacker first{5, 0}, later{6, -1};
    fake::queueRecord("GetBLVStacker", first);
    fake::setRecord("GetBLVStacker", later);
    TBLVStacker s{};
    GetBLVStacker(&s);
    EXPECT_EQ(s.Count, 5);
    // The first call used up the queued record; this one and the next both get the default.
    GetBLVStacker(&s);
    GetBLVStacker(&s);
    EXPECT_EQ(s.Count, 6);
    EXPECT_EQ(s.Full, -1);
    EXPECT_EQ(GetBLVStacker(nullptr), 0); // a null pointer is recorded, never written

    TCHGCurrent c{};
    c.Enable[3] = -1;
    SetCHGCurrent(&c);
    // back() is the latest logged call, so read it before calling another operation.
    auto sent = fake::recordOf<TCHGCurrent>(fake::calls().back());
    EXPECT_EQ(sent.Enable[3], -1);
    EXPECT_EQ(sent.Enable[2], 0);
}

TEST(Fake, CreditDevicesTextsAndAmounts) {
    fake::reset();
    fake::setCredit(2.5);
    double credit = 0;
    GetMDBCredit(&credit, 0);
    EXPECT_EQ(credit, 2.5);
    EXPECT_EQ(GetMDBCredit(nullptr, -1), 0);

    TMDBDevice d{1, 1, {'Q', 'V', 'X', 0}, {}};
    fake::setDevice(1, d);
    TMDBDevice got{};
    CheckMDB(1, &got);
    EXPECT_STREQ(got.ManufacturerCode, "QVX");

    fake::setErrorText(0, "OK");
    EXPECT_STREQ(GetMDBErrorMessage(0), "OK");
    EXPECT_STREQ(GetMDBErrorMessage(9), "text 9");

    fake::setAmountOut(1.5);
    double amount = 2.0;
    DispenseCHGValue(&amount, -1);
    EXPECT_EQ(amount, 1.5);
    // The log keeps the 2.0 passed in, although the variable itself now holds 1.5.
    EXPECT_EQ(fake::calls().back().amount, 2.0);
    EXPECT_EQ(fake::calls().back().args[1], -1);

    SetCHGDisplay(0x83, 1, 0, "Hello");
    EXPECT_EQ(fake::calls().back().text, "Hello");
}
