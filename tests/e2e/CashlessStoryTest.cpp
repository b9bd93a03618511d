// A user's session with the simulated cashless readers through the real windows and library:
// the scan finds both, the window shows reader 1, a card is presented from the debug window, a
// vend of 1.50 is approved and ended with "Vend success" and "Session complete"; a denied vend;
// a cash sale; the reader's statistics show them, and the coin and bill credit stays at 0.
#include "app/MainUnit.h"
#include "cashless/HandleCSL.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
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

class CashlessStoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scanFindsBothReadersAndWindowShowsTheFirst();
    void approvedVendIsSoldAndCounted();
    void deniedVendSellsNothing();
    void cashSaleIsCountedApart();
    void aWrongPriceStaysInViewWhilePolling();
    void secondReaderHasAWindowOfItsOwn();

private:
    void presentCard(double balance);
    // The simulated reader 1's own account, as its panel shows it now.
    QString readerAccount();
    QString state() const { return FormCSL->Fstate->text(); }
    QString panel0() const { return FormCSL->status->text(0); }

    std::unique_ptr<SimBusApp> m_app;
};

void CashlessStoryTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{2, 12}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void CashlessStoryTest::cleanupTestCase() {
    m_app.reset();
}

void CashlessStoryTest::presentCard(double balance) {
    auto* reader = m_app->sim<QComboBox>("simCashlessReader");
    auto* amount = m_app->sim<QDoubleSpinBox>("simCashlessBalance");
    QVERIFY(reader && amount);
    reader->setCurrentIndex(0);
    amount->setValue(balance);
    m_app->press("simCashlessPresent");
}

QString CashlessStoryTest::readerAccount() {
    auto* reader = m_app->sim<QComboBox>("simCashlessReader");
    if (!reader)
        return {};
    reader->setCurrentIndex(1); // choosing a reader shows its state at once
    reader->setCurrentIndex(0);
    return m_app->sim<QLabel>("simCashlessState")->text();
}

void CashlessStoryTest::scanFindsBothReadersAndWindowShowsTheFirst() {
    QCOMPARE(Main_Form->dev_csl->text(), QString("Ca&shless Reader\tZCR"));
    QCOMPARE(Main_Form->dev_csl2->text(), QString("Cashless Reader &2\tZCR"));
    QVERIFY(Main_Form->dev_csl->isEnabled());
    QVERIFY(Main_Form->dev_csl2->isEnabled());

    Main_Form->dev_csl->trigger();
    TFormCSL& w = *FormCSL;
    QVERIFY(w.isVisible());
    QVERIFY(!Main_Form->dev_csl->isEnabled());
    const QList<QPair<QLineEdit*, QString>> identity = {
        {w.Fmanu, "ZCR"},
        {w.Fdevice, "000012345678"},
        {w.Fmodel, "CARDREADER 3"},
        {w.Fcountry, "1978"},
        {w.Flevel, "2"},
        {w.Fscale, "5 x 0.01"},
        {w.Foptions, "refunds, cash sale"},
        {w.FmaxPrice, ""},
        {w.Ffeatures, "none (level 2)"}, // option bits are a level 3 matter
    };
    for (const auto& [field, text] : identity)
        QCOMPARE(field->text(), text);
    QVERIFY(w.Imgcslok->isVisible());
    QCOMPARE(state(), QString("disabled"));
    QVERIFY(!w.FvendRequest->isEnabled());

    // The price range goes to the reader; an amount off its scale is refused.
    w.FmaxPrice->setText("2.50");
    w.FminPrice->setText("0.50");
    w.Fsetcurr->click();
    w.Fgetcurr->click();
    QCOMPARE(w.FmaxPrice->text(), QString("2.50"));
    w.FmaxPrice->setText("2.52");
    w.Fsetcurr->click();
    QVERIFY(w.status->text(2).contains("out of range"));

    w.Fenable->click();
    QCOMPARE(state(), QString("idle, waiting for a card"));
    QVERIFY(w.FcashSale->isEnabled());
    w.Fdopoll->click();
    QVERIFY(HandleCSL::CSLPolling);
}

