/*
 * Drives the main window through opening, scanning, resetting and closing the bus, and checks the
 * library calls, status panels, menu items and outputs that result. Every test builds an
 * AppFixture and scripts the fake library before the action that uses the answer. The window's
 * handlers leave part of their work queued, so tests call settle or openAndScan before checking
 * final results, and check earlier where the state in between matters. The tests and the window
 * share the globals BusSettings, BusOpen and MDBDeviceTable.
 */
#include "AppFixture.h"

#include "platform/Messages.h"
#include "widgets/Display7Seg.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QtTest>

namespace {

// The code is copied by byte count and not as a string, so a field without a terminating NUL can
// be built. With size 4, "QVX" brings its NUL along, while "WXYZ" fills four bytes and leaves its
// NUL behind. codeSize must not exceed the field or the literal including its NUL.
TMDBDevice device(int present, int usable, const char* code, size_t codeSize) {
    TMDBDevice d{};
    d.Present = present;
    d.Usable = usable;
    std::memcpy(d.ManufacturerCode, code, codeSize);
    return d;
}

// Clears the whole table before setting the listed entries, so nothing from the settings before it
// is scanned too. An empty list switches scanning off for every address.
void scanOnly(std::initializer_list<int> addresses) {
    BusSettings.ScanVec = {};
    for (int a : addresses)
        BusSettings.ScanVec[size_t(a)] = true;
}

// Keeps the order of the calls, so a test can check the direction of the scan as well as the
// addresses.
std::vector<int64_t> checkedAddresses() {
    std::vector<int64_t> out;
    for (const fake::Call& c : fake::calls())
        if (c.op == "CheckMDB")
            out.push_back(c.args[0]);
    return out;
}

// Returns the full argument list of each outputs call in call order; the first argument holds the
// output bits.
std::vector<std::vector<int64_t>> auxPortCalls() {
    std::vector<std::vector<int64_t>> out;
    for (const fake::Call& c : fake::calls())
        if (c.op == "SetAuxPort")
            out.push_back(c.args);
    return out;
}

} // namespace

class BusControlTest : public QObject {
    Q_OBJECT
private slots:
    void openRunsItsStepsAndPostsTheCredit();
    void failedOpenStaysClosed();
    void scanProbesEnabledAddressesDownwardsAndOffersDevices();
    void scanWithNoAddressSet();
    void skippedAddressKeepsOldEntryButIsNotOffered();
    void openCloseOpenGivesOneCodePerCaption();
    void closeReturnsToTheClosedState();
    void closeDuringTheScanDropsItsResults_data();
    void closeDuringTheScanDropsItsResults();
    void closeClearsTheOutputsOneByOne();
    void resetOnlyReportsItsResult();
    void aScanWhereNothingAnsweredSaysSo();
    void theLineAndItsLossStandInTheMainWindow();
};

// Triggers the menu action without settling, so the state between the handler's return and the end
// of the scan can be checked first. settle then carries out the rest.
void BusControlTest::openRunsItsStepsAndPostsTheCredit() {
    AppFixture f;
    f.main().show();
    BusSettings.ComPort = 3;
    scanOnly({});
    fake::setErrorText(0, "All right");
    f.main().mdb_open->trigger();

    // The credit is read only once the handler has returned.
    QCOMPARE(fake::callNames(),
             (std::vector<std::string>{"GetMDBCredit", "OpenMDB", "GetMDBErrorMessage",
                                       "GetMDBCredit", "GetMDBCoinStat"}));
    // A copy taken before the calls are cleared below. The arguments tell the credit calls apart:
    // those made inside the handler pass 0 and -1, the posted read after it passes 1 and 0.
    const auto calls = fake::calls();
    QCOMPARE(calls[0].args, (std::vector<int64_t>{0, -1}));
    QCOMPARE(calls[1].args, std::vector<int64_t>{3});
    QCOMPARE(calls[3].args, (std::vector<int64_t>{0, -1}));
    QCOMPARE(calls[4].args, (std::vector<int64_t>{0, -1}));
    QCOMPARE(f.panel(2), QString("All right"));
    QCOMPARE(f.panel(0), QString("Scanning..."));

    // The scan-running state.
    TMain_Form& m = f.main();
    QVERIFY(BusOpen);
    QVERIFY(!m.mdb_open->isEnabled());
    // Close and reset are already offered while the scan runs, but the device menu stays disabled
    // until the results are in.
    QVERIFY(m.mdb_close->isEnabled() && m.mdb_reset->isEnabled());
    QVERIFY(m.MBillStat->isEnabled() && m.MCoinStat->isEnabled());
    QVERIFY(!m.MDBdevices->isEnabled());
    QVERIFY(!m.MDBdevices->menuAction()->isEnabled());
    for (QCheckBox* box : {m.out00, m.out01, m.out02, m.out03})
        QVERIFY(box->isEnabled() && !box->isChecked());
    QVERIFY(m.display->active());

    // Drops the handler's calls, so the next list holds just what the queued work does: one credit
    // read, and no probe because no address is set.
    fake::clearCalls();
    f.settle();
    QCOMPARE(fake::callNames(), std::vector<std::string>{"GetMDBCredit"});
    QCOMPARE(fake::calls()[0].args, (std::vector<int64_t>{1, 0}));
    QCOMPARE(f.panel(0), QString("Bus active"));
    QVERIFY(m.MDBdevices->isEnabled());
}

