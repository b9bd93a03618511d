#include "debugwin/DebugWin.h"
#include "debugwin/AuxOutputsView.h"
#include "debugwin/SimPanels.h"
#include "debugwin/TraceModel.h"
#include "debugwin/WindowControl.h"

#include "Ravlok32.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace ravlok::debugwin;
using ravlok::link::TraceEntry;
using Dir = TraceEntry::Direction;

namespace {

// The library as the window sees it, set by hand.
class ScriptedSource : public DebugSource {
public:
    explicit ScriptedSource(size_t capacity = 100) : ring(capacity) {}
    ravlok::link::TraceRing& trace() override { return ring; }
    BusView bus() override { return view; }
    bool withSimulator(const std::function<void(ravlok::sim::SimBus&)>&) override { return false; }

    ravlok::link::TraceRing ring;
    BusView view;
};

void add(ravlok::link::TraceRing& ring, Dir direction, uint64_t timeUs,
         std::vector<ravlok::link::Word> words, std::string outcome = {}, std::string text = {}) {
    TraceEntry e;
    e.direction = direction;
    e.timeUs = timeUs;
    e.words = std::move(words);
    e.outcome = std::move(outcome);
    e.text = std::move(text);
    ring.add(std::move(e));
}

QString cell(const TraceModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QStringList wordsColumn(const TraceModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << cell(model, r, TraceModel::Words);
    return out;
}

} // namespace

class DebugWinTest : public QObject {
    Q_OBJECT
private slots:
    void openCreatesOnceThenShowsAndHides();
    void newEntriesAppearWithTheirColumns();
    void timerFetchesWithoutBeingAsked();
    void pauseHoldsTheViewAndResumeCatchesUp();
    void entriesLostFromAFullRingAreCounted();
    void clearEmptiesRingAndViewAndRestartsTheClock();
    void tableKeepsOnlyTheNewestRows_data();
    void tableKeepsOnlyTheNewestRows();
    void busLabelAndAuxOutputsFollowTheBus();
    void simulatorPanelsComeAndGoWithTheSimulatedBus();
    void pollRepliesSayWhatTheyMean_data();
    void pollRepliesSayWhatTheyMean();
};

void DebugWinTest::openCreatesOnceThenShowsAndHides() {
    ScriptedSource source;
    SimPanelRegistry panels;
    QCOMPARE(closeDebugWindow(), int(MDB_OK)); // nothing to hide yet
    QVERIFY(debugWindow() == nullptr);

    QCOMPARE(openDebugWindow(source, panels), int(MDB_OK));
    DebugWin* first = debugWindow();
    QVERIFY(first != nullptr);
    QCOMPARE(first->objectName(), QStringLiteral("MDBDebugWin"));
    QCOMPARE(first->windowTitle(), QStringLiteral("MDB Debug"));
    QVERIFY(first->isVisible());
    QVERIFY(first->isWindow());

    QCOMPARE(closeDebugWindow(), int(MDB_OK));
    QVERIFY(!first->isVisible());
    QCOMPARE(openDebugWindow(source, panels), int(MDB_OK));
    QCOMPARE(debugWindow(), first);
    QVERIFY(first->isVisible());

    // Closing by the title bar only hides it; the next open shows the same window.
    QVERIFY(first->close());
    QCOMPARE(debugWindow(), first);
    QCOMPARE(openDebugWindow(source, panels), int(MDB_OK));
    QVERIFY(first->isVisible());
    delete first; // it refers to this test's source
    QVERIFY(debugWindow() == nullptr);
}

void DebugWinTest::newEntriesAppearWithTheirColumns() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 2'000'000, {0x10B, 0x00B}, {}, "changer POLL");
    add(source.ring, Dir::PeripheralToMaster, 2'001'500, {0x100}, "ACK", "changer POLL");
    win.refresh();

    const TraceModel& model = win.traceModel();
    QCOMPARE(model.rowCount(), 2);
    const QStringList request = {"0.000", "M->P", "08", "changer POLL", "10B 00B", ""};
    const QStringList reply = {"1.500", "P->M", "08", "changer POLL", "100", "ACK"};
    for (int c = 0; c < TraceModel::ColumnCount; ++c) {
        QCOMPARE(cell(model, 0, c), request[c]);
        QCOMPARE(cell(model, 1, c), reply[c]);
    }

    // The next refresh brings only what is new.
    add(source.ring, Dir::MasterToPeripheral, 2'100'000, {0x133, 0x033}, {}, "bill POLL");
    win.refresh();
    win.refresh();
    QCOMPARE(wordsColumn(model), QStringList({"10B 00B", "100", "133 033"}));
    QCOMPARE(cell(model, 2, TraceModel::Time), QStringLiteral("100.000"));
    QCOMPARE(win.findChild<QLabel*>("traceStatus")->text(), QStringLiteral("3 entries"));
}

