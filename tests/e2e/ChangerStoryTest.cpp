// A user's session with the simulated change giver through the real windows and library: scan,
// open its window, accept coins fed from the debug window while polling, pay an amount out from
// the Dispense Value dialog, and read the coin statistics.
#include "app/MainUnit.h"
#include "changer/DispCHGvalue.h"
#include "changer/HandleCHG.h"
#include "statistics/HandleCoinStat.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
// Short, so that the many waits for a poll result in this session end quickly.
constexpr int kPollMs = 20;
constexpr int kWaitMs = 10000; // generous: two cores shared with builds

// Reads the first count fields, at most 16, into one list, so that a single comparison covers all
// coin types and a failure shows which position differs.
QStringList texts(const std::array<QLineEdit*, 16>& fields, int count) {
    QStringList out;
    for (int n = 0; n < count; ++n)
        out << fields[size_t(n)]->text();
    return out;
}
} // namespace

// The slots run in declaration order on one session, and each starts from the credit and tube
// levels the one before left: credit 1.50 after the coins, 0 after the payouts, 1.00 after the
// statistics and 0 again at the end. Reordering them or running one alone breaks the expected
// numbers.
class ChangerStoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scanFindsChangerAndWindowShowsTubes();
    void insertedCoinsFillTubesAndCredit();
    void valuePayoutTakesCreditAndCoinsOut();
    void coinStatisticsShowTheCoins();
    void escrowLeverPaysTheCreditBack();

private:
    void insertCoin(int type);
    QString panel0() const { return FormCHG->status->text(0); }

    std::unique_ptr<SimBusApp> m_app;
};

void ChangerStoryTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1, 6, 15}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void ChangerStoryTest::cleanupTestCase() {
    m_app.reset();
}

// The type is the same index as in Funlock, Ftube and Fval. Nothing is credited by the time this
// returns; the coin arrives with a later poll, so callers wait for its effects.
void ChangerStoryTest::insertCoin(int type) {
    auto* coinType = m_app->sim<QSpinBox>("simCoinType");
    QVERIFY(coinType);
    coinType->setValue(type);
    m_app->press("simInsertCoin");
}

void ChangerStoryTest::scanFindsChangerAndWindowShowsTubes() {
    QCOMPARE(Main_Form->dev_chg->text(), QString("Change &Giver\tQVX"));
    QVERIFY(Main_Form->dev_chg->isEnabled());

    Main_Form->dev_chg->trigger();
    TFormCHG& w = *FormCHG;
    QVERIFY(w.isVisible());
    QCOMPARE(w.Fmanu->text(), QString("QVX"));
    QCOMPARE(texts(w.Fval, 6), QStringList({"0.05", "0.10", "0.20", "0.50", "1.00", "2.00"}));
    QCOMPARE(texts(w.Ftube, 6), QStringList({"40", "35", "30", "25", "20", "15"}));
    // From the two lists above: 40 x 0.05 + 35 x 0.10 + 30 x 0.20 + 25 x 0.50 + 20 x 1.00 + 15 x
    // 2.00 = 2 + 3.50 + 6 + 12.50 + 20 + 30 = 74.00.
    QCOMPARE(w.Ftotal->text(), QString("74.00")); // what the tubes hold
    QVERIFY(w.Fsetcurr->isEnabled() && w.Fdopoll->isEnabled());
}

void ChangerStoryTest::insertedCoinsFillTubesAndCredit() {
    TFormCHG& w = *FormCHG;
    // Types 3 and 4 are the 0.50 and 1.00 coins. The boxes are sent with Fsetcurr before polling
    // starts; both the settings and the polling stay on for the later slots, which insert coins
    // without setting them again.
    w.Funlock[3]->setChecked(true);
    w.Funlock[4]->setChecked(true);
    w.Fsetcurr->click();
    w.Fdopoll->click();

    insertCoin(3);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Coin 3"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftube[3]->text(), QString("26"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.50"), kWaitMs);
    // The display has no decimal point: the credit in hundredths, with at least three digits,
    // right-aligned in five places.
    QCOMPARE(SimBusApp::display(), QString("  050"));
    // The value field of the latest coin is cyan and the others grey; after the next coin the two
    // colours must have changed places.
    QCOMPARE(w.Fval[3]->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(w.Fval[4]->palette().color(QPalette::Base), QColor(192, 192, 192));

    insertCoin(4);
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Coin 4"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 1.50"), kWaitMs);
    QCOMPARE(texts(w.Ftube, 6), QStringList({"40", "35", "30", "26", "21", "15"}));
    // 74.00 from the start plus 0.50 and 1.00.
    QCOMPARE(w.Ftotal->text(), QString("75.50"));
    QCOMPARE(w.Fval[4]->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(w.Fval[3]->palette().color(QPalette::Base), QColor(192, 192, 192));
}

