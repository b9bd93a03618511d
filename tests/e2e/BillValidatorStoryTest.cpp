// A user's session with the simulated bill validator through the real windows and library:
// scan, open its window, configure escrow, feed bills from the debug window while polling, stack
// one, return another, and see the credit follow on the title and the display.
#include "app/MainUnit.h"
#include "billvalidator/HandleBLV.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
constexpr int kPollMs = 20;
constexpr int kWaitMs = 10000; // generous: two cores shared with builds
} // namespace

class BillValidatorStoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scanFindsValidatorAndWindowShowsIt();
    void escrowedBillIsCreditedThenStacked();
    void returnedBillTakesItsCreditBack();
    void billsWithoutEscrow_data();
    void billsWithoutEscrow();

private:
    void insertBill(int type);
    QString panel0() const { return FormBLV->status->text(0); }

    std::unique_ptr<SimBusApp> m_app;
};

void BillValidatorStoryTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1, 6, 15}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void BillValidatorStoryTest::cleanupTestCase() {
    m_app.reset();
}

void BillValidatorStoryTest::insertBill(int type) {
    auto* billType = m_app->sim<QSpinBox>("simBillType");
    QVERIFY(billType);
    billType->setValue(type);
    m_app->press("simInsertBill");
}

void BillValidatorStoryTest::scanFindsValidatorAndWindowShowsIt() {
    QCOMPARE(Main_Form->dev_blv->text(), QString("&Bill Validator\tZBV"));
    QVERIFY(Main_Form->dev_blv->isEnabled());
    QCOMPARE(SimBusApp::title(), QString("velt MDB Tester"));

    Main_Form->dev_blv->trigger();
    TFormBLV& w = *FormBLV;
    QVERIFY(w.isVisible());
    QVERIFY(!Main_Form->dev_blv->isEnabled());

    const QList<QPair<QLineEdit*, QString>> identity = {
        {w.Fmanu, "ZBV"},     {w.Fdevice, "000047110815"}, {w.Fmodel, "NOTEREADER16"},
        {w.Fcountry, "1978"}, {w.Fescrow, "Yes"},          {w.Fstcap, "500"},
        {w.Ftotal, "0"},
    };
    for (const auto& [field, text] : identity)
        QCOMPARE(field->text(), text);
    QVERIFY(!w.Fversion->text().isEmpty());
    QCOMPARE(w.Ffeatures->text().size(), 11); // four bytes in hex with blanks between
    QVERIFY(w.Imgblvok->isVisible());
    QVERIFY(!w.Imgblverr->isVisible());

    // The validator's own bill values, seven in use, the rest unused.
    const QStringList values = {"5.00",   "10.00", "20.00", "50.00", "100.00", "200.00",
                                "500.00", "0.00",  "0.00",  "0.00",  "0.00",   "0.00",
                                "0.00",   "0.00",  "0.00",  "0.00"};
    for (int n = 0; n < 16; ++n)
        QCOMPARE(w.Fval[size_t(n)]->text(), values[n]);

    // Opening reports the stacker read last; its text is the library's for success.
    QVERIFY(!w.status->text(2).isEmpty());
    QVERIFY(w.Fsetcurr->isEnabled() && w.Fdopoll->isEnabled());
    QVERIFY(!w.Fdoescrow->isVisible() && !w.Fdostack->isVisible());
}

void BillValidatorStoryTest::escrowedBillIsCreditedThenStacked() {
    TFormBLV& w = *FormBLV;
    // Accept 5.00 straight to the stacker, 10.00 via escrow; 20.00 stays locked.
    w.Funlock[0]->setChecked(true);
    w.Funlock[1]->setChecked(true);
    w.FescrowBox[1]->setChecked(true);
    w.Fsetcurr->click();
    w.Fdopoll->click();
    QVERIFY(HandleBLV::BLVPolling);

    insertBill(1);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Bill 1 - Escrow Position"), kWaitMs);
    QVERIFY(w.Fdostack->isVisible());
    QVERIFY(w.Fdoescrow->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 10.00"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString(" 1000"));
    QCOMPARE(w.Ftotal->text(), QString("0")); // still in escrow, not in the stacker

    w.Fdostack->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftotal->text(), QString("1"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Bill 1 - Stacked"), kWaitMs);
    QVERIFY(!w.Fdostack->isVisible());
    QVERIFY(!w.Fdoescrow->isVisible());
    // Credit was given at escrow; stacking does not count the bill twice.
    QCOMPARE(SimBusApp::title(), QString("Credit: 10.00"));
    QCOMPARE(SimBusApp::display(), QString(" 1000"));
}

void BillValidatorStoryTest::returnedBillTakesItsCreditBack() {
    TFormBLV& w = *FormBLV;
    insertBill(1);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Bill 1 - Escrow Position"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 20.00"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString(" 2000"));

    w.Fdoescrow->click();
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 10.00"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString(" 1000"));
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Bill 1 - Returned"), kWaitMs);
    QVERIFY(!w.Fdostack->isVisible());
    QCOMPARE(w.Ftotal->text(), QString("1"));
    // The bill went back: the poll that reported it gave no credit for it.
    QCOMPARE(SimBusApp::title(), QString("Credit: 10.00"));
}

void BillValidatorStoryTest::billsWithoutEscrow_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("stacker");
    // Rows run in order on the same session, each from where the previous one left off.
    QTest::newRow("accepted goes to the stacker") << 0 << "Bill 0 - Stacked"
                                                  << "Credit: 15.00"
                                                  << "2";
    QTest::newRow("locked type is refused") << 2 << "Bill 2 - Abgewiesen"
                                            << "Credit: 15.00"
                                            << "2";
}

void BillValidatorStoryTest::billsWithoutEscrow() {
    QFETCH(int, type);
    QFETCH(QString, event);
    QFETCH(QString, credit);
    QFETCH(QString, stacker);
    TFormBLV& w = *FormBLV;
    QVERIFY(panel0() != event); // the event text must be new to prove anything

    insertBill(type);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), event, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftotal->text(), stacker, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), credit, kWaitMs);
    QVERIFY(!w.Fdostack->isVisible());
}

QTEST_MAIN(BillValidatorStoryTest)
#include "BillValidatorStoryTest.moc"