void DebugWinTest::timerFetchesWithoutBeingAsked() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 10, {0x108, 0x008}, {}, "changer RESET");
    QTRY_COMPARE(win.traceModel().rowCount(), 1);
}

void DebugWinTest::pauseHoldsTheViewAndResumeCatchesUp() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 0, {0x108, 0x008});
    win.refresh();

    auto* pause = win.findChild<QCheckBox*>("tracePause");
    QVERIFY(pause);
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    pause->click();
    add(source.ring, Dir::PeripheralToMaster, 100, {0x100}, "ACK");
    add(source.ring, Dir::MasterToPeripheral, 200, {0x10B, 0x00B});
    win.refresh();
    QCOMPARE(win.traceModel().rowCount(), 1);

    pause->click(); // resuming shows at once what came meanwhile
    QCOMPARE(wordsColumn(win.traceModel()), QStringList({"108 008", "100", "10B 00B"}));
}

void DebugWinTest::entriesLostFromAFullRingAreCounted() {
    ScriptedSource source(4);
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 0, {0x108, 0x008});
    win.refresh();
    auto* pause = win.findChild<QCheckBox*>("tracePause");
    pause->click();
    for (int i = 0; i < 10; ++i)
        add(source.ring, Dir::MasterToPeripheral, 10 + i, {0x10B, 0x00B});
    pause->click();
    QCOMPARE(win.traceModel().rowCount(), 5);
    const QString status = win.findChild<QLabel*>("traceStatus")->text();
    QVERIFY2(status.contains("6 lost"), qPrintable(status));
}

void DebugWinTest::clearEmptiesRingAndViewAndRestartsTheClock() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 1'000, {0x108, 0x008});
    add(source.ring, Dir::PeripheralToMaster, 2'000, {0x100}, "ACK");
    win.refresh();
    add(source.ring, Dir::MasterToPeripheral, 3'000, {0x10B, 0x00B}); // not fetched yet

    auto* clear = win.findChild<QPushButton*>("traceClear");
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    clear->click();
    QCOMPARE(win.traceModel().rowCount(), 0);
    QCOMPARE(source.ring.size(), size_t(0));
    win.refresh();
    QCOMPARE(win.traceModel().rowCount(), 0);

    add(source.ring, Dir::MasterToPeripheral, 50'000, {0x133, 0x033});
    win.refresh();
    QCOMPARE(win.traceModel().rowCount(), 1);
    QCOMPARE(cell(win.traceModel(), 0, TraceModel::Time), QStringLiteral("0.000"));
    // The entry cleared before it was fetched is not reported as lost.
    QCOMPARE(win.findChild<QLabel*>("traceStatus")->text(), QStringLiteral("1 entry"));
}

void DebugWinTest::tableKeepsOnlyTheNewestRows_data() {
    QTest::addColumn<QList<int>>("batches");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("fits") << QList<int>{2, 1} << QStringList{"001", "002", "003"};
    QTest::newRow("oldest dropped") << QList<int>{2, 3} << QStringList{"003", "004", "005"};
    QTest::newRow("batch larger than the table")
        << QList<int>{1, 5} << QStringList{"004", "005", "006"};
}

void DebugWinTest::tableKeepsOnlyTheNewestRows() {
    QFETCH(QList<int>, batches);
    QFETCH(QStringList, words);
    TraceModel model(nullptr, 3);
    ravlok::link::Word next = 1;
    for (int size : batches) {
        std::vector<TraceEntry> batch;
        for (int i = 0; i < size; ++i) {
            TraceEntry e;
            e.direction = Dir::PeripheralToMaster;
            e.timeUs = next;
            e.words = {next++};
            batch.push_back(e);
        }
        model.append(std::move(batch));
    }
    QCOMPARE(wordsColumn(model), words);
    // Times still count from the first entry seen, not the first one kept.
    QCOMPARE(cell(model, 0, TraceModel::Time), QString("0.00%1").arg(words[0].toInt() - 1));
}

void DebugWinTest::busLabelAndAuxOutputsFollowTheBus() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    auto* label = win.findChild<QLabel*>("busDescription");
    auto* note = win.findChild<QLabel*>("auxNote");
    QVERIFY(label && note);
    std::array<AuxLamp*, 4> lamps{};
    for (int i = 0; i < 4; ++i) {
        lamps[size_t(i)] = win.findChild<AuxLamp*>(QString("auxOut%1").arg(i + 1));
        QVERIFY(lamps[size_t(i)]);
    }

    struct Case {
        BusView bus;
        QString label;
        bool lampsEnabled;
        std::array<bool, 4> on;
        QString note; // empty: hidden
    };
    const Case cases[] = {
        {BusView{}, "closed", false, {}, "The bus is closed."},
        {BusView{true, true, "simulated bus", uint8_t(0x05), 1},
         "Simulated bus",
         true,
         {true, false, true, false},
         {}},
        {BusView{true, true, "simulated bus", uint8_t(0x0A), 1},
         "Simulated bus",
         true,
         {false, true, false, true},
         {}},
        {BusView{true, false, "/dev/ttyS0", std::nullopt, 0},
         "/dev/ttyS0",
         false,
         {},
         "This interface has no auxiliary outputs."},
    };
    win.show();
    for (const Case& c : cases) {
        source.view = c.bus;
        win.refresh();
        QCOMPARE(label->text(), c.label);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(lamps[size_t(i)]->isEnabled(), c.lampsEnabled);
            QCOMPARE(lamps[size_t(i)]->isOn(), c.on[size_t(i)]);
        }
        QCOMPARE(note->isVisible(), !c.note.isEmpty());
        if (!c.note.isEmpty())
            QCOMPARE(note->text(), c.note);
    }
}

