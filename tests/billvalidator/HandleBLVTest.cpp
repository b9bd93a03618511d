/*
 * Drives the bill validator window through its life: opening, reading the device, sending
 * settings, marking bills, the buttons, closing and showing again. The fake supplies records and
 * result codes and logs the calls, so the tests script it first, act on the window, and then
 * compare call order, field texts and the library text in panel 2. Opening clears the log unless
 * open(false) is used, which the tests need when the opening calls themselves matter. Closing also
 * reaches into the main window, whose menu items must become usable again.
 */
#include "BLVFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

using Names = std::vector<std::string>;

namespace {

TBLVInfo sampleInfo() {
    // Starts from zeros, so the bill values not set below are 0 and appear as "0.00".
    TBLVInfo info{};
    // The field cannot be read as a C string: the reader has to stop after 13 characters by
    // itself.
    std::memcpy(info.Serial, "1234567890ABC", 13); // all 13 characters, no NUL
    std::memcpy(info.Model, "BV-40", 5);
    // Both parts are shown as two hex digits, so 0x12 and 0x05 become "12.05".
    info.VersionMajor = 0x12;
    info.VersionMinor = 0x05;
    const uint8_t features[4] = {0x00, 0x01, 0xAB, 0x0F};
    std::memcpy(info.Features, features, 4);
    // Shown as three hex digits: 0x49 becomes "049", not the decimal 73.
    info.Country = 0x49;
    info.Decimals = 2;
    info.HasEscrow = 1;
    info.StackerCapacity = 500;
    info.BillValue[0] = 5;
    info.BillValue[1] = 10;
    info.BillValue[15] = 1000;
    return info;
}

} // namespace

class HandleBLVTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BLVFixture> fx;

