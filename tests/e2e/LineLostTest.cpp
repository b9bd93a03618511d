// The program on a network bus interface (a bridge to velt-mdb-sim) whose plug is pulled while
// the change giver is polled, then put back: the main window names the line, shows it lost
// rather than "Bus active / OK", and shows its return, which the library brings about by
// itself; the credit stays and the changer takes coins again.
#include "SimProcess.h"

#include "app/MainUnit.h"
#include "changer/HandleCHG.h"
#include "tests/e2e/SimBusApp.h"
#include "tests/e2e/TcpBridge.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWaitMs = 10000;      // generous: two cores shared with builds
constexpr int kReconnectMs = 30000; // the library's longest pause between tries, and more
} // namespace

class LineLostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theMainWindowNamesTheLine();
    void aPulledLineShowsAndComesBackWithTheCredit();

private:
    std::unique_ptr<velt::testkit::SimProcess> m_sim;
    std::unique_ptr<TcpBridge> m_bridge;
    std::unique_ptr<SimBusApp> m_app;
    QString m_line;
};

void LineLostTest::initTestCase() {
    m_sim = std::make_unique<velt::testkit::SimProcess>();
    m_bridge = std::make_unique<TcpBridge>(m_sim->port());
    m_line = QString("COM4 = tcp:127.0.0.1:%1").arg(m_bridge->port());
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1}, 20, 4,
                                        "[Ports]\n" + QString(m_line).remove(' ') + "\n");
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void LineLostTest::cleanupTestCase() {
    m_app.reset();
    m_bridge.reset();
    m_sim.reset();
}

void LineLostTest::theMainWindowNamesTheLine() {
    QCOMPARE(Main_Form->status->text(0), QString("Bus active"));
    QCOMPARE(Main_Form->status->text(3), m_line);
}

void LineLostTest::aPulledLineShowsAndComesBackWithTheCredit() {
    Main_Form->dev_chg->trigger();
    TFormCHG& w = *FormCHG;
    w.Funlock[2]->setChecked(true);
    w.Fsetcurr->click();
    w.Fdopoll->click();
    QCOMPARE(m_sim->command("coin 2").back(), std::string("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.20"), kWaitMs);

    m_bridge->pull();
    QTRY_VERIFY_WITH_TIMEOUT(Main_Form->status->text(2).startsWith("Bus link lost: "), kWaitMs);
    QVERIFY(Main_Form->status->text(3).startsWith("LOST: "));
    QCOMPARE(SimBusApp::title(), QString("Credit: 0.20"));

    m_bridge->plugIn();
    QTRY_VERIFY_WITH_TIMEOUT(Main_Form->status->text(2).startsWith("Bus link back"), kReconnectMs);
    QCOMPARE(Main_Form->status->text(3), m_line);
    QCOMPARE(SimBusApp::title(), QString("Credit: 0.20"));

    // The changer was set up again with the enables of the open window: a coin is credited.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->statusOf("changer 08:").find("answering") != std::string::npos,
                             kWaitMs);
    QCOMPARE(m_sim->command("coin 2").back(), std::string("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.40"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.status->text(0), QString("Coin 2"), kWaitMs);
}

QTEST_MAIN(LineLostTest)
#include "LineLostTest.moc"
