// The master's rules panel: the count of what the master broke, as the simulated devices saw it,
// and the switch that makes every device break a rule itself, checked on the bus.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ravlok;

namespace {

class BusSource : public testing::SimPanelSource {
public:
    BusSource() { simBus->attach(std::make_unique<sim::SimChanger>()); }
};

} // namespace

class SimRulesPanelTest : public QObject {
    Q_OBJECT
private slots:
    void countsWhatTheMasterBrokeAndSwitchesMisbehaviour();
};

void SimRulesPanelTest::countsWhatTheMasterBrokeAndSwitchesMisbehaviour() {
    BusSource source;
    QWidget host;
    QWidget* panel = nullptr;
    for (const auto& f : debugwin::simPanels().factories())
        if (f.title == "The master's rules")
            panel = f.create(source, &host);
    QVERIFY(panel);
    auto* count = panel->findChild<QLabel*>("simViolations");
    auto* clear = panel->findChild<QPushButton*>("simClearViolations");
    auto* which = panel->findChild<QComboBox*>("simMisbehaviour");
    auto* on = panel->findChild<QPushButton*>("simMisbehave");
    auto* off = panel->findChild<QPushButton*>("simBehave");
    QVERIFY(count && clear && which && on && off);
    QCOMPARE(count->text(), QStringLiteral("The master broke no rule of MDB"));

    // A POLL whose CHK is wrong, twice: the changer NAKs it and the panel counts it.
    const std::vector<link::Word> bad = {0x10B, 0x00C};
    source.simBus->send(bad);
    source.simBus->send(bad);
    off->click(); // shows the state afresh, as its timer would
    QCOMPARE(count->text(), QStringLiteral("The master broke a rule of MDB 2 time(s); last: "
                                           "checksum at the change giver: CHK 0C where the "
                                           "block adds up to 0B"));
    clear->click();
    QCOMPARE(count->text(), QStringLiteral("The master broke no rule of MDB"));

    // The changer's SETUP reply with a wrong CHK while "bad-checksum" is on, a good one after.
    which->setCurrentText("bad-checksum");
    on->click();
    QCOMPARE(source.framer->transact(std::vector<uint8_t>{0x09}).outcome,
             link::Outcome::BadChecksum);
    off->click();
    QCOMPARE(source.framer->transact(std::vector<uint8_t>{0x09}).outcome, link::Outcome::Data);
}

QTEST_MAIN(SimRulesPanelTest)
#include "SimRulesPanelTest.moc"