void BusControlTest::failedOpenStaysClosed() {
    AppFixture f;
    f.main().show();
    // The same code, 6, is used for the result and for the text, since the panel shows the text
    // the library gives for the code it returned.
    fake::setResult("OpenMDB", 6);
    fake::setErrorText(6, "COM2: /dev/ttyS1 cannot be opened");
    f.main().mdb_openClick();
    f.settle();

    TMain_Form& m = f.main();
    QCOMPARE(f.panel(2), QString("COM2: /dev/ttyS1 cannot be opened"));
    QCOMPARE(f.panel(0), QString("Bus inactive"));
    QVERIFY(!BusOpen);
    QVERIFY(m.mdb_open->isEnabled() && !m.mdb_close->isEnabled());
    QVERIFY(!m.MBillStat->isEnabled());
    QVERIFY(!m.out00->isEnabled());
    QVERIFY(!m.display->active());
    // Neither the scan nor the reading of the coin statistics may follow an open that failed.
    QCOMPARE(fake::count("CheckMDB"), 0);
    QCOMPARE(fake::count("GetMDBCoinStat"), 0);
}

void BusControlTest::scanProbesEnabledAddressesDownwardsAndOffersDevices() {
    AppFixture f;
    scanOnly({0, 1, 3, 6, 15});
    // Usable is -1 here and 1 for address 15, and both rows below expect an enabled item; 0 at
    // address 6 is the value that disables it.
    fake::setDevice(1, device(1, -1, "QVX", 4));
    fake::setDevice(6, device(1, 0, "ABC", 4));   // answers, but the library cannot use it
    fake::setDevice(15, device(1, 1, "WXYZ", 4)); // four characters and no NUL
    f.openAndScan();

    // Addresses 3 and 0 have no scripted device and are still probed; an address without an answer
    // does not end the scan.
    QCOMPARE(checkedAddresses(), (std::vector<int64_t>{15, 6, 3, 1, 0}));
    TMain_Form& m = f.main();
    struct Row {
        QAction* item;
        QString caption;
        bool enabled;
    };
    // The manufacturer code follows a tab, which Qt menus show in the shortcut column. A device
    // that answers but is not usable still shows its code, on a disabled item.
    const Row rows[] = {{m.dev_chg, "Change &Giver\tQVX", true},
                        {m.dev_blv, "&Bill Validator\tABC", false},
                        {m.dev_tevo, "&Coin Validator\tWXYZ", true}};
    for (const Row& r : rows) {
        QCOMPARE(r.item->text(), r.caption);
        QCOMPARE(r.item->isEnabled(), r.enabled);
    }
    QCOMPARE(f.panel(1), QString());
    QCOMPARE(f.panel(0), QString("Bus active"));
}

void BusControlTest::scanWithNoAddressSet() {
    AppFixture f;
    scanOnly({16, 31}); // only entries beyond the bus addresses
    // Plants an entry that looks present, to show that the scan clears Present even for an address
    // it does not probe.
    MDBDeviceTable[1] = device(1, 1, "OLD", 4);
    f.openAndScan();
    QCOMPARE(fake::count("CheckMDB"), 0);
    QCOMPARE(MDBDeviceTable[1].Present, 0);
    QCOMPARE(f.panel(1), QString());
    QCOMPARE(f.panel(0), QString("Bus active"));
    for (QAction* item : {f.main().dev_chg, f.main().dev_blv, f.main().dev_tevo}) {
        QVERIFY(!item->isEnabled());
        QVERIFY(!item->text().contains('\t'));
    }
}

void BusControlTest::skippedAddressKeepsOldEntryButIsNotOffered() {
    AppFixture f;
    scanOnly({6});
    fake::setDevice(6, device(1, 1, "JCM", 4));
    f.openAndScan();
    f.main().mdb_closeClick();

    scanOnly({});
    f.openAndScan();
    // Skipping an address clears Present and leaves Usable and the code from the first scan.
    // Usable alone therefore must not decide whether the item is offered, or the bill validator
    // would still be enabled here.
    QCOMPARE(MDBDeviceTable[6].Present, 0);
    QCOMPARE(MDBDeviceTable[6].Usable, 1);
    // Compares exactly three bytes, so the check does not rely on a terminating NUL in the field.
    QCOMPARE(QByteArray(MDBDeviceTable[6].ManufacturerCode, 3), QByteArray("JCM"));
    QVERIFY(!f.main().dev_blv->isEnabled());
    QCOMPARE(f.main().dev_blv->text(), QString("&Bill Validator"));
}

