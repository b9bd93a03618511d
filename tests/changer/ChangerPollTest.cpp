/*
 * Feeds poll records to the change giver window and checks what it makes of them. Each record goes
 * into the fake library, CHGTimerProc polls and posts messages, and the window's handler decodes
 * the status bits into panels, coin highlights and tube counts. The tests then compare the fields,
 * the posted messages and the log of library calls. They share CHGTubes and the fake's settings,
 * so init() has to build the fixture and open the window before a test runs.
 */
#include "ChangerFixture.h"

#include "changer/HandleCHG.h"
#include "changer/HandleCHG_vars.h"
#include "settings/BusSettings.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

using fake::callNames;
using Names = std::vector<std::string>;

// QtTest runs the private slots as tests, with init() before and cleanup() after each one, and
// again for each data row. A slot whose name ends in _data only supplies the rows for the slot of
// the same name.
class ChangerPollTest : public QObject {
    Q_OBJECT

private:
    // Owns the windows. form below is only borrowed from it and is stale between cleanup() and the
    // next init().
    std::unique_ptr<ChangerFixture> fx;
    TFormCHG* form = nullptr;

    // One tick as the timer runs it, with the messages it posts handled afterwards.
    void tick(const TCHGPoll& poll) {
        // The record has to be queued before the timer runs, because decoding fetches it during
        // this same tick.
        fake::queueRecord("GetLastCHGPoll", poll);
        CHGTimerProc();
        deliverPosted();
    }
    QString panel(int i) { return form->status->text(i); }
    int visibleFrame() {
        int shown = -1;
        for (int i = 0; i < 8; ++i)
            if (form->Imgcn[i]->isVisibleTo(form)) {
                if (shown != -1)
                    return -2; // more than one
                shown = i;
            }
        return shown;
    }

private slots:
    void init() {
        // The fixture comes first: FormCHG is read on the next line and belongs to it.
        fx = std::make_unique<ChangerFixture>();
        form = FormCHG;
        fake::setRecord("GetCHGInfo", sampleInfo());
        TCHGTubeStat tubes{};
        // Five coins of type 2 are the starting point of the coin tests: a poll that reports 6
        // differs from what is shown, and a second one that reports 6 does not.
        tubes.Count[2] = 5;
        fake::setRecord("GetCHGTubeStat", tubes);
        form->show();
        deliverPosted();
        // Opening the window has already called the library and posted messages. Emptying both
        // logs lets the tests compare whole lists and use fixed positions such as calls()[4].
        fake::clearCalls();
        fx->messages.clear();
    }
    void cleanup() { fx.reset(); }

    // Bit 1 of the poll word decides: 2 (binary 10), 3 (11) and -1 (all bits set) have it and add
    // 2024 and 2025, while 0, 1 and 4 (100) post the tick 2224 alone.
    void timerPostsTickThenCreditAndStatisticsOnBitOne_data() {
        QTest::addColumn<int>("pollWord");
        QTest::addColumn<QList<int>>("messages");
        const QList<int> tickOnly{2224};
        const QList<int> all{2224, 2024, 2025};
        QTest::newRow("0") << 0 << tickOnly;
        QTest::newRow("1") << 1 << tickOnly;
        QTest::newRow("2") << 2 << all;
        QTest::newRow("3") << 3 << all;
        QTest::newRow("-1") << -1 << all;
        QTest::newRow("4") << 4 << tickOnly;
    }
    void timerPostsTickThenCreditAndStatisticsOnBitOne() {
        QFETCH(int, pollWord);
        QFETCH(QList<int>, messages);
        fake::setResult("PollCHG", pollWord);
        CHGTimerProc();
        deliverPosted();
        QCOMPARE(QList<int>(fx->messages.begin(), fx->messages.end()), messages);
        QCOMPARE(callNames().front(), std::string("PollCHG"));
    }