void CashlessStoryTest::approvedVendIsSoldAndCounted() {
    TFormCSL& w = *FormCSL;
    presentCard(10.00);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("session open, funds 10.00"), kWaitMs);
    QCOMPARE(panel0(), QString("Session begins: funds 10.00"));
    QVERIFY(w.FvendRequest->isEnabled());

    w.Fprice->setText("1.50");
    w.Fitem->setValue(3);
    w.FvendRequest->click();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("vend approved: 1.50; dispense now"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Vend approved: 1.50"), kWaitMs);
    QVERIFY(w.FvendSuccess->isEnabled() && w.FvendFailure->isEnabled());
    QVERIFY(!w.FvendRequest->isEnabled());

    w.FvendSuccess->click();
    // What the session has left, as the card itself counts it.
    QTRY_COMPARE_WITH_TIMEOUT(state(),
                              QString("session open, funds 8.50 left (10.00 at the start, 1.50 "
                                      "spent)"),
                              kWaitMs);
    QCOMPARE(panel0(), QString("Vend success: 1.50 charged, 8.50 left"));
    QVERIFY(readerAccount().contains("balance 8.50"));
    w.FsessionComplete->click();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("idle, waiting for a card"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Session ended"), kWaitMs);

    QTRY_COMPARE_WITH_TIMEOUT(w.FstatVends->text(), QString("1"), kWaitMs);
    QCOMPARE(w.FstatVendTotal->text(), QString("1.50"));
    // The reader's own count: the card paid once.
    QVERIFY(readerAccount().contains("balance 8.50"));
    QVERIFY(readerAccount().contains("sold 1 (1.50)"));
    QCOMPARE(SimBusApp::title(), QString("velt MDB Tester")); // no coin or bill credit
}

void CashlessStoryTest::deniedVendSellsNothing() {
    TFormCSL& w = *FormCSL;
    presentCard(5.00);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("session open, funds 5.00"), kWaitMs);
    m_app->press("simCashlessDenyNext");
    w.FvendRequest->click();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("vend denied"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Vend denied"), kWaitMs);
    QVERIFY(!w.FvendSuccess->isEnabled());
    w.FsessionComplete->click();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("idle, waiting for a card"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.FstatDenied->text(), QString("1"), kWaitMs);
    QCOMPARE(w.FstatVends->text(), QString("1"));
    QVERIFY(readerAccount().contains("balance 5.00"));
}

void CashlessStoryTest::cashSaleIsCountedApart() {
    TFormCSL& w = *FormCSL;
    w.Fprice->setText("1.20");
    w.Fitem->setValue(7);
    w.FcashSale->click();
    QCOMPARE(panel0(), QString("Cash sale reported: 1.20, item 7"));
    QTRY_COMPARE_WITH_TIMEOUT(w.FstatCashSales->text(), QString("1"), kWaitMs);
    QCOMPARE(w.FstatCashTotal->text(), QString("1.20"));
    QCOMPARE(w.FstatVends->text(), QString("1"));
    QVERIFY(readerAccount().contains("cash sales 1"));
    QCOMPARE(SimBusApp::title(), QString("velt MDB Tester"));
}

// A price that is no amount: the message names the field, and the poll ticks that follow do not
// wipe it before the user has read it (the hold runs on a virtual clock).
void CashlessStoryTest::aWrongPriceStaysInViewWhilePolling() {
    static uint32_t now = 5000;
    TStatusPanels::setClock([] { return now; });
    TFormCSL& w = *FormCSL;
    QVERIFY(HandleCSL::CSLPolling);
    w.Fprice->setText("abc");
    w.FcashSale->click();
    const QString error = w.status->text(2);
    QVERIFY2(error.startsWith("Price: 'abc' is not an amount"), qPrintable(error));
    QCOMPARE(w.FstatCashSales->text(), QString("1")); // nothing was sold

    now += 1000; // a second later, ticks keep coming
    for (int tick = 0; tick < 2; ++tick) {
        const int frame = HandleCSL::PollFrame;
        QTRY_VERIFY_WITH_TIMEOUT(HandleCSL::PollFrame != frame, kWaitMs);
    }
    QCOMPARE(w.status->text(2), error);

    now += 2000; // a device condition's time has passed: the next tick clears it
    QTRY_COMPARE_WITH_TIMEOUT(w.status->text(2), QString(), kWaitMs);
    TStatusPanels::setClock(nullptr);
    w.Fprice->setText("1.50");
}

void CashlessStoryTest::secondReaderHasAWindowOfItsOwn() {
    Main_Form->dev_csl2->trigger();
    TFormCSL& w = *FormCSL2;
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QString(" Cashless Reader 2"));
    QCOMPARE(w.Fmanu->text(), QString("ZCR"));
    QCOMPARE(w.Fstate->text(), QString("disabled"));
    QCOMPARE(w.FstatVends->text(), QString("0")); // the first reader's vend is not its own
    w.close();
    QVERIFY(Main_Form->dev_csl2->isEnabled());
}

QTEST_MAIN(CashlessStoryTest)
#include "CashlessStoryTest.moc"
