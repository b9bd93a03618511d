/*
 * Follows a poll result from the timer routine to the bill validator window. BLVTimerProc asks the
 * library and posts messages, the main window routes them, and HandleMessage updates the texts,
 * field marks and escrow buttons. The tests either call the timer routine and let settle() deliver
 * the messages, or hand a poll record straight to the window with tick(). Results have to be
 * scripted in the fake before the step that asks for them.
 */
#include "BLVFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using Names = std::vector<std::string>;
using Messages = std::vector<int>;

// Lets the poll record serve as a column type in the test data tables.
Q_DECLARE_METATYPE(TBLVPoll)

class BLVPollingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BLVFixture> fx;

private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row, so no row
    // sees the marks or texts of the one before.
    void init() {
        fx = std::make_unique<BLVFixture>();
        // Long enough that no tick of the real timer falls into a test.
        BusSettings.PollInterval = 600000;
        BLVFixture::open();
    }
    void cleanup() { fx.reset(); }

    void timerRoutinePostsTickThenCreditAndStatistics_data() {
        QTest::addColumn<int>("pollResult");
        QTest::addColumn<Messages>("posted");
        QTest::newRow("nothing") << 0 << Messages{MSG_BLV_TICK};
        QTest::newRow("bit 0") << 1 << Messages{MSG_BLV_TICK, MSG_CREDIT, MSG_BILLSTAT};
        // 0x7FFE has bits 1 to 14 set but not bit 0, so only the tick is posted. The next row uses
        // -1, which has all bits set and so includes bit 0.
        QTest::newRow("other bits only") << 0x7FFE << Messages{MSG_BLV_TICK};
        QTest::newRow("bit 0 among others")
            << -1 << Messages{MSG_BLV_TICK, MSG_CREDIT, MSG_BILLSTAT};
    }
    void timerRoutinePostsTickThenCreditAndStatistics() {
        QFETCH(int, pollResult);
        QFETCH(Messages, posted);
        fake::setResult("PollBLV", pollResult);
        // Called directly in place of the timer, which keeps the moment of the poll under the
        // test's control.
        HandleBLV::BLVTimerProc();
        // Posted, not sent: nothing is handled before the routine returns.
        QCOMPARE(BLVFixture::libraryCalls(), Names{"PollBLV"});
        BLVFixture::settle();
        QCOMPARE(fx->messages, posted);
    }

    void billEventReachesEveryoneInOrder() {
        // The tick's event text is shown before the credit and the stacker are read again.
        fake::setResult("PollBLV", 1);
        // Status 1 announces a bill event, here for bill type 4 with route 0, which must read
        // "Bill 4 - Stacked".
        fake::setRecord("GetLastBLVPoll", TBLVPoll{1, 4, 0, 0});
        fake::setRecord("GetBLVStacker", TBLVStacker{12, 0});
        HandleBLV::BLVTimerProc();
        BLVFixture::settle();
        const Names calls = BLVFixture::libraryCalls();
        // Gives the position of the first call of that name, or the size of the list when there
        // was none.
        auto at = [&](const char* op) {
            return std::find(calls.begin(), calls.end(), op) - calls.begin();
        };
        QVERIFY(at("GetLastBLVPoll") < at("GetMDBCredit"));
        QVERIFY(at("GetMDBCredit") < at("GetBLVStacker"));
        // A missing call would have position size(). With this upper bound, the chain of
        // comparisons proves that all three calls were made, not just their order.
        QVERIFY(at("GetBLVStacker") < static_cast<long>(calls.size()));
        QCOMPARE(BLVFixture::panel(0), QString("Bill 4 - Stacked"));
        QCOMPARE(BLVFixture::form().Ftotal->text(), QString("12"));
    }

    void pollRecordDecidesTextMarksAndEscrowButtons_data() {
        QTest::addColumn<TBLVPoll>("poll");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("escrowButtons");
        // Each row starts from bill 9 held in escrow: its field teal, the buttons visible.
        const QString before = "Bill 9 - Escrow Position";
        // Route 0 moves the mark from bill 9 to bill 3, changes the colour to aqua and hides the
        // buttons.
        QTest::newRow("stacked") << TBLVPoll{1, 3, 0, 0} << "Bill 3 - Stacked" << 3
                                 << FieldColour::Aqua << false;
        QTest::newRow("escrow") << TBLVPoll{1, 12, 1, 0} << "Bill 12 - Escrow Position" << 12
                                << FieldColour::Teal << true;
        QTest::newRow("returned") << TBLVPoll{1, 9, 2, 0} << "Bill 9 - Returned" << -1
                                  << FieldColour::Silver << false;
        QTest::newRow("rejected") << TBLVPoll{1, 0, 4, 0} << "Bill 0 - Abgewiesen" << -1
                                  << FieldColour::Silver << false;
        // An unknown route still shows the bill number, but without a suffix, and it leaves the
        // mark and the buttons of bill 9 alone.
        QTest::newRow("route 3") << TBLVPoll{1, 2, 3, 0} << "Bill 2" << 9 << FieldColour::Teal
                                 << true;
        QTest::newRow("route -1") << TBLVPoll{1, 2, -1, 0} << "Bill 2" << 9 << FieldColour::Teal
                                  << true;
        // Types 0 to 15 have a field. Type 16 is still named in the text and still clears the old
        // mark, but no field is coloured.
        QTest::newRow("bill type out of range")
            << TBLVPoll{1, 16, 0, 0} << "Bill 16 - Stacked" << -1 << FieldColour::Silver << false;
        QTest::newRow("bit 28 with a bill event")
            << TBLVPoll{0x1000'0001, 1, 0, 0} << "Bill 1 - Stacked" << 1 << FieldColour::Aqua
            << false;
        // A status word replaces only the text. The bill type 5 in the record is ignored, and bill
        // 9 stays marked.
        QTest::newRow("status") << TBLVPoll{0x20, 5, 0, 0} << "Bill Jam" << 9 << FieldColour::Teal
                                << true;
        QTest::newRow("status with bit 28")
            << TBLVPoll{0x1000'0004, 0, 0, 0} << "Sensor failure" << 9 << FieldColour::Teal << true;
        QTest::newRow("cash box") << TBLVPoll{0x100, 0, 0, 0} << "Kasse entfernt" << 9
                                  << FieldColour::Teal << true;
        // Two bits at once match no text, so even the text of the earlier event stays.
        QTest::newRow("two bits") << TBLVPoll{0x6, 0, 0, 0} << before << 9 << FieldColour::Teal
                                  << true;
        QTest::newRow("bit 9") << TBLVPoll{0x200, 0, 0, 0} << before << 9 << FieldColour::Teal
                               << true;
        QTest::newRow("nothing") << TBLVPoll{0, 0, 0, 0} << before << 9 << FieldColour::Teal
                                 << true;
    }
    void pollRecordDecidesTextMarksAndEscrowButtons() {
        QFETCH(TBLVPoll, poll);
        QFETCH(QString, text);
        QFETCH(int, marked);
        QFETCH(QColor, colour);
        QFETCH(bool, escrowButtons);
        auto& f = BLVFixture::form();
        // Creates the starting state that the rows count on: bill 9, route 1.
        BLVFixture::tick(TBLVPoll{1, 9, 1, 0});

        // Puts a text into the last panel. Without it, the final check for an empty panel would
        // prove nothing about the tick.
        fake::setErrorText(0, "all fine");
        f.ShowStacker();
        QCOMPARE(BLVFixture::panel(2), QString("all fine"));
        BLVFixture::tick(poll);

        QCOMPARE(BLVFixture::panel(0), text);
        QCOMPARE(BLVFixture::markedBill(), marked);
        // With -1 there is no marked field, and the index would fall outside the array.
        if (marked >= 0)
            QCOMPARE(fieldColour(f.Fval[marked]), colour);
        QCOMPARE(!f.Fdoescrow->isHidden(), escrowButtons);
        QCOMPARE(!f.Fdostack->isHidden(), escrowButtons);
        QVERIFY(BLVFixture::panel(2).isEmpty()); // every tick clears the last library text
    }

    void handlesOnlyItsOwnMessages() {
        fake::setRecord("GetBLVStacker", TBLVStacker{7, 1});
        // The first round lets the stacker read fail. The message must still count as handled, and
        // the library's error text must appear.
        fake::setResult("GetBLVStacker", MDB_ERR_BUSY);
        fake::setErrorText(MDB_ERR_BUSY, "busy");
        bool handled = false;
        BLVFixture::form().HandleMessage(MSG_BILLSTAT, handled);
        QVERIFY(handled);
        QCOMPARE(BLVFixture::panel(2), QString("busy"));

        fake::setResult("GetBLVStacker", 0);
        handled = false;
        BLVFixture::form().HandleMessage(MSG_BILLSTAT, handled);
        QVERIFY(handled);
        QCOMPARE(BLVFixture::panel(2), QString("text 0"));
        QCOMPARE(BLVFixture::form().Ftotal->text(), QString("7"));
        QCOMPARE(fieldColour(BLVFixture::form().Ftotal), FieldColour::Yellow);

        // From here the log and the handled flag show whether a foreign message had any effect:
        // the flag must stay false and no library call may follow.
        fake::clearCalls();
        for (int other :
             std::initializer_list<int>{MSG_CREDIT, MSG_COINSTAT, MSG_TEVO_TICK, MSG_TEVO_EVENT,
                                        MSG_CHG_TICK, MSG_CHG_TUBES, 2325}) {
            handled = false;
            BLVFixture::form().HandleMessage(other, handled);
            QVERIFY2(!handled, qPrintable(QString::number(other)));
        }
        QVERIFY(BLVFixture::libraryCalls().empty());
        QCOMPARE(BLVFixture::visibleFrame(), -1);
    }

    void routedWhileHidden() {
        // The main window offers the messages whether the window is shown or not.
        BLVFixture::form().close();
        // Status 0x40 alone maps to "Reset", a text that does not depend on any earlier bill.
        fake::setRecord("GetLastBLVPoll", TBLVPoll{0x40, 0, 0, 0});
        PostToMain(MSG_BLV_TICK);
        BLVFixture::settle();
        QCOMPARE(BLVFixture::panel(0), QString("Reset"));
    }
};

QTEST_MAIN(BLVPollingTest)
#include "BLVPollingTest.moc"