void ChangerStoryTest::valuePayoutTakesCreditAndCoinsOut() {
    TFormCHG& w = *FormCHG;
    w.Mdispvalue->trigger();
    TFDispenseCHGValue& d = *FDispenseCHGValue;
    QVERIFY(d.isVisible());

    // 1.20 is one 1.00 and one 0.20 out of the tubes.
    d.Ftopay->setText("1.20");
    d.Fdispense->click();
    // Read without waiting: the paid amount is already shown when the click returns, while the
    // credit and the tubes are given time to follow.
    QCOMPARE(d.Fpayed->text(), QString("1.20"));
    // 1.50 - 1.20 leaves 0.30.
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.30"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString("  030"));
    QTRY_COMPARE_WITH_TIMEOUT(texts(w.Ftube, 6), QStringList({"40", "35", "29", "26", "20", "15"}),
                              kWaitMs);
    // 75.50 - 1.20 = 74.30, in step with one coin less in the 0.20 tube and one less in the 1.00
    // tube.
    QCOMPARE(w.Ftotal->text(), QString("74.30"));

    // More than the credit may be paid out on request; the credit stops at 0, not below.
    d.Ftopay->setText("0.50");
    d.Fdispense->click();
    QCOMPARE(d.Fpayed->text(), QString("0.50"));
    // Only 0.30 was left to cover the 0.50. At zero credit the title goes back to the program's
    // name instead of showing a credit of 0.00.
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("velt MDB Tester"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString("  000"));
    // The 0.50 leaves as a single coin, taking this tube from 26 to 25.
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftube[3]->text(), QString("25"), kWaitMs);
    d.Fclose->click();
}

void ChangerStoryTest::coinStatisticsShowTheCoins() {
    QVERIFY(Main_Form->MCoinStat->isEnabled());
    Main_Form->MCoinStat->trigger();
    TFormCoinStat& s = *FormCoinStat;
    QVERIFY(s.isVisible());
    QCOMPARE(texts(s.Fcv, 6), QStringList({"0.05", "0.10", "0.20", "0.50", "1.00", "2.00"}));
    // Counts coins accepted, not coins held: the two payouts before this took coins out of the
    // tubes but left these figures alone.
    QCOMPARE(texts(s.Fcnt, 6), QStringList({"0", "0", "0", "1", "1", "0"}));
    QCOMPARE(texts(s.Fval, 6), QStringList({"0.00", "0.00", "0.00", "0.50", "1.00", "0.00"}));
    QCOMPARE(s.Ftotcnt->text(), QString("2"));
    QCOMPARE(s.Ftotval->text(), QString("1.50"));

    // A coin while the statistics window is open shows there at once.
    insertCoin(4);
    // The second 1.00 coin of the session; the total goes from 1.50 to 2.50, and the credit, which
    // was 0, to 1.00.
    QTRY_COMPARE_WITH_TIMEOUT(s.Fcnt[4]->text(), QString("2"), kWaitMs);
    QCOMPARE(s.Ftotval->text(), QString("2.50"));
}

void ChangerStoryTest::escrowLeverPaysTheCreditBack() {
    TFormCHG& w = *FormCHG;
    // The previous slot waited only for the statistics window, so the credit of its last coin is
    // awaited here before the tubes are compared.
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 1.00"), kWaitMs);
    QCOMPARE(texts(w.Ftube, 6), QStringList({"40", "35", "29", "25", "21", "15"}));

    // The customer changes his mind: the changer pays the whole credit back from its tubes.
    m_app->press("simEscrowLever");
    QTRY_COMPARE_WITH_TIMEOUT(panel0(), QString("Return"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("velt MDB Tester"), kWaitMs);
    QCOMPARE(SimBusApp::display(), QString("  000"));
    // The credit of 1.00 goes back as one 1.00 coin, 21 to 20; the comparison below shows that no
    // other tube paid.
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftube[4]->text(), QString("20"), kWaitMs);
    QCOMPARE(texts(w.Ftube, 6), QStringList({"40", "35", "29", "25", "20", "15"}));
}

QTEST_MAIN(ChangerStoryTest)
#include "ChangerStoryTest.moc"
