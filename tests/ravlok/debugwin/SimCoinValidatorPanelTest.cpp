// The coin validator's simulator panel, driven as a user would, checked by what the simulated
// validator then answers on the bus.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimCoinValidator.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace ravlok;

namespace {

class BusSource : public testing::SimPanelSource {
public:
    // The validator belongs to the bus from here on; the test keeps no pointer to it.
    BusSource() { simBus->attach(std::make_unique<sim::SimCoinValidator>()); }
};

} // namespace

class SimCoinValidatorPanelTest : public QObject {
    Q_OBJECT
private slots:
    void controlsDriveTheSimulatedValidator();
};

void SimCoinValidatorPanelTest::controlsDriveTheSimulatedValidator() {
    BusSource source;
    QWidget* panel = nullptr;
    QWidget host;
    // No match leaves the panel null, which the next check catches. host goes out of scope before
    // source, so its children never outlive the source.
    for (const auto& f : debugwin::simPanels().factories())
        if (f.title.startsWith("Coin validator"))
            panel = f.create(source, &host);
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("simCoinValidator"));

    auto* type = panel->findChild<QSpinBox*>("simTevoCoinType");
    auto* insert = panel->findChild<QPushButton*>("simTevoInsertCoin");
    auto* number = panel->findChild<QSpinBox*>("simTevoRejectNumber");
    auto* withType = panel->findChild<QCheckBox*>("simTevoRejectWithType");
    auto* reject = panel->findChild<QPushButton*>("simTevoRejectCoin");
    auto* reset = panel->findChild<QPushButton*>("simTevoReset");
    auto* silent = panel->findChild<QCheckBox*>("simTevoSilent");
    auto* state = panel->findChild<QLabel*>("simTevoState");
    QVERIFY(type && insert && number && withType && reject && reset && silent && state);

    using Bytes = std::vector<uint8_t>;
    // Takes the reset status away first; otherwise it would come in place of the first coin's
    // reply.
    QCOMPARE(source.send({0x7B}), Bytes{0x0B}); // "just reset" after power-up

    struct Case {
        const char* name;
        // May do nothing, when the request itself is the step under test.
        std::function<void()> act;
        Bytes request;
        Bytes reply;
    };
    // Order matters: the spin boxes, the checkbox and the master's mask keep their values from one
    // case to the next. The second coin of type 3 is inserted without setting the type again.
    const Case cases[] = {
        {"coin while the master accepts nothing",
         [&] {
             // The master has sent no mask yet, so the coin is refused: 0x73 is 01 11 0011,
             // routing 11 and type 3, with reject number 1 after it.
             type->setValue(3);
             insert->click();
         },
         {0x7B},
         {0x73, 0x01}},
        {"master accepts every type", [] {}, {0x7C, 0xFF, 0xFF}, {0x00}},
        {"coin type 3 to its slot", [&] { insert->click(); }, {0x7B}, {0x53, 0x04}},
        {"coin it does not know",
         [&] {
             // The master now accepts FFFF, but type 9 is outside the validator's own mask 003F.
             // The reply then carries no type, and the number is 2 instead of 1.
             type->setValue(9);
             insert->click();
         },
         {0x7B},
         {0x10, 0x02}},
        {"reject with type and number",
         [&] {
             // Relies on the "with type" box being checked from the start: type 2 goes into the
             // low bits of 0x72, and 7 follows as the number.
             type->setValue(2);
             number->setValue(7);
             reject->click();
         },
         {0x7B},
         {0x72, 0x07}},
        {"reject without type",
         [&] {
             // The number is still 7 from the case before; without the type, the first byte
             // becomes 0x10.
             withType->setChecked(false);
             reject->click();
         },
         {0x7B},
         {0x10, 0x07}},
        {"restart", [&] { reset->click(); }, {0x7B}, {0x0B}},
        {"coins refused again after the restart",
         [&] {
             // The restart put the master's mask back to 0000, so even type 0 is refused with
             // number 1. The case before has already taken the reset status.
             type->setValue(0);
             insert->click();
         },
         {0x7B},
         {0x70, 0x01}},
        {"silent", [&] { silent->click(); }, {0x7B}, {}},
        {"answering again", [&] { silent->click(); }, {0x7B}, {0x00}},
    };
    for (const Case& c : cases) {
        c.act();
        QVERIFY2(source.send(c.request) == c.reply, c.name);
    }
    // The two masks are separate: the restart cleared the master's, while the validator's own
    // still has bits 0 to 5 set.
    QVERIFY2(state->text().contains("Accepting 0000 (master), enabled 003F"),
             qPrintable(state->text()));
}

QTEST_MAIN(SimCoinValidatorPanelTest)
#include "SimCoinValidatorPanelTest.moc"
