// The real program and library with COM4 mapped to velt-mdb-sim, which runs as a process of its
// own with the wire timing on: the scan shows the three devices, and a coin put into the
// simulated changer with the simulator's "coin 2" shows in the change giver window.
#include "SimProcess.h"

#include "app/MainUnit.h"
#include "changer/HandleCHG.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWaitMs = 10000; // generous: two cores shared with builds
}

class SimServerAppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scanShowsTheThreeDevices();
    void aCoinFromTheSimulatorShowsInTheChangerWindow();

private:
    std::unique_ptr<velt::testkit::SimProcess> m_sim;
    std::unique_ptr<SimBusApp> m_app;
};

void SimServerAppTest::initTestCase() {
    m_sim = std::make_unique<velt::testkit::SimProcess>(std::vector<std::string>{"--wire-time"});
    const QString map = QString("[Ports]\nCOM4=tcp:127.0.0.1:%1\n").arg(m_sim->port());
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1, 6, 15}, 20, 4, map);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void SimServerAppTest::cleanupTestCase() {
    m_app.reset();
    m_sim.reset();
}

void SimServerAppTest::scanShowsTheThreeDevices() {
    QCOMPARE(Main_Form->dev_chg->text(), QString("Change &Giver\tQVX"));
    QVERIFY(Main_Form->dev_chg->isEnabled());
    QCOMPARE(Main_Form->dev_blv->text(), QString("&Bill Validator\tZBV"));
    QVERIFY(Main_Form->dev_blv->isEnabled());
    QCOMPARE(Main_Form->dev_tevo->text(), QString("&Coin Validator\tRVC"));
    QVERIFY(Main_Form->dev_tevo->isEnabled());
}

void SimServerAppTest::aCoinFromTheSimulatorShowsInTheChangerWindow() {
    Main_Form->dev_chg->trigger();
    TFormCHG& w = *FormCHG;
    QVERIFY(w.isVisible());
    QCOMPARE(w.Ftube[2]->text(), QString("30"));
    w.Funlock[2]->setChecked(true);
    w.Fsetcurr->click();
    w.Fdopoll->click();
    QCOMPARE(m_sim->command("coin 2").back(), std::string("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(w.status->text(0), QString("Coin 2"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.Ftube[2]->text(), QString("31"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.20"), kWaitMs);
    // The coin is in the simulator's tube, not only on the screen.
    QVERIFY(m_sim->statusOf("changer 08:").find(" 2:31/80") != std::string::npos);
}

QTEST_MAIN(SimServerAppTest)
#include "SimServerAppTest.moc"