void DebugWinTest::simulatorPanelsComeAndGoWithTheSimulatedBus() {
    ScriptedSource source;
    SimPanelRegistry panels;
    int made = 0;
    DebugSource* given = nullptr;
    panels.add({"Second", 20, [&](DebugSource& s, QWidget* parent) {
                    given = &s;
                    auto* b = new QPushButton("Insert", parent);
                    b->setObjectName("simSecond");
                    ++made;
                    return b;
                }});
    panels.add({"First", 10, [](DebugSource&, QWidget* parent) {
                    auto* b = new QPushButton("Eject", parent);
                    b->setObjectName("simFirst");
                    return b;
                }});
    DebugWin win(source, panels);
    win.show();
    auto* area = win.findChild<QWidget*>("simControls");
    QVERIFY(area);
    auto* note = area->findChild<QLabel*>("simNote");

    win.refresh();
    QVERIFY(!area->findChild<QPushButton*>("simSecond"));
    QVERIFY(note->isVisible());

    source.view = BusView{true, true, "simulated bus", uint8_t(0), 1};
    win.refresh();
    win.refresh();
    QCOMPARE(made, 1);
    QCOMPARE(given, static_cast<DebugSource*>(&source));
    auto* first = area->findChild<QPushButton*>("simFirst");
    auto* second = area->findChild<QPushButton*>("simSecond");
    QVERIFY(first && second);
    QVERIFY(!note->isVisible());
    const int firstAt = area->layout()->indexOf(first->parentWidget());
    QVERIFY(firstAt >= 0);
    QVERIFY2(firstAt < area->layout()->indexOf(second->parentWidget()),
             "panels in ascending order, top to bottom");

    // The bus was opened again: the panels start over.
    source.view.generation = 2;
    win.refresh();
    QCOMPARE(made, 2);
    QCOMPARE(area->findChildren<QPushButton*>("simSecond").size(), 1);

    source.view = BusView{true, false, "/dev/ttyS0", std::nullopt, 2};
    win.refresh();
    QVERIFY(area->findChildren<QPushButton*>().isEmpty());
    QVERIFY(note->isVisible());
}

void DebugWinTest::pollRepliesSayWhatTheyMean_data() {
    using Words = std::vector<ravlok::link::Word>;
    QTest::addColumn<Words>("request");
    QTest::addColumn<Words>("reply");
    QTest::addColumn<QString>("replyOutcome");
    QTest::addColumn<QString>("shown");
    const Words changerPoll = {0x10B, 0x00B};
    const Words coinValidatorPoll = {0x17B, 0x07B};
    QTest::newRow("changer tube jam") << changerPoll << Words{0x007, 0x107} << "data"
                                      << "data: tube jam";
    QTest::newRow("changer coin to its tube") << changerPoll << Words{0x053, 0x01A, 0x16D} << "data"
                                              << "data: coin 3 to its tube (26 in it)";
    QTest::newRow("coin validator coin jam") << coinValidatorPoll << Words{0x00C, 0x10C} << "data"
                                             << "data: coin jam";
    QTest::newRow("a reply read wrong is not read")
        << changerPoll << Words{0x007, 0x108} << "bad checksum"
        << "bad checksum";
    QTest::newRow("tube status is no POLL")
        << Words{0x10A, 0x00A} << Words{0x000, 0x000, 0x100} << "data"
        << "data";
    QTest::newRow("bill validator POLL has no reading")
        << Words{0x133, 0x033} << Words{0x003, 0x103} << "data"
        << "data";
}

void DebugWinTest::pollRepliesSayWhatTheyMean() {
    using Words = std::vector<ravlok::link::Word>;
    QFETCH(Words, request);
    QFETCH(Words, reply);
    QFETCH(QString, replyOutcome);
    QFETCH(QString, shown);
    ravlok::link::TraceRing ring;
    add(ring, Dir::MasterToPeripheral, 1000, request, {}, "POLL");
    add(ring, Dir::PeripheralToMaster, 2000, reply, replyOutcome.toStdString(), "POLL");
    TraceModel model;
    model.append(ring.since(0));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cell(model, 1, TraceModel::Outcome), shown);
    QCOMPARE(cell(model, 0, TraceModel::Outcome), QString());
}

QTEST_MAIN(DebugWinTest)
#include "DebugWinTest.moc"