private slots:
    // Builds new windows for each test and each data row. They are not shown yet, so a test can
    // script the fake before opening.
    void init() { fx = std::make_unique<BLVFixture>(); }
    void cleanup() { fx.reset(); }

    void controlsCarryTheirNames() {
        auto& f = BLVFixture::form();
        // Lookup is by widget type and object name together. Of the numbered fields only the first
        // and the last are sampled.
        for (const char* name : {"Fmanu", "Fmodel", "Fdevice", "Ffeatures", "Fcountry", "Fversion",
                                 "Fescrow", "Fstcap", "Ftotal", "Fval00", "Fval15"})
            QVERIFY2(f.findChild<QLineEdit*>(name), name);
        for (const char* name : {"Funlock00", "Funlock15", "Fescrow00", "Fescrow15", "Fdopoll"})
            QVERIFY2(f.findChild<QCheckBox*>(name), name);
        for (const char* name : {"Imgblvok", "Imgblverr", "Imgcn0", "Imgcn7"})
            QVERIFY2(f.findChild<QLabel*>(name), name);
        QCOMPARE(f.findChild<QPushButton*>("Fdoescrow")->text(), QString("&Escrow"));
        QCOMPARE(f.findChild<QPushButton*>("Fdostack")->text(), QString("Stac&k"));
        // Alt+0 .. Alt+9 tick the accept boxes of bill types 0-9; the escrow boxes have none.
        for (int n = 0; n < 16; ++n) {
            // The digit keys have consecutive codes, so n = 3 gives Alt+3. From 10 on, an empty
            // sequence is expected, which means no shortcut.
            const QKeySequence accelerator =
                n < 10 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)) : QKeySequence();
            QCOMPARE(f.Funlock[n]->shortcut(), accelerator);
            QCOMPARE(f.FescrowBox[n]->shortcut(), QKeySequence());
        }
        QCOMPARE(f.Fdopoll->text(), QString("&P"));
        QCOMPARE(f.windowTitle(), QString(" Bill Validator"));
        // Before the first showing: escrow buttons hidden, device buttons disabled.
        QVERIFY(f.Fdoescrow->isHidden() && f.Fdostack->isHidden());
        // The controls have different classes, and the braced list needs one common type, hence
        // the casts to QWidget*.
        for (QWidget* w : {static_cast<QWidget*>(f.Freset), static_cast<QWidget*>(f.Fgetcurr),
                           static_cast<QWidget*>(f.Fsetcurr), static_cast<QWidget*>(f.Fdopoll)})
            QVERIFY(!w->isEnabled());
        QVERIFY(f.CloseBLVForm->isEnabled());
    }

    void openShowsIdentityValuesAndStacker() {
        // The manufacturer is expected from this global table, not from the info record, so it is
        // filled before opening. The fourth byte copied is the terminating NUL.
        std::memcpy(MDBDeviceTable[6].ManufacturerCode, "QVX", 4);
        fake::setRecord("GetBLVInfo", sampleInfo());
        fake::setRecord("GetBLVStacker", TBLVStacker{17, 0});
        // Keeps the log, because the order of the opening calls is checked next.
        BLVFixture::open(false);
        auto& f = BLVFixture::form();

        // Opening comes first, then the identity, then the stacker.
        QCOMPARE(BLVFixture::libraryCalls(), (Names{"OpenBLV", "GetBLVInfo", "GetBLVStacker"}));
        QCOMPARE(f.Fmanu->text(), QString("QVX"));
        QCOMPARE(f.Fdevice->text(), QString("1234567890ABC"));
        QCOMPARE(f.Fmodel->text(), QString("BV-40"));
        QCOMPARE(f.Fversion->text(), QString("12.05"));
        QCOMPARE(f.Ffeatures->text(), QString("00 01 AB 0F"));
        QCOMPARE(f.Fcountry->text(), QString("049"));
        QCOMPARE(f.Fescrow->text(), QString("Yes"));
        QCOMPARE(f.Fstcap->text(), QString("500"));
        QCOMPARE(f.Fval[0]->text(), QString("5.00"));
        QCOMPARE(f.Fval[2]->text(), QString("0.00"));
        // Values use the device's two decimals and group thousands, so 1000 becomes "1,000.00".
        QCOMPARE(f.Fval[15]->text(), QString("1,000.00"));
        QCOMPARE(f.Ftotal->text(), QString("17"));
        QVERIFY(!f.Imgblvok->isHidden());
        QVERIFY(f.Imgblverr->isHidden());
        QCOMPARE(BLVFixture::panel(2), QString("text 0"));
        for (QWidget* w : {static_cast<QWidget*>(f.Freset), static_cast<QWidget*>(f.Fgetcurr),
                           static_cast<QWidget*>(f.Fsetcurr), static_cast<QWidget*>(f.Fdopoll)})
            QVERIFY(w->isEnabled());
        // Qt returns a null pointer when no override cursor is active, so a busy cursor left
        // behind would fail here.
        QVERIFY(!QGuiApplication::overrideCursor());
        // The bill validator leaves the shared decimal places alone.
        QCOMPARE(DecimalPlaces, 2);
    }

    // The same number formats differently by device: 2000 with no decimals reads "2,000", and 20
    // with three decimals reads "20.000".
    void valuesFollowTheDevicesDecimalPlaces_data() {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 5.0f << "5";
        QTest::newRow("none, grouped") << 0 << 2000.0f << "2,000";
        QTest::newRow("one") << 1 << 0.5f << "0.5";
        QTest::newRow("three") << 3 << 20.0f << "20.000";
    }
    void valuesFollowTheDevicesDecimalPlaces() {
        QFETCH(int, decimals);
        QFETCH(float, value);
        QFETCH(QString, text);
        TBLVInfo info{};
        info.Decimals = decimals;
        info.BillValue[4] = value;
        fake::setRecord("GetBLVInfo", info);
        BLVFixture::open();
        QCOMPARE(BLVFixture::form().Fval[4]->text(), text);
        // HasEscrow is zero in this record, which must read "No".
        QCOMPARE(BLVFixture::form().Fescrow->text(), QString("No"));
    }

    void openFailureLeavesOnlyCloseUseful() {
        fake::setResult("OpenBLV", MDB_ERR_NO_RESPONSE);
        fake::setErrorText(MDB_ERR_NO_RESPONSE, "Device does not answer");
        BLVFixture::open(false);
        auto& f = BLVFixture::form();

        // After a failed opening, neither the identity nor the stacker may be asked for.
        QCOMPARE(BLVFixture::libraryCalls(), Names{"OpenBLV"});
        QCOMPARE(BLVFixture::panel(2), QString("Device does not answer"));
        for (QWidget* w : {static_cast<QWidget*>(f.Freset), static_cast<QWidget*>(f.Fgetcurr),
                           static_cast<QWidget*>(f.Fsetcurr), static_cast<QWidget*>(f.Fdopoll)})
            QVERIFY(!w->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(f.Fmanu->text().isEmpty() && f.Fval[0]->text().isEmpty());
        // Neither picture appears: the error picture belongs to a failed info read, and no such
        // read took place.
        QVERIFY(f.Imgblvok->isHidden() && f.Imgblverr->isHidden());

        f.CloseBLVForm->click();
        QVERIFY(!f.isVisible());
        // Closing has to enable the menu item again even though the device never opened, or the
        // user could not retry.
        QVERIFY(Main_Form->dev_blv->isEnabled());
    }

    void readWithFailingInfoKeepsFieldsAndEndsWithStackerText() {
        fake::setRecord("GetBLVInfo", sampleInfo());
        BLVFixture::open();
        auto& f = BLVFixture::form();

        TBLVInfo other = sampleInfo();
        std::memcpy(other.Model, "OTHER", 6);
        // The fake already holds the changed model while the read fails, so a window that used the
        // record in spite of the error would show "OTHER".
        fake::setRecord("GetBLVInfo", other);
        // Scripts a single failure: the first click below gets it, and the second click reads
        // normally.
        fake::queueResults("GetBLVInfo", {MDB_ERR_CHECKSUM});
        fake::setRecord("GetBLVStacker", TBLVStacker{3, 0});
        f.Fgetcurr->click();

        // A failed info read does not stop the stacker read. That read succeeds and writes its own
        // text last, so panel 2 ends with "text 0" instead of the checksum error.
        QCOMPARE(BLVFixture::libraryCalls(), (Names{"GetBLVInfo", "GetBLVStacker"}));
        QVERIFY(!f.Imgblverr->isHidden());
        QVERIFY(f.Imgblvok->isHidden());
        QCOMPARE(f.Fmodel->text(), QString("BV-40"));
        QCOMPARE(f.Fval[0]->text(), QString("5.00"));
        QCOMPARE(f.Ftotal->text(), QString("3"));
        QCOMPARE(BLVFixture::panel(2), QString("text 0"));
        QVERIFY(f.Fgetcurr->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());

        // The next good read brings the device picture back.
        f.Fgetcurr->click();
        QVERIFY(!f.Imgblvok->isHidden());
        QVERIFY(f.Imgblverr->isHidden());
        QCOMPARE(f.Fmodel->text(), QString("OTHER"));
    }

    void stackerShowsCountAndFullColour_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("full");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("not full") << 1234 << 0 << FieldColour::White;
        QTest::newRow("full") << 3 << 1 << FieldColour::Yellow;
        // Any value other than zero counts as full, so -1 must colour the field like 1 does.
        QTest::newRow("full as -1") << 0 << -1 << FieldColour::Yellow;
    }
    void stackerShowsCountAndFullColour() {
        QFETCH(int, count);
        QFETCH(int, full);
        QFETCH(QColor, colour);
        BLVFixture::open();
        auto& f = BLVFixture::form();
        fake::setRecord("GetBLVStacker", TBLVStacker{count, full});
        f.ShowStacker();
        // The count is shown as a plain number without grouping: "1234", unlike the bill values.
        QCOMPARE(f.Ftotal->text(), QString::number(count));
        QCOMPARE(fieldColour(f.Ftotal), colour);
        QVERIFY(f.Ftotal->alignment() & Qt::AlignRight);

        // A failing read keeps both, and says why.
        fake::setRecord("GetBLVStacker", TBLVStacker{99, full ? 0 : 1});
        fake::setResult("GetBLVStacker", MDB_ERR_NAK);
        fake::setErrorText(MDB_ERR_NAK, "refused");
        f.ShowStacker();
        QCOMPARE(f.Ftotal->text(), QString::number(count));
        QCOMPARE(fieldColour(f.Ftotal), colour);
        QCOMPARE(BLVFixture::panel(2), QString("refused"));
    }

    void stackerIsReadWhileHidden() {
        // The main window's credit "C&lear" asks the hidden window for its stacker.
        fake::setRecord("GetBLVStacker", TBLVStacker{8, 1});
        // The window was never opened in this test. The stacker read must work on its fields all
        // the same and must not bring it on screen.
        Main_Form->ClearCreditClick();
        QCOMPARE(BLVFixture::form().Ftotal->text(), QString("8"));
        QCOMPARE(BLVFixture::panel(2), QString("text 0"));
        QVERIFY(!BLVFixture::form().isVisible());
    }

    void setSendsTheTicks_data() {
        QTest::addColumn<QList<int>>("accept");
        QTest::addColumn<QList<int>>("escrow");
        QList<int> all;
        for (int n = 0; n < 16; ++n)
            all << n;
        QTest::newRow("nothing") << QList<int>{} << QList<int>{};
        QTest::newRow("everything") << all << all;
        // Different ticks in the two groups would reveal a mix-up of the accept and escrow arrays.
        QTest::newRow("mixed") << QList<int>{0, 9} << QList<int>{15};
    }
    void setSendsTheTicks() {
        QFETCH(QList<int>, accept);
        QFETCH(QList<int>, escrow);
        BLVFixture::open();
        auto& f = BLVFixture::form();
        for (int n : accept)
            f.Funlock[n]->setChecked(true);
        for (int n : escrow)
            f.FescrowBox[n]->setChecked(true);
        const QString before = BLVFixture::panel(2);
        // The call is made to fail on purpose, so the unchanged panel below shows that its result
        // is not displayed.
        fake::setResult("SetBLVCurrent", MDB_ERR_NAK);
        f.Fsetcurr->click();

        QCOMPARE(BLVFixture::libraryCalls(), Names{"SetBLVCurrent"});
        // Reads back the record that was passed with the last logged call.
        const auto sent = fake::recordOf<TBLVCurrent>(fake::calls().back());
        for (int n = 0; n < 16; ++n) {
            // A ticked box is sent as -1 and an empty one as 0. In the "mixed" row, Enable[0],
            // Enable[9] and Escrow[15] are -1 and the rest are 0.
            QCOMPARE(sent.Enable[n], accept.contains(n) ? -1 : 0);
            QCOMPARE(sent.Escrow[n], escrow.contains(n) ? -1 : 0);
        }
        QCOMPARE(BLVFixture::panel(2), before); // not reported
        // The program never sets the boxes itself.
        for (int n = 0; n < 16; ++n)
            QCOMPARE(f.Funlock[n]->isChecked(), accept.contains(n));
    }

    void markBillColoursOneFieldAndClearsTheOthers_data() {
        QTest::addColumn<uint>("bill");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("stacked") << 3u << 0 << 3 << FieldColour::Aqua;
        QTest::newRow("escrow") << 15u << 1 << 15 << FieldColour::Teal;
        QTest::newRow("other state") << 3u << 2 << -1 << FieldColour::Silver;
        QTest::newRow("type 16") << 16u << 0 << -1 << FieldColour::Silver;
        // The bill type is unsigned, so -1 arrives as 0xFFFFFFFF and lies far above the last valid
        // type, 15.
        QTest::newRow("type -1") << 0xFFFFFFFFu << 1 << -1 << FieldColour::Silver;
    }
    void markBillColoursOneFieldAndClearsTheOthers() {
        QFETCH(uint, bill);
        QFETCH(int, state);
        QFETCH(int, marked);
        QFETCH(QColor, colour);
        auto& f = BLVFixture::form();
        // Sets an earlier mark on bill 7. Even a call with an unknown state or type has to clear
        // it, which is why such rows expect -1.
        f.MarkBill(7, 0);
        QCOMPARE(BLVFixture::markedBill(), 7);
        f.MarkBill(bill, state);
        QCOMPARE(BLVFixture::markedBill(), marked);
        if (marked >= 0)
            QCOMPARE(fieldColour(f.Fval[marked]), colour);
    }

    void resetAndEscrowButtons() {
        BLVFixture::open();
        auto& f = BLVFixture::form();
        const QString before = BLVFixture::panel(2);
        f.Freset->click();
        QCOMPARE(BLVFixture::libraryCalls(), Names{"ResetBLV"});
        // The reset itself writes nothing to the panel, neither success nor failure.
        QCOMPARE(BLVFixture::panel(2), before);

        // A bill in escrow shows the two buttons.
        BLVFixture::tick(TBLVPoll{1, 2, 1, 0});
        QVERIFY(!f.Fdoescrow->isHidden() && !f.Fdostack->isHidden());

        fake::clearCalls();
        // The recorder still holds the messages from opening, which would spoil the exact
        // comparison after the click.
        fx->messages.clear();
        f.Fdoescrow->click();
        // The click posts the credit message instead of reading the credit itself, so the
        // GetMDBCredit call appears only after the messages are delivered.
        BLVFixture::settle();
        QCOMPARE(BLVFixture::libraryCalls(), (Names{"ReturnBLVBill", "GetMDBCredit"}));
        QCOMPARE(fx->messages, std::vector<int>{MSG_CREDIT});
        QVERIFY(!f.Fdoescrow->isHidden()); // stays until the next bill event

        fake::clearCalls();
        fake::setRecord("GetBLVStacker", TBLVStacker{42, 0});
        f.Fdostack->click();
        // No settle() comes before this check: the click itself reads the stacker, not a posted
        // message.
        QCOMPARE(BLVFixture::libraryCalls(), (Names{"StackBLVBill", "GetBLVStacker"}));
        QCOMPARE(f.Ftotal->text(), QString("42"));
        QVERIFY(f.Freset->isEnabled() && f.Fdopoll->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void closingRunsTheClosingSteps_data() {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<int>("closeCalls");
        // The close button leads to one more CloseBLV call than closing by the title bar, so the
        // window must cope with the device being closed twice.
        QTest::newRow("close button") << true << 2;
        QTest::newRow("title bar") << false << 1;
    }
    void closingRunsTheClosingSteps() {
        QFETCH(bool, byButton);
        QFETCH(int, closeCalls);
        BLVFixture::open();
        auto& f = BLVFixture::form();
        // Both menu items are disabled first, so finding them enabled afterwards is the work of
        // the closing steps.
        Main_Form->dev_blv->setEnabled(false);
        Main_Form->MBillStat->setEnabled(false);
        f.Fdopoll->setChecked(true);
        BLVFixture::tick(TBLVPoll{});
        QVERIFY(HandleBLV::BLVPolling);

        if (byButton)
            f.CloseBLVForm->click();
        else
            f.close();

        QVERIFY(!f.isVisible());
        QCOMPARE(fake::count("CloseBLV"), closeCalls);
        // Polling must have ended and its box must be unticked, so that a later showing does not
        // start out with polling on.
        QVERIFY(!HandleBLV::BLVPolling);
        QVERIFY(!f.Fdopoll->isChecked());
        QCOMPARE(BLVFixture::visibleFrame(), -1);
        QVERIFY(Main_Form->dev_blv->isEnabled());
        QVERIFY(Main_Form->MBillStat->isEnabled());
    }

    void showingAgainKeepsTicksAndEventText() {
        BLVFixture::open();
        auto& f = BLVFixture::form();
        f.Funlock[5]->setChecked(true);
        f.FescrowBox[6]->setChecked(true);
        // Leaves an event text and a mark on bill 5 that must survive closing and reopening.
        BLVFixture::tick(TBLVPoll{1, 5, 0, 0});
        f.close();

        // The second opening fails on purpose, so what is on display afterwards can only come from
        // the first session.
        fake::setResult("OpenBLV", MDB_ERR_NO_RESPONSE);
        BLVFixture::open(false);
        // The first opening's calls were cleared, so the count of 1 belongs to the second showing
        // alone.
        QCOMPARE(fake::count("OpenBLV"), 1);
        QVERIFY(f.Funlock[5]->isChecked() && f.FescrowBox[6]->isChecked());
        QCOMPARE(BLVFixture::panel(0), QString("Bill 5 - Stacked"));
        QCOMPARE(BLVFixture::markedBill(), 5);
        QVERIFY(!f.Fdopoll->isChecked());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc file has to be included after
// it.
QTEST_MAIN(HandleBLVTest)
#include "HandleBLVTest.moc"