    // Each row gives the status bits and the texts expected in panels 0 and 2. Panel 0 holds one
    // text, so with several bits set the one decoded last stays: coin | busy ends as "Busy", and
    // reject | busy as "Reject". "before" means that no bit wrote to panel 0.
    void statusBitsDecodeInTheirOrder_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<QString>("panel2");
        const int coin = 1 << 1, manual = 1 << 0, ret = 1 << 2, noMdb = 1 << 7, noResp = 1 << 16,
                  busy = 1 << 3, reject = 1 << 15, lead = 1 << 14, error = 1 << 28;
        // The "ignored bits" row sets bits 4, 5, 8 to 11 and 29 to 31, none of which may change a
        // text. Its cast is there because bit 31 does not fit a positive int.
        const struct {
            const char* name;
            int status;
            const char* panel0;
            const char* panel2;
        } rows[] = {
            {"nothing", 0, "before", ""},
            {"ignored bits", int(0xE0000F30u), "before", ""},
            {"coin", coin, "Coin 2", ""},
            {"manual", manual, "Manual dispensed", ""},
            {"return", ret, "Return", ""},
            // The short texts that panel 0 keeps get what to do about them in panel 2.
            {"no MDB", noMdb, "No MDB to MP", "No MDB to MP: the line to the bus interface failed"},
            {"no response", noResp, "No-Response time exceeded",
             "No-Response time exceeded: the change giver has not answered"},
            {"busy", busy, "Busy", ""},
            {"reject", reject, "Reject", ""},
            {"lead", lead, "Lead", ""},
            {"error keeps panel 0", error, "before", "jammed"},
            {"coin then busy", coin | busy, "Busy", ""},
            {"busy before reject", reject | busy, "Reject", ""},
            {"lead last of texts", lead | noMdb | noResp | reject, "Lead",
             "No-Response time exceeded: "},
            {"manual after coin", manual | coin, "Manual dispensed", ""},
            {"text and error", busy | error, "Busy", "jammed"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.status << QString(row.panel0) << QString(row.panel2);
    }
    void statusBitsDecodeInTheirOrder() {
        QFETCH(int, status);
        QFETCH(QString, panel0);
        QFETCH(QString, panel2);
        // Marker texts: "before" must survive when no bit writes to panel 0, whereas "stale" must
        // be gone after every tick, even one with status 0.
        form->status->setText(0, "before");
        form->status->setText(2, "stale");
        fake::setErrorText(19, "jammed");
        // The fields are status, coin type, tube count and error number. Type 2 gives the "Coin 2"
        // of the table, and 19 is the number whose text was set to "jammed".
        TCHGPoll poll{status, 2, 9, 19};
        tick(poll);
        QCOMPARE(panel(0), panel0);
        // Panel 2 starts with the expected text (empty: it is empty).
        QVERIFY2(panel2.isEmpty() ? panel(2).isEmpty() : panel(2).startsWith(panel2),
                 qPrintable(panel(2)));
    }

    void coinEventMarksTheCoinAndUpdatesItsTube() {
        // A different count is stored without asking the library.
        tick(TCHGPoll{2, 2, 6, 0});
        QCOMPARE(fieldColour(form->Fval[2]), FieldColour::Aqua);
        QCOMPARE(form->Ftube[2]->text(), QString("6"));
        QCOMPARE(CHGTubes.Count[2], 6);
        QCOMPARE(fake::count("GetCHGTubeStat"), 0);
        // 6 coins of 0.20 make 1.20; the other tubes are empty.
        QCOMPARE(form->Ftotal->text(), QString("1.20"));

        // The same count as shown: the whole tube status is read again.
        TCHGTubeStat fresh{};
        fresh.Count[2] = 6;
        fresh.Count[0] = 40;
        fake::setRecord("GetCHGTubeStat", fresh);
        tick(TCHGPoll{2, 2, 6, 0});
        QCOMPARE(fake::count("GetCHGTubeStat"), 1);
        QCOMPARE(form->Ftube[0]->text(), QString("40"));
        // 40 x 0.05 = 2.00 from the fresh record, plus the 1.20 of type 2.
        QCOMPARE(form->Ftotal->text(), QString("3.20"));
    }

    // The window has coin types 0 to 15. The rows take the nearest value on either side and both
    // ends of the int range, so a check of only one bound would fail.
    void coinTypeOutsideTheTubesOnlyShowsItsText_data() {
        QTest::addColumn<int>("coinType");
        QTest::newRow("16") << 16;
        QTest::newRow("-1") << -1;
        QTest::newRow("huge") << 0x7fffffff;
        QTest::newRow("very negative") << int(0x80000000u);
    }
    void coinTypeOutsideTheTubesOnlyShowsItsText() {
        QFETCH(int, coinType);
        form->MarkCoin(3);
        // A copy of the whole record, compared byte by byte below, so a stray write to any of its
        // members shows up and not just one to Count.
        const TCHGTubeStat before = CHGTubes;
        tick(TCHGPoll{2, coinType, 5, 0});
        QCOMPARE(panel(0), "Coin " + QString::number(coinType));
        for (int i = 0; i < 16; ++i)
            QCOMPARE(fieldColour(form->Fval[i]), FieldColour::Silver);
        QCOMPARE(std::memcmp(&before, &CHGTubes, sizeof before), 0);
        QCOMPARE(fake::count("GetCHGTubeStat"), 0);
    }

    void errorEventClearsTheHighlightAndKeepsPanelZero() {
        // Static, so that the lambda can read it without a capture.
        static uint32_t now = 1000;
        TStatusPanels::setClock([] { return now; });
        tick(TCHGPoll{2, 4, 1, 0});
        QCOMPARE(fieldColour(form->Fval[4]), FieldColour::Aqua);
        fake::setErrorText(9, "checksum");
        tick(TCHGPoll{1 << 28, 0, 0, 9});
        QCOMPARE(fieldColour(form->Fval[4]), FieldColour::Silver);
        QCOMPARE(panel(0), QString("Coin 4"));
        QCOMPARE(panel(2), QString("checksum"));
        // Quiet ticks leave the error readable for a device condition's time, then clear it.
        now += 2900;
        tick(TCHGPoll{});
        QCOMPARE(panel(2), QString("checksum"));
        now += 100;
        tick(TCHGPoll{});
        QCOMPARE(panel(2), QString());
        QCOMPARE(panel(0), QString("Coin 4"));
        // The clock is set on the class and would outlast this test's windows, so it is taken off
        // again.
        TStatusPanels::setClock(nullptr);
    }

    void failedPollFetchDecodesNothing() {
        form->status->setText(0, "before");
        form->status->setText(2, "stale");
        // A non-zero result makes the fetch fail although the record has the coin and error bits
        // set. Decoding it anyway would show "Coin 1" and ask for an error text. Panel 2 is still
        // cleared and PollFrame still reads 1 after the tick.
        fake::queueResults("GetLastCHGPoll", {5});
        tick(TCHGPoll{2 | (1 << 28), 1, 3, 9});
        QCOMPARE(panel(0), QString("before"));
        QCOMPARE(panel(2), QString());
        QCOMPARE(fake::count("GetMDBErrorMessage"), 0);
        QCOMPARE(form->PollFrame, 1);
    }

    void manualDispenseRereadsTheTubes() {
        form->MarkCoin(1);
        TCHGTubeStat fresh{};
        fresh.Count[1] = 2;
        fake::setRecord("GetCHGTubeStat", fresh);
        tick(TCHGPoll{1, 0, 0, 0});
        QCOMPARE(fieldColour(form->Fval[1]), FieldColour::Silver);
        QCOMPARE(form->Ftube[1]->text(), QString("2"));
        // Type 2 had 5 coins from init(). Its 0 shows that the fresh record replaces all counts,
        // not only that of the highlighted type.
        QCOMPARE(form->Ftube[2]->text(), QString("0"));
    }

    // Status 4 is bit 2. The order matters: the bill goes back first, then the credit is read,
    // that amount is paid out in coins, and the tubes are read last so that they show what the
    // payout left.
    void escrowReturnPaysOutTheCreditAndRereadsTheTubes() {
        fake::setCredit(3.5);
        tick(TCHGPoll{4, 0, 0, 0});
        const Names expected{
            "PollCHG",          "GetLastCHGPoll", "ReturnBLVBill", "GetMDBCredit",
            "DispenseCHGValue", "GetCHGTubeStat", "GetMDBCredit"}; // the last one: the main window
                                                                   // on 2024
        QCOMPARE(joined(callNames()), joined(expected));
        const fake::Call payout = fake::calls()[4];
        QCOMPARE(payout.amount, 3.5);
        QCOMPARE(payout.args[1], -1);
        // 2024 comes from the return itself: the timer would have posted 2025 with it.
        QCOMPARE(fx->messages, (std::vector<int>{2224, 2024}));
        QCOMPARE(panel(0), QString("Return"));
    }

    void tickQueuedBeforeClosingIsStillDecoded() {
        form->Fdopoll->setChecked(true);
        form->close();
        // Closing stops the polling even though the box was checked. tick() then calls the timer
        // procedure itself, in place of one that had already been queued.
        QVERIFY(!CHGPolling);
        // A tick already queued is still decoded while the window is hidden.
        tick(TCHGPoll{1 << 3, 0, 0, 0});
        QCOMPARE(panel(0), QString("Busy"));
    }

    void tubesMessageShowsTheLastCoinDispenseResult() {
        CHGDispenseResult = 14;
        fake::setErrorText(14, "tube empty");
        TCHGTubeStat fresh{};
        fresh.Count[5] = 8;
        fake::setRecord("GetCHGTubeStat", fresh);
        bool handled = false;
        // Called directly, without the timer, so the call list holds only what 2226 causes: the
        // tubes are read, then CHGDispenseResult is turned into a text.
        form->HandleMessage(2226, handled);
        QVERIFY(handled);
        QCOMPARE(callNames(), (Names{"GetCHGTubeStat", "GetMDBErrorMessage"}));
        QCOMPARE(form->Ftube[5]->text(), QString("8"));
        QCOMPARE(panel(2), QString("tube empty"));
    }

    void handlesOnlyItsOwnMessages() {
        for (int message : {2024, 2025, 2026, 2124, 2125, 2225, 2324, 9999}) {
            bool handled = false;
            form->HandleMessage(message, handled);
            QVERIFY(!handled);
        }
        // Checked before 2224 is sent, since that is the window's own message and its handler may
        // call the library.
        QVERIFY(fake::calls().empty());
        bool handled = false;
        form->HandleMessage(2224, handled);
        QVERIFY(handled);
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(ChangerPollTest)
#include "ChangerPollTest.moc"