// The second open must build the caption from the plain text again; appending to the old caption
// would show the code twice.
void BusControlTest::openCloseOpenGivesOneCodePerCaption() {
    AppFixture f;
    scanOnly({1});
    fake::setDevice(1, device(1, 1, "QVX", 4));
    f.openAndScan();
    f.main().mdb_closeClick();
    QCOMPARE(f.main().dev_chg->text(), QString("Change &Giver"));
    f.openAndScan();
    QCOMPARE(f.main().dev_chg->text(), QString("Change &Giver\tQVX"));
}

void BusControlTest::closeReturnsToTheClosedState() {
    AppFixture f;
    f.main().show();
    scanOnly({1});
    fake::setDevice(1, device(1, 1, "QVX", 4));
    f.openAndScan();
    // Scripted after the open, so that just the close fails.
    fake::setResult("CloseMDB", 17);
    fake::setErrorText(17, "link lost");
    f.main().mdb_close->trigger();

    // A failed close still closes the window's side.
    TMain_Form& m = f.main();
    QCOMPARE(f.panel(2), QString("link lost"));
    QCOMPARE(f.panel(0), QString("Bus inactive"));
    QVERIFY(!BusOpen);
    QVERIFY(m.mdb_open->isEnabled());
    for (QAction* item :
         {m.mdb_close, m.mdb_reset, m.MBillStat, m.MCoinStat, m.dev_chg, m.dev_blv, m.dev_tevo})
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
    QCOMPARE(m.dev_chg->text(), QString("Change &Giver"));
    // The scan disabled the menu as a whole; once closed, the menu is enabled again and its single
    // items are disabled instead.
    QVERIFY(m.MDBdevices->isEnabled());
    for (QCheckBox* box : {m.out00, m.out01, m.out02, m.out03})
        QVERIFY(!box->isEnabled() && !box->isChecked());
    QVERIFY(!m.display->active());
}

// The two rows close the bus at different stages: right after the open, when the scan may have got
// anywhere, and after the probing, when the window changes are waiting in the queue.
void BusControlTest::closeDuringTheScanDropsItsResults_data() {
    QTest::addColumn<bool>("probingDone");
    QTest::newRow("scan still starting") << false;
    QTest::newRow("probing done, results not shown yet") << true;
}

void BusControlTest::closeDuringTheScanDropsItsResults() {
    QFETCH(bool, probingDone);
    AppFixture f;
    f.main().show();
    scanOnly({1, 6, 15});
    fake::setDevice(1, device(1, 1, "QVX", 4));
    fake::setDevice(15, device(1, 1, "NRI", 4));
    f.main().mdb_openClick();
    if (probingDone)
        f.main().WaitForScan(); // its window changes are queued, not yet carried out
    // Whatever the scan has reached by now, it must not show its results on the closed bus.
    f.main().mdb_closeClick();
    // Carries out whatever the scan had queued before the close. Results applied here would put
    // device codes into the menu of a closed bus.
    f.settle();

    TMain_Form& m = f.main();
    QCOMPARE(f.panel(0), QString("Bus inactive"));
    QCOMPARE(f.panel(1), QString());
    QVERIFY(m.MDBdevices->isEnabled());
    for (QAction* item : {m.dev_chg, m.dev_blv, m.dev_tevo}) {
        QVERIFY(!item->isEnabled());
        QVERIFY(!item->text().contains('\t'));
    }
    QVERIFY(!m.display->active());

    // The next open scans afresh.
    f.openAndScan();
    // Dropping the first scan's results must not carry over to the second scan, whose results do
    // count.
    QCOMPARE(m.dev_chg->text(), QString("Change &Giver\tQVX"));
    QCOMPARE(f.panel(0), QString("Bus active"));
}

void BusControlTest::closeClearsTheOutputsOneByOne() {
    AppFixture f;
    scanOnly({});
    f.openAndScan();
    // Outputs 1 and 3 stand for bits 1 and 4, so the value is 5 before the close.
    f.main().out00->click();
    f.main().out02->click();
    fake::clearCalls();
    fake::setErrorText(11, "no outputs");
    fake::setResult("SetAuxPort", 11);
    f.main().mdb_closeClick();

    // Closing unchecks the boxes in turn and each change writes the new state: 5 becomes 4, then
    // 0. The two boxes that were not checked cause no call.
    QCOMPARE(auxPortCalls(), (std::vector<std::vector<int64_t>>{{4, 15}, {0, 15}}));
    const auto names = fake::callNames();
    // The bus is closed first and the outputs are cleared after it, so their result is the later
    // one.
    QCOMPARE(names.front(), std::string("CloseMDB"));
    // The last outputs result replaces the close result.
    QCOMPARE(f.panel(2), QString("no outputs"));
}

