// The change giver's simulator panel, driven as a user would, checked by what the simulated
// changer then answers on the bus.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace ravlok;
using Bytes = std::vector<uint8_t>;

namespace {

class BusSource : public testing::SimPanelSource {
public:
    // attach() hands back the peripheral it was given, so the downcast needs no check. The bus
    // keeps ownership, and the pointer is good for as long as the bus is.
    BusSource()
        : changer(
              static_cast<sim::SimChanger*>(&simBus->attach(std::make_unique<sim::SimChanger>()))) {
    }
    Bytes poll() { return send({0x0B}); }

    sim::SimChanger* changer = nullptr;
};

// Finds a control by object name and type. A missing one is named in the log and comes back as
// null, which the caller has to check.
template <class T> T* child(QWidget* panel, const char* name) {
    auto* w = panel->findChild<T*>(name);
    if (!w)
        qWarning("missing control %s", name);
    return w;
}

} // namespace

class SimChangerPanelTest : public QObject {
    Q_OBJECT
private slots:
    void controlsDriveTheSimulatedChanger();
    void displayAndStateFollowTheChanger();

private:
    // Returns null when no factory has a matching title. Callers declare source before host, so
    // that host is destroyed first.
    QWidget* makePanel(BusSource& source, QWidget& host) {
        QWidget* panel = nullptr;
        for (const auto& f : debugwin::simPanels().factories())
            if (f.title.startsWith("Change giver"))
                panel = f.create(source, &host);
        return panel;
    }
};

void SimChangerPanelTest::controlsDriveTheSimulatedChanger() {
    BusSource source;
    QWidget host;
    QWidget* panel = makePanel(source, host);
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("simChanger"));
    QCOMPARE(source.send({0x08}), Bytes{0x00});
    QCOMPARE(source.poll(), Bytes{0x0B}); // just reset
    // Both masks are 003F: coin types 0 to 5 are accepted and may be dispensed by hand.
    QCOMPARE(source.send({0x0C, 0x00, 0x3F, 0x00, 0x3F}), Bytes{0x00});

    auto* type = child<QSpinBox>(panel, "simCoinType");
    QVERIFY(type);
    // The return inside QVERIFY leaves this lambda alone: a missing button marks the test as
    // failed, and the caller goes on to its POLL.
    const auto click = [&](const char* name) {
        auto* b = child<QPushButton>(panel, name);
        QVERIFY(b);
        b->click();
    };
    // Each control and the POLL reply it makes.
    const struct {
        const char* control;
        // Set before each click, also for the slug and the escrow lever, whose replies carry no
        // coin type.
        int coinType;
        Bytes reply;
    } cases[] = {
        {"simInsertCoin", 3, {0x53, 26}}, // 0.50 into its tube
        {"simInsertCoin", 9, {0x79, 0}},  // no such type: back out
        {"simRejectCoin", 1, {0x71, 35}}, // routing 11
        {"simManualDispense", 0, {0x90, 39}}, {"simSlug", 0, {0x21}}, {"simEscrowLever", 0, {0x01}},
    };
    // One click makes one event, and the POLL takes it away before the next case. 0x53 is 01 01
    // 0011: a coin, routing 01 for the tubes, type 3, followed by the 26 coins now in that tube.
    // 0x90 is 1 001 0000: one coin of type 0 paid out, 39 left.
    for (const auto& c : cases) {
        type->setValue(c.coinType);
        click(c.control);
        QCOMPARE(source.poll(), c.reply);
    }

    auto* status = child<QComboBox>(panel, "simChangerStatus");
    QVERIFY(status);
    status->setCurrentIndex(status->findText("Tube jam"));
    click("simChangerReportStatus");
    QCOMPARE(source.poll(), Bytes{0x07});

    click("simFillTubes");
    // Two bytes of full flags come first, then sixteen counts, so the count of type n is at index
    // 2 + n.
    Bytes tubes = source.send({0x0A});
    QCOMPARE(tubes.size(), size_t(18));
    QCOMPARE(tubes[0], uint8_t(0x00));
    QCOMPARE(tubes[1], uint8_t(0x3F)); // all six full
    QCOMPARE(tubes[2], uint8_t(100));
    click("simEmptyTubes");
    // The coin type also chooses the tube the fault box acts on. Type 2 gives flag bit 2, 0x04,
    // and the count at index 4.
    type->setValue(2);
    auto* fault = child<QCheckBox>(panel, "simTubeFault");
    QVERIFY(fault);
    fault->setChecked(true);
    tubes = source.send({0x0A});
    QCOMPARE(tubes[1], uint8_t(0x04)); // faulty: full with no coins
    QCOMPARE(tubes[4], uint8_t(0));

    auto* silent = child<QCheckBox>(panel, "simChangerSilent");
    QVERIFY(silent);
    silent->setChecked(true);
    QCOMPARE(source.poll(), Bytes{});
    silent->setChecked(false);
    QCOMPARE(source.poll(), Bytes{0x00});
}

void SimChangerPanelTest::displayAndStateFollowTheChanger() {
    BusSource source;
    QWidget host;
    QWidget* panel = makePanel(source, host);
    QVERIFY(panel);
    host.show();
    auto* display = child<QLineEdit>(panel, "simChangerDisplay");
    auto* mode = child<QLabel>(panel, "simChangerDisplayMode");
    auto* state = child<QLabel>(panel, "simChangerState");
    QVERIFY(display && mode && state);
    QCOMPARE(display->text(), QString(32, ' '));

    // The master writes "Hi" at column 3, clear and flash; the panel shows it on its own.
    QCOMPARE(source.send({0x0F, 0x10, 0x82, 3, 0, 2, 0, 'H', 'i'}), Bytes{0x00});
    // No control is clicked here, so the check runs the event loop until the panel has refreshed
    // itself. Column 3 counts from 1: two blanks, two letters and 28 blanks make the 32 places.
    QTRY_COMPARE(display->text(), QStringLiteral("  Hi") + QString(28, ' '));
    QCOMPARE(mode->text(), QStringLiteral("flashing"));
    // A fresh changer holds 25 coins of type 3, which is why one inserted coin makes 26 in the
    // other test.
    QVERIFY(state->text().contains("3: 25/70"));

    // The silence box follows the changer when something else silences it.
    source.changer->setAnswering(false);
    QTRY_VERIFY(child<QCheckBox>(panel, "simChangerSilent")->isChecked());
}

QTEST_MAIN(SimChangerPanelTest)
#include "SimChangerPanelTest.moc"
