// The bill validator's simulator panel, driven as a user would, checked by what the simulated
// validator then answers on the bus.
#include "SimPanelSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace ravlok;

namespace {

class BusSource : public testing::SimPanelSource {
public:
    // The bus takes ownership of the validator, so the test reaches it through the panel's
    // controls and through send().
    BusSource() { simBus->attach(std::make_unique<sim::SimBillValidator>()); }
};

} // namespace

class SimBillValidatorPanelTest : public QObject {
    Q_OBJECT
private slots:
    void controlsDriveTheSimulatedValidator();
};

void SimBillValidatorPanelTest::controlsDriveTheSimulatedValidator() {
    BusSource source;
    QWidget* panel = nullptr;
    QWidget host;
    // The panel is picked by the start of its title and stays null when no factory matches. host
    // is declared after source and so destroyed first: whatever is parented to it goes while the
    // source still exists.
    for (const auto& f : debugwin::simPanels().factories())
        if (f.title.startsWith("Bill validator"))
            panel = f.create(source, &host);
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("simBillValidator"));

    auto* type = panel->findChild<QSpinBox*>("simBillType");
    auto* insert = panel->findChild<QPushButton*>("simInsertBill");
    auto* jam = panel->findChild<QCheckBox*>("simBillJam");
    auto* cashBox = panel->findChild<QCheckBox*>("simBillCashBoxOut");
    auto* silent = panel->findChild<QCheckBox*>("simBillValidatorSilent");
    auto* status = panel->findChild<QComboBox*>("simBillStatus");
    auto* report = panel->findChild<QPushButton*>("simBillReportStatus");
    auto* fill = panel->findChild<QPushButton*>("simBillFillStacker");
    auto* empty = panel->findChild<QPushButton*>("simBillEmptyStacker");
    auto* state = panel->findChild<QLabel*>("simBillState");
    QVERIFY(type && insert && jam && cashBox && silent && status && report && fill && empty &&
            state);

    using Bytes = std::vector<uint8_t>;
    // This POLL takes the reset status away, so that the first case below reads its own event
    // instead of 06.
    QCOMPARE(source.send({0x33}), Bytes{0x06}); // "just reset" after power-up
    QCOMPARE(source.send({0x34, 0x00, 0x0F, 0x00, 0x00}), Bytes{0x00}); // accept types 0-3

    struct Case {
        const char* name;
        std::function<void()> act;
        Bytes request;
        Bytes reply;
    };
    // The cases share one validator and depend on their order: a checkbox clicked in one case
    // stays set until a later case clicks it again, and an empty act polls the state left behind.
    const Case cases[] = {
        {"insert type 2",
         [&] {
             // The accept command left the escrow mask at 0000, so the bill is stacked at once:
             // 0x82 is 1 000 0010, routing 000 and type 2.
             type->setValue(2);
             insert->click();
         },
         {0x33},
         {0x82}},
        {"insert type 5, not accepted",
         [&] {
             // Bit 5 is not set in the mask 000F, so the bill is refused: 0xC5 is 1 100 0101,
             // routing 100 and type 5.
             type->setValue(5);
             insert->click();
         },
         {0x33},
         {0xC5}},
        {"jam", [&] { jam->click(); }, {0x33}, {0x05}},
        {"jam lasts", [] {}, {0x33}, {0x05}},
        {"jam cleared, cash box out",
         [&] {
             jam->click();
             cashBox->click();
         },
         {0x33},
         {0x08}},
        {"cash box back", [&] { cashBox->click(); }, {0x33}, {0x00}},
        {"busy once",
         [&] {
             status->setCurrentIndex(status->findText("Busy"));
             report->click();
         },
         {0x33},
         {0x03}},
        {"stacker filled", [&] { fill->click(); }, {0x36}, {0x81, 0xF4}},
        {"stacker emptied", [&] { empty->click(); }, {0x36}, {0x00, 0x00}},
        {"silent", [&] { silent->click(); }, {0x33}, {}},
        {"answering again", [&] { silent->click(); }, {0x33}, {0x00}},
    };
    // A failed QVERIFY2 leaves the test, so no later case runs on a state that is already wrong.
    // In the stacker replies the top bit means full and the rest is the count: 0x81F4 is 0x8000 +
    // 500.
    for (const Case& c : cases) {
        c.act();
        QVERIFY2(source.send(c.request) == c.reply, c.name);
    }
    QVERIFY(state->text().contains("Stacker 0/500"));
    QVERIFY(state->text().contains("accepts 000F"));
    QCOMPARE(status->count(), 11);
}

QTEST_MAIN(SimBillValidatorPanelTest)
#include "SimBillValidatorPanelTest.moc"