void BusControlTest::resetOnlyReportsItsResult() {
    AppFixture f;
    scanOnly({});
    f.openAndScan();
    fake::clearCalls();
    fake::setResult("ResetMDBDevices", 8);
    fake::setErrorText(8, "no answer");
    f.main().mdb_reset->trigger();
    f.settle();
    // A reset asks for nothing but its own result text: no new scan and no credit read. The bus
    // stays active although the reset failed.
    QCOMPARE(fake::callNames(),
             (std::vector<std::string>{"ResetMDBDevices", "GetMDBErrorMessage"}));
    QCOMPARE(f.panel(2), QString("no answer"));
    QCOMPARE(f.panel(0), QString("Bus active"));
}

// "OK" from the open is no news when no device answered the scan.
void BusControlTest::aScanWhereNothingAnsweredSaysSo() {
    AppFixture f;
    f.main().show();
    fake::setErrorText(0, "OK");
    // Both addresses are probed, but no device is scripted for them, so the hint has to replace
    // the "OK" of the open.
    scanOnly({1, 6});
    f.openAndScan();
    QCOMPARE(f.panel(0), QString("Bus active"));
    QVERIFY2(f.panel(2).startsWith("No device answered: check the cable"), qPrintable(f.panel(2)));

    f.main().mdb_close->trigger();
    fake::setDevice(6, device(1, 1, "ZBV", 4));
    f.openAndScan();
    // One answering device is enough to leave the text of the open in place.
    QCOMPARE(f.panel(2), QString("OK"));

    f.main().mdb_close->trigger();
    scanOnly({});
    f.openAndScan();
    // With nothing to probe the text names the settings as the cause.
    QVERIFY2(f.panel(2).contains("no address is set to be scanned"), qPrintable(f.panel(2)));
}

// The fourth panel names the line; a line the library reports lost, and its return, show in
// panel 2 without waiting for a device window to fail.
void BusControlTest::theLineAndItsLossStandInTheMainWindow() {
    AppFixture f;
    TMain_Form& m = f.main();
    m.show();
    BusSettings.ComPort = 3;
    scanOnly({1});
    fake::setDevice(1, device(1, 1, "QVX", 4));
    // Before the bus is open the panel shows the name made from the port setting, 3 giving "COM3".
    m.ShowLine();
    QCOMPARE(m.status->text(3), QString("COM3"));

    TMDBBusState state{};
    state.Open = 1;
    std::strcpy(state.Line, "COM3 = tcp:10.0.0.5:5000");
    fake::setBusState(state);
    f.openAndScan();
    QCOMPARE(m.status->text(3), QString("COM3 = tcp:10.0.0.5:5000"));
    // A look at a healthy line must leave the bus state panel as it is.
    m.WatchLine();
    QCOMPARE(m.status->text(0), QString("Bus active"));

    state.LinkLost = 1;
    state.Attempts = 2;
    std::strcpy(state.Why, "the connection to 10.0.0.5:5000 failed");
    // Handed over again after each change, so the test does not depend on whether the fake keeps a
    // copy.
    fake::setBusState(state);
    m.WatchLine();
    // The message is put together from Why and Attempts, here 2, while the line's name in panel 3
    // gets a "LOST: " prefix.
    QCOMPARE(m.status->text(2), QString("Bus link lost: the connection to 10.0.0.5:5000 failed. "
                                        "Reconnecting (2 tries so far); the credit is kept"));
    QCOMPARE(m.status->text(3), QString("LOST: COM3 = tcp:10.0.0.5:5000"));

    // The line is up again and Reconnects has gone from 0 to 1; the prefix in panel 3 must go away
    // with the loss.
    state.LinkLost = 0;
    state.Attempts = 0;
    state.Reconnects = 1;
    state.Why[0] = 0;
    fake::setBusState(state);
    m.WatchLine();
    QVERIFY2(m.status->text(2).startsWith("Bus link back"), qPrintable(m.status->text(2)));
    QCOMPARE(m.status->text(3), QString("COM3 = tcp:10.0.0.5:5000"));

    m.mdb_close->trigger();
    // After the close the name comes from the port setting again, although the fake's state still
    // carries the longer line name.
    QCOMPARE(m.status->text(3), QString("COM3"));
}

QTEST_MAIN(BusControlTest)
#include "BusControlTest.moc"
