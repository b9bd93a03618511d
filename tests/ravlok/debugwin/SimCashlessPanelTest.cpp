// The cashless readers' simulator panel, driven as a user would, checked by what the simulated
// readers then answer on the bus.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ravlok;
using Bytes = std::vector<uint8_t>;

namespace {

// Both simulated readers behind a framer, as the library holds them.
class BusSource : public testing::SimPanelSource {
public:
    BusSource() {
        simBus->attach(std::make_unique<sim::SimCashlessReader>(0x10));
        simBus->attach(std::make_unique<sim::SimCashlessReader>(0x60));
    }
    // RESET, the JUST RESET poll, SETUP config and READER ENABLE: a reader waiting for a card.
    void enable(uint8_t a) {
        send({a});
        send({uint8_t(a + 2)});
        send({uint8_t(a + 1), 0x00, 0x01, 0x00, 0x00, 0x00});
        send({uint8_t(a + 4), 0x01});
    }
};

} // namespace

class SimCashlessPanelTest : public QObject {
    Q_OBJECT
private slots:
    void controlsDriveTheSimulatedReaders();
};

void SimCashlessPanelTest::controlsDriveTheSimulatedReaders() {
    BusSource source;
    QWidget* panel = nullptr;
    QWidget host;
    for (const auto& f : debugwin::simPanels().factories())
        if (f.title.startsWith("Cashless"))
            panel = f.create(source, &host);
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("simCashless"));

    auto* reader = panel->findChild<QComboBox*>("simCashlessReader");
    auto* balance = panel->findChild<QDoubleSpinBox*>("simCashlessBalance");
    auto* present = panel->findChild<QPushButton*>("simCashlessPresent");
    auto* remove = panel->findChild<QPushButton*>("simCashlessRemove");
    auto* deny = panel->findChild<QPushButton*>("simCashlessDenyNext");
    auto* restart = panel->findChild<QPushButton*>("simCashlessRestart");
    auto* silent = panel->findChild<QCheckBox*>("simCashlessSilent");
    auto* error = panel->findChild<QComboBox*>("simCashlessError");
    auto* fail = panel->findChild<QPushButton*>("simCashlessFail");
    auto* state = panel->findChild<QLabel*>("simCashlessState");
    QVERIFY(reader && balance && present && remove && deny && restart && silent && error && fail &&
            state);

    source.enable(0x10);
    source.enable(0x60);
    reader->setCurrentIndex(1); // choosing a reader shows its state
    reader->setCurrentIndex(0);
    QVERIFY(state->text().startsWith("enabled"));

    // A card of 12.35 on reader 1: BEGIN SESSION with 247 steps of 0.05 (level 1 form).
    balance->setValue(12.35);
    present->click();
    QCOMPARE(source.send({0x12}), (Bytes{0x03, 0x00, 247}));
    QVERIFY(state->text().contains("session open"));
    QCOMPARE(source.send({0x62}), (Bytes{0x00})); // reader 2 saw no card

    // Deny next: a vend the card could pay is denied.
    deny->click();
    QCOMPARE(source.send({0x13, 0x00, 0x00, 0x02, 0x00, 0x01}), (Bytes{0x00}));
    QCOMPARE(source.send({0x12}), (Bytes{0x06}));

    // The card taken away: SESSION CANCEL REQUEST.
    remove->click();
    QCOMPARE(source.send({0x12}), (Bytes{0x04}));

    // An error of the chosen kind, once.
    error->setCurrentIndex(error->findData(0x81));
    fail->click();
    QCOMPARE(source.send({0x12}), (Bytes{0x0A, 0x81}));
    QCOMPARE(source.send({0x12}), (Bytes{0x00}));

    // Reader 2 chosen: the controls act on 0x60.
    reader->setCurrentIndex(1);
    balance->setValue(1.00);
    present->click();
    QCOMPARE(source.send({0x62}), (Bytes{0x03, 0x00, 20}));
    restart->click();
    QCOMPARE(source.send({0x62}), (Bytes{0x00})); // JUST RESET, not the session
    QVERIFY(state->text().startsWith("inactive"));

    silent->setChecked(true);
    QCOMPARE(source.send({0x62}), Bytes{});
    silent->setChecked(false);
    QCOMPARE(source.send({0x62}), (Bytes{0x00}));
}

QTEST_MAIN(SimCashlessPanelTest)
#include "SimCashlessPanelTest.moc"
