// The real devices' panel, driven as a user would: a profile put on the simulated bus answers
// with its published bytes, its card and bill buttons reach it, and the simulated device comes
// back.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/DefaultSimBus.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimProfiles.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ravlok;

namespace {

class BusSource : public testing::SimPanelSource {
public:
    BusSource() : SimPanelSource(sim::makeDefaultSimBus()) {}
};

} // namespace

class SimProfilePanelTest : public QObject {
    Q_OBJECT
private slots:
    void putsARealDeviceOnTheBusAndTakesItBack();
};

void SimProfilePanelTest::putsARealDeviceOnTheBusAndTakesItBack() {
    BusSource source;
    QWidget host;
    QWidget* panel = nullptr;
    for (const auto& f : debugwin::simPanels().factories())
        if (f.title == "Real devices")
            panel = f.create(source, &host);
    QVERIFY(panel);
    auto* choice = panel->findChild<QComboBox*>("simProfileChoice");
    auto* put = panel->findChild<QPushButton*>("simProfilePut");
    auto* back = panel->findChild<QPushButton*>("simProfileDefault");
    auto* card = panel->findChild<QPushButton*>("simProfileCard");
    auto* bill = panel->findChild<QPushButton*>("simProfileBill");
    auto* state = panel->findChild<QLabel*>("simProfileState");
    QVERIFY(choice && put && back && card && bill && state);
    QCOMPARE(choice->count(), static_cast<int>(sim::deviceProfiles().size()));

    using Bytes = std::vector<uint8_t>;
    // A bill validator of the table: its SETUP, then a bill by its own POLL replies.
    const sim::DeviceProfile* validator = sim::findProfile("bill-ru-level1");
    QVERIFY(validator);
    choice->setCurrentText(validator->name);
    put->click();
    QVERIFY(state->text().contains(validator->name));
    QCOMPARE(source.send({0x31}), validator->setup);
    QCOMPARE(source.send({0x33}), Bytes{0x06}); // just reset
    bill->click();
    for (const Bytes& reply : validator->billIn)
        QCOMPARE(source.send({0x33}), reply);

    // A reader: its config as published, a card once enabled.
    const sim::DeviceProfile* reader = sim::findProfile("reader-ru-level1-multivend");
    QVERIFY(reader);
    choice->setCurrentText(reader->name);
    put->click();
    QCOMPARE(source.send({0x11, 0x00, 0x03, 0x00, 0x00, 0x00}), reader->setup);
    QCOMPARE(source.send({0x14, 0x01}), Bytes{0x00});
    QCOMPARE(source.send({0x12}), Bytes{0x00}); // just reset, still waiting
    card->click();
    QCOMPARE(source.send({0x12}), reader->beginSession);

    // The simulated reader back in its place.
    back->click();
    source.withSimulator([](sim::SimBus& bus) {
        QVERIFY(bus.peripheralAs<sim::SimCashlessReader>(0x10) != nullptr);
    });
    QVERIFY(!state->text().contains(reader->name));
}

QTEST_MAIN(SimProfilePanelTest)
#include "SimProfilePanelTest.moc"
