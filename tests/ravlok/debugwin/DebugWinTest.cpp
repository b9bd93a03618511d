/*
 * Drives the debug window and its helpers from Qt Test, without a real bus or library behind them.
 * Tests put entries into a trace ring or change the bus state in a scripted source, let the window
 * fetch them through refresh() or its timer, and compare what the table, labels and lamps then
 * show. Widgets are looked up by object name, so those names are part of what the tests fix. The
 * table model and the placement function are also tested directly, without a window. A window
 * refers to its source and panel registry, so both are declared before it and outlive it.
 */
#include "debugwin/DebugWin.h"
#include "debugwin/AuxOutputsView.h"
#include "debugwin/SimPanels.h"
#include "debugwin/TraceExport.h"
#include "debugwin/TraceFilter.h"
#include "debugwin/TraceModel.h"
#include "debugwin/WindowControl.h"
#include "debugwin/WindowPlacement.h"

#include "Ravlok32.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace ravlok::debugwin;
using ravlok::link::TraceEntry;
using Dir = TraceEntry::Direction;

namespace {

// 2023-11-14T22:13:20Z: the wall clock of an entry stamped 0 on the steady clock.
constexpr uint64_t kWallBase = 1'700'000'000'000'000;

// The library as the window sees it, set by hand.
class ScriptedSource : public DebugSource {
public:
    // A small capacity lets a test overflow the ring with a handful of entries; the default of 100
    // is more than the tests that use it add.
    explicit ScriptedSource(size_t capacity = 100) : ring(capacity) {}
    ravlok::link::TraceRing& trace() override { return ring; }
    BusView bus() override { return view; }
    // Returns false without calling the function, so a panel gets no simulator here even while the
    // view says the bus is simulated.
    bool withSimulator(const std::function<void(ravlok::sim::SimBus&)>&) override { return false; }
    // Records the request and returns the prepared answer. It runs on the window's worker thread,
    // so a test sets the answer before clicking Send and reads the sent list once sending() is
    // false.
    FrameReply sendFrame(const std::vector<uint8_t>& request) override {
        sent.push_back(request);
        return answer;
    }

    ravlok::link::TraceRing ring;
    BusView view;
    std::vector<std::vector<uint8_t>> sent; // commands sent by hand, on a worker thread
    FrameReply answer;
};

// Adds one entry with both clocks set from timeUs: the steady one as given, the wall clock as
// kWallBase plus it. An entry at 2'000'000 therefore shows as 22:13:22.000, two seconds after the
// base.
void add(ravlok::link::TraceRing& ring, Dir direction, uint64_t timeUs,
         std::vector<ravlok::link::Word> words, std::string outcome = {}, std::string text = {}) {
    TraceEntry e;
    e.direction = direction;
    e.timeUs = timeUs;
    e.wallUs = kWallBase + timeUs;
    e.words = std::move(words);
    e.outcome = std::move(outcome);
    e.text = std::move(text);
    ring.add(std::move(e));
}

QString cell(const TraceModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// Reads the model itself, so neither the address filter nor the search has a say in what it
// returns; shownColumn() is the one that goes through the view.
QStringList wordsColumn(const TraceModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << cell(model, r, TraceModel::Words);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test of
// its own: it fills the rows for the slot of the same name, which runs once per row and fetches
// the columns by name with QFETCH, so column and variable names must agree.
class DebugWinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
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
    void filterByAddressHidesIdlePollingAndSearches();
    void hideIdlePollHidesTheReadersIdlePolls();
    void viewFollowsNewEntriesUnlessScrolledUp();
    void exportsCoverTheWholeRingAndSayWhereTheyWrote();
    void recordingGoesOnWhilePaused();
    void commandSentByHandAsksBeforeMovingMoney_data();
    void commandSentByHandAsksBeforeMovingMoney();
    void pauseLeavesTheSplitterWhereItIs();
    void windowPlacedBesideAnother_data();
    void windowPlacedBesideAnother();
};

// Qt Test calls this once before the first test. The expected times are written in UTC, so the
// zone is fixed here, and tzset() makes the C library take up the new value; otherwise the Time
// column would depend on the machine.
void DebugWinTest::initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
}

// The window is held outside this test and is found through debugWindow(). Comparing the pointer
// after each hide shows that it was kept rather than built anew, and after the delete
// debugWindow() must give null instead of the old address.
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
    // The time is cut to whole milliseconds, so 2'001'500 us shows as .001, while the delta keeps
    // the microseconds: 1'500 us is +1.500. The reply's single word 0x100 holds no address, yet
    // its row shows 08 like its request, where 0x0B without its low three bits gives 0x08.
    const QStringList request = {"22:13:22.000", "",        "M->P", "08",
                                 "changer POLL", "10B 00B", "",     ""};
    const QStringList reply = {"22:13:22.001", "+1.500", "P->M", "08",
                               "changer POLL", "100",    "ACK",  ""};
    for (int c = 0; c < TraceModel::ColumnCount; ++c) {
        QCOMPARE(cell(model, 0, c), request[c]);
        QCOMPARE(cell(model, 1, c), reply[c]);
    }

    // The next refresh brings only what is new.
    add(source.ring, Dir::MasterToPeripheral, 2'100'000, {0x133, 0x033}, {}, "bill POLL");
    // The second refresh finds nothing new and must not append the same entry again. The delta
    // then runs from the last entry of the earlier fetch: 2'100'000 - 2'001'500 = 98'500 us, or
    // +98.500.
    win.refresh();
    win.refresh();
    QCOMPARE(wordsColumn(model), QStringList({"10B 00B", "100", "133 033"}));
    QCOMPARE(cell(model, 2, TraceModel::Time), QStringLiteral("22:13:22.100"));
    QCOMPARE(cell(model, 2, TraceModel::Delta), QStringLiteral("+98.500"));
    QCOMPARE(win.findChild<QLabel*>("traceStatus")->text(), QStringLiteral("3 entries"));
}

void DebugWinTest::timerFetchesWithoutBeingAsked() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 10, {0x108, 0x008}, {}, "changer RESET");
    // QTRY_COMPARE runs the event loop while it waits, which lets the window's timer fire. The
    // window has not been shown, so fetching must not depend on its being visible.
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
    // An explicit refresh while paused shows that the pause itself holds the rows back, not merely
    // that no fetch took place.
    win.refresh();
    QCOMPARE(win.traceModel().rowCount(), 1);

    pause->click(); // resuming shows at once what came meanwhile
    QCOMPARE(wordsColumn(win.traceModel()), QStringList({"108 008", "100", "10B 00B"}));
}

// The ring holds 4. The first entry is already in the view when 10 more arrive, of which the ring
// keeps the newest 4, so 6 were never fetched and the table ends with 1 + 4 = 5 rows. Overwriting
// the first entry is no loss, since it had been shown.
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
    // This entry waits in the ring when Clear is clicked. The clear has to remove it together with
    // the rows already shown, or the refresh after it would bring it into the emptied table.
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
    QCOMPARE(cell(win.traceModel(), 0, TraceModel::Delta), QString()); // nothing before it
    // The entry cleared before it was fetched is not reported as lost.
    QCOMPARE(win.findChild<QLabel*>("traceStatus")->text(), QStringLiteral("1 entry"));
}

// The table is limited to 3 rows and the words number the entries from 1, so the expected words
// name the survivors. Batches of 1 and 5 make entries 1 to 6, of which 4 to 6 stay; there the
// second batch alone exceeds the limit.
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
    // The second argument is the row limit; without a parent the model lives on the stack.
    TraceModel model(nullptr, 3);
    ravlok::link::Word next = 1;
    for (int size : batches) {
        std::vector<TraceEntry> batch;
        for (int i = 0; i < size; ++i) {
            TraceEntry e;
            e.direction = Dir::PeripheralToMaster;
            // Entries are one microsecond apart, so a delta shows as +0.001. In the largest batch
            // the first kept row is entry 4, whose delta needs the time of entry 3 although that
            // one got no row.
            e.timeUs = next;
            e.words = {next++};
            batch.push_back(e);
        }
        model.append(std::move(batch));
    }
    QCOMPARE(wordsColumn(model), words);
    // The delta still counts from the entry before, also when that one was not kept.
    QCOMPARE(cell(model, 0, TraceModel::Delta),
             words[0] == "001" ? QString() : QStringLiteral("+0.001"));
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
        // Object names count from 1 and the array from 0, so auxOut1 is lamps[0].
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
    // Bit 0 of the outputs byte is the first lamp: 0x05 is binary 0101 and lights lamps 1 and 3,
    // 0x0A is 1010 and lights 2 and 4. A missing value means the interface has no outputs, which
    // disables the lamps. That case follows one with two lamps lit, so they also have to go dark.
    const Case cases[] = {
        {BusView{}, "closed", false, {}, "The bus is closed."},
        {BusView{true, true, "simulated bus", uint8_t(0x05), 1, "COM1 = sim"},
         "Simulated bus",
         true,
         {true, false, true, false},
         {}},
        {BusView{true, true, "simulated bus", uint8_t(0x0A), 1, "COM1 = sim"},
         "Simulated bus",
         true,
         {false, true, false, true},
         {}},
        {BusView{true, false, "/dev/ttyS0", std::nullopt, 0, "COM2 = uart:/dev/ttyS0"},
         "/dev/ttyS0",
         false,
         {},
         "This interface has no auxiliary outputs."},
    };
    // isVisible() is false for a child of a hidden window, so the check of the note needs the
    // window shown.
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
    // The factory notes how often it ran and which source it was handed, to prove that panels are
    // built once per bus and work on the window's own source.
    panels.add({"Second", 20, [&](DebugSource& s, QWidget* parent) {
                    given = &s;
                    auto* b = new QPushButton("Insert", parent);
                    b->setObjectName("simSecond");
                    ++made;
                    return b;
                }});
    // Registered after the other but with the smaller order number, so the layout check below
    // fails if panels are placed in order of registration.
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

    source.view = BusView{true, true, "simulated bus", uint8_t(0), 1, "COM1 = sim"};
    // Two refreshes on an unchanged view: the second must leave the panels standing, or made would
    // be 2 and whatever the user had entered in them would be gone.
    win.refresh();
    win.refresh();
    QCOMPARE(made, 1);
    QCOMPARE(given, static_cast<DebugSource*>(&source));
    auto* first = area->findChild<QPushButton*>("simFirst");
    auto* second = area->findChild<QPushButton*>("simSecond");
    QVERIFY(first && second);
    QVERIFY(!note->isVisible());
    // The control sits in a widget of its own inside the area, and that parent is what the layout
    // holds. indexOf() gives -1 for a widget it does not hold, which would pass the comparison
    // that follows, hence the check for 0 or more first.
    const int firstAt = area->layout()->indexOf(first->parentWidget());
    QVERIFY(firstAt >= 0);
    QVERIFY2(firstAt < area->layout()->indexOf(second->parentWidget()),
             "panels in ascending order, top to bottom");

    // The bus was opened again: the panels start over.
    source.view.generation = 2;
    // The generation alone has changed, and that must be enough to rebuild. The old panels have to
    // leave the area within refresh() itself: the count follows with no event loop in between, so
    // widgets merely marked for later deletion would still be found.
    win.refresh();
    QCOMPARE(made, 2);
    QCOMPARE(area->findChildren<QPushButton*>("simSecond").size(), 1);

    // The generation stays at 2, so the panels must go because the bus is no longer simulated, not
    // because the number changed.
    source.view = BusView{true, false, "/dev/ttyS0", std::nullopt, 2, "COM2 = uart:/dev/ttyS0"};
    win.refresh();
    QVERIFY(area->findChildren<QPushButton*>().isEmpty());
    QVERIFY(note->isVisible());
}

void DebugWinTest::pollRepliesSayWhatTheyMean_data() {
    using Words = std::vector<ravlok::link::Word>;
    QTest::addColumn<Words>("request");
    QTest::addColumn<Words>("reply");
    QTest::addColumn<QString>("replyOutcome");
    QTest::addColumn<QString>("requestMeaning");
    QTest::addColumn<QString>("replyMeaning");
    const Words changerPoll = {0x10B, 0x00B};
    const Words coinValidatorPoll = {0x17B, 0x07B};
    // The last word of a reply is its checksum, the low byte of the sum of the bytes before it,
    // with the ninth bit set to mark the end: after 0x07 comes 0x107.
    QTest::newRow("changer tube jam") << changerPoll << Words{0x007, 0x107} << "data"
                                      << ""
                                      << "tube jam";
    // 0x53 is binary 01 01 0011: coin accepted, routed to the tubes, type 3. The next byte is the
    // number now in that tube, 0x1A = 26, and 0x53 + 0x1A = 0x6D gives the checksum word 0x16D.
    QTest::newRow("changer coin to its tube") << changerPoll << Words{0x053, 0x01A, 0x16D} << "data"
                                              << ""
                                              << "coin 3 to its tube (26 in it)";
    QTest::newRow("coin validator coin jam") << coinValidatorPoll << Words{0x00C, 0x10C} << "data"
                                             << ""
                                             << "coin jam";
    // The bytes add up to 0x07 but the checksum says 0x08. The first byte would read as a tube
    // jam, but a damaged reply must not be given a meaning.
    QTest::newRow("a reply read wrong is not read")
        << changerPoll << Words{0x007, 0x108} << "bad checksum"
        << ""
        << "";
    // The first two bytes are a bit map of full tubes: 0x0004 has bit 2 set, hence "full 2". The
    // counts follow by coin type, 14, 0 and 3, and the empty tube 1 is left out of the text.
    QTest::newRow("tube status in words")
        << Words{0x10A, 0x00A} << Words{0x000, 0x004, 0x00E, 0x000, 0x003, 0x115} << "data"
        << ""
        << "coins in tubes 0: 14, 2: 3; full 2";
    // 0x91 is binary 1 001 0001: bill accepted, routing 1, which is the escrow, and bill type 1.
    QTest::newRow("bill validator POLL in words")
        << Words{0x133, 0x033} << Words{0x091, 0x191} << "data"
        << ""
        << "bill 1 to escrow";
    // The meaning belongs to the request here: 0x32 is 3 coins of type 2. The bare ACK has nothing
    // to add, so its own column stays empty.
    QTest::newRow("changer DISPENSE") << Words{0x10D, 0x032, 0x03F} << Words{0x100} << "ACK"
                                      << "3 x coin 2"
                                      << "";
}

void DebugWinTest::pollRepliesSayWhatTheyMean() {
    using Words = std::vector<ravlok::link::Word>;
    QFETCH(Words, request);
    QFETCH(Words, reply);
    QFETCH(QString, replyOutcome);
    QFETCH(QString, requestMeaning);
    QFETCH(QString, replyMeaning);
    ravlok::link::TraceRing ring;
    // The text is "POLL" for all rows, also for TUBE STATUS and DISPENSE, so the meaning has to
    // come from the words. A reply is read in the light of the request before it, which is why
    // both go in together.
    add(ring, Dir::MasterToPeripheral, 1000, request, {}, "POLL");
    add(ring, Dir::PeripheralToMaster, 2000, reply, replyOutcome.toStdString(), "POLL");
    TraceModel model;
    model.append(ring.since(0));
    QCOMPARE(model.rowCount(), 2);
    // The result stays what the link said; the meaning has a column of its own.
    QCOMPARE(cell(model, 1, TraceModel::Outcome), replyOutcome);
    QCOMPARE(cell(model, 1, TraceModel::Meaning), replyMeaning);
    QCOMPARE(cell(model, 0, TraceModel::Meaning), requestMeaning);
}

namespace {

// A changer POLL answered by a bare ACK (idle), a bill validator POLL with an escrow, and a
// changer TUBE STATUS, in wire order.
void addMixedTraffic(ravlok::link::TraceRing& ring) {
    // A third word 0x000 in a request is the master's ACK of the reply. The table shows it as a
    // row of its own after that reply, so these 8 entries make 10 rows: 2 + 3 + 3 + 2.
    add(ring, Dir::MasterToPeripheral, 1000, {0x10B, 0x00B}, {}, "changer POLL");
    add(ring, Dir::PeripheralToMaster, 2000, {0x100}, "ACK", "changer POLL");
    add(ring, Dir::MasterToPeripheral, 3000, {0x133, 0x033, 0x000}, {}, "bill validator POLL");
    add(ring, Dir::PeripheralToMaster, 4000, {0x091, 0x191}, "data", "bill validator POLL");
    add(ring, Dir::MasterToPeripheral, 5000, {0x10A, 0x00A, 0x000}, {}, "changer TUBE STATUS");
    add(ring, Dir::PeripheralToMaster, 6000, {0x000, 0x000, 0x005, 0x105}, "data",
        "changer TUBE STATUS");
    add(ring, Dir::MasterToPeripheral, 7000, {0x10B, 0x00B}, {}, "changer POLL");
    add(ring, Dir::PeripheralToMaster, 8000, {0x007, 0x107}, "data", "changer POLL");
}

// Reads through the model the table is attached to, so it returns the rows left by the filter, in
// the order the user sees them.
QStringList shownColumn(QTableView* table, int column) {
    QStringList out;
    QAbstractItemModel* m = table->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, column)).toString();
    return out;
}

} // namespace

void DebugWinTest::filterByAddressHidesIdlePollingAndSearches() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    addMixedTraffic(source.ring);
    win.refresh();
    auto* table = win.findChild<QTableView*>("traceTable");
    auto* address = win.findChild<QComboBox*>("traceAddress");
    auto* idle = win.findChild<QCheckBox*>("traceHideIdle");
    auto* search = win.findChild<QLineEdit*>("traceSearch");
    QVERIFY(table && address && idle && search);
    QCOMPARE(table->model()->rowCount(), 10);

    struct Case {
        QString address; // the item's text starts with it; empty: all
        bool hideIdle;
        QString search;
        QStringList words;
    };
    // The idle pair is the first POLL with its bare ACK; hiding it takes 10 rows to 8. The last
    // changer POLL stays because it was answered with data. "tube jam" and "escrow" occur in no
    // command name or word, so finding them shows that the search covers the Meaning column.
    const Case cases[] = {
        {"30", false, "", {"133 033", "091 191", "000"}},
        {"08", true, "", {"10A 00A", "000 000 005 105", "000", "10B 00B", "007 107"}},
        {"", true, "tube jam", {"007 107"}},
        {"", false, "escrow", {"091 191"}},
        {"",
         true,
         "",
         {"133 033", "091 191", "000", "10A 00A", "000 000 005 105", "000", "10B 00B", "007 107"}},
    };
    // Each case sets all three controls, so nothing carries over from the one before. Item 0 of
    // the address list stands for all addresses and is used when the case names none.
    for (const Case& c : cases) {
        int item = 0;
        for (int i = 0; i < address->count(); ++i)
            if (!c.address.isEmpty() && address->itemText(i).startsWith(c.address))
                item = i;
        address->setCurrentIndex(item);
        idle->setChecked(c.hideIdle);
        search->setText(c.search);
        QCOMPARE(shownColumn(table, TraceModel::Words), c.words);
    }
    // The count says how many of how many show.
    QVERIFY2(win.findChild<QLabel*>("traceStatus")->text().contains("8 shown"),
             qPrintable(win.findChild<QLabel*>("traceStatus")->text()));
}

// A reader POLLs at its address + 2: answered by a bare ACK it is idle polling as well, and a
// reader's message keeps its POLL in view.
void DebugWinTest::hideIdlePollHidesTheReadersIdlePolls() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    // A reader's POLL is 0x10 + 2 or 0x60 + 2, whereas the changer's is 0x08 + 3. The filter
    // therefore needs the offset that fits the address: offset 3 for everyone would keep these two
    // idle pairs and hide the VEND at the end.
    add(source.ring, Dir::MasterToPeripheral, 1000, {0x112, 0x012}, {}, "cashless reader POLL");
    add(source.ring, Dir::PeripheralToMaster, 2000, {0x100}, "ACK", "cashless reader POLL");
    add(source.ring, Dir::MasterToPeripheral, 3000, {0x162, 0x062}, {}, "cashless reader 2 POLL");
    add(source.ring, Dir::PeripheralToMaster, 4000, {0x100}, "ACK", "cashless reader 2 POLL");
    add(source.ring, Dir::MasterToPeripheral, 5000, {0x112, 0x012}, {}, "cashless reader POLL");
    add(source.ring, Dir::PeripheralToMaster, 6000, {0x007, 0x107}, "data", "cashless reader POLL");
    // Offset 3 of a reader is VEND, not a POLL: answered by ACK it is no idle polling.
    add(source.ring, Dir::MasterToPeripheral, 7000, {0x113, 0x004, 0x017}, {},
        "cashless reader VEND SESSION COMPLETE");
    add(source.ring, Dir::PeripheralToMaster, 8000, {0x100}, "ACK",
        "cashless reader VEND SESSION COMPLETE");
    win.refresh();
    auto* table = win.findChild<QTableView*>("traceTable");
    auto* idle = win.findChild<QCheckBox*>("traceHideIdle");
    QVERIFY(table && idle);
    idle->setChecked(true);
    QCOMPARE(shownColumn(table, TraceModel::Words),
             QStringList({"112 012", "007 107", "113 004 017", "100"}));
    // The same byte 0x07 is "tube jam" from a changer and "end session" from a reader, so the
    // meaning depends on who was polled.
    QCOMPARE(shownColumn(table, TraceModel::Meaning).at(1), QString("end session"));
}

void DebugWinTest::viewFollowsNewEntriesUnlessScrolledUp() {
    ScriptedSource source(5000);
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    // 300 rows are more than fit in the window, which the scroll bar checks need: with a maximum
    // of 0, value and maximum would be equal whatever the view did.
    for (int i = 0; i < 300; ++i)
        add(source.ring, Dir::MasterToPeripheral, uint64_t(i) * 10, {0x10B, 0x00B});
    win.show(); // opened with entries waiting: the newest show
    // The scroll range depends on the size of the table on screen, so it is read after the window
    // has really appeared.
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    auto* table = win.findChild<QTableView*>("traceTable");
    QScrollBar* bar = table->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    add(source.ring, Dir::MasterToPeripheral, 5000, {0x133, 0x033});
    win.refresh();
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() / 2); // the user reads something further up
    const int reading = bar->value();
    add(source.ring, Dir::MasterToPeripheral, 6000, {0x17B, 0x07B});
    win.refresh();
    // New rows go in at the end, so an unchanged scroll value means the same rows stay under the
    // reader's eyes.
    QCOMPARE(bar->value(), reading);

    bar->setValue(bar->maximum()); // back at the end: following again
    add(source.ring, Dir::MasterToPeripheral, 7000, {0x10B, 0x00B});
    win.refresh();
    QCOMPARE(bar->value(), bar->maximum());
}

void DebugWinTest::exportsCoverTheWholeRingAndSayWhereTheyWrote() {
    ScriptedSource source(20000);
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    // More than the old table kept, and the view paused with most of it unseen.
    auto* pause = win.findChild<QCheckBox*>("tracePause");
    pause->click();
    // The view was paused before the first entry, so the table has no rows and the export must
    // read the ring. Its capacity of 20000 holds all 12000 entries, and the third word of each
    // request becomes a line of its own.
    for (int i = 0; i < 6000; ++i) {
        add(source.ring, Dir::MasterToPeripheral, uint64_t(i) * 100, {0x10B, 0x00B, 0x000});
        add(source.ring, Dir::PeripheralToMaster, uint64_t(i) * 100 + 50, {0x100}, "ACK");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath("all.txt");
    QVERIFY(win.saveTextTo(text));
    QFile file(text);
    QVERIFY(file.open(QIODevice::ReadOnly));
    int lines = 0;
    int header = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith('#'))
            ++header;
        else
            ++lines;
    }
    QCOMPARE(lines, 18000); // request, ACK reply, the master's ACK: three rows per entry pair
    QVERIFY(header >= 4);
    auto* message = win.findChild<QLabel*>("traceMessage");
    QVERIFY2(message->text().contains(text), qPrintable(message->text()));

    const QString pcap = dir.filePath("all.pcap");
    // One request and its two ACKs take 20 + 19 + 19 = 58 bytes, so the file comes to 24 + 6000 x
    // 58 = 348024 bytes.
    QVERIFY(win.savePcapTo(pcap, kLinkTypeMdb));
    QVERIFY2(message->text().contains(pcap), qPrintable(message->text()));
    // Header, then 18000 packets of 2 + 2, 2 + 1 and 2 + 1 bytes with 16-byte headers.
    QCOMPARE(QFileInfo(pcap).size(), qint64(24 + 6000 * (20 + 19 + 19)));

    // A failed save must return false and put the refused path in the message, so that the success
    // message of the export before does not stay on show.
    QVERIFY(!win.saveTextTo(dir.filePath("no/such/folder/x.txt")));
    QVERIFY(message->text().contains("no/such/folder"));
}

void DebugWinTest::recordingGoesOnWhilePaused() {
    ScriptedSource source;
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    add(source.ring, Dir::MasterToPeripheral, 0, {0x108, 0x008}, {}, "changer RESET");
    win.refresh();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("night.txt");
    QVERIFY(win.startRecording(path));
    win.findChild<QCheckBox*>("tracePause")->click();
    add(source.ring, Dir::PeripheralToMaster, 100, {0x100}, "ACK", "changer RESET");
    add(source.ring, Dir::MasterToPeripheral, 200, {0x10B, 0x00B}, {}, "changer POLL");
    add(source.ring, Dir::PeripheralToMaster, 300, {0x007, 0x107}, "data", "changer POLL");
    win.refresh();
    // The file is opened a second time while the recording still has it open, so what refresh()
    // recorded must have left the program's buffers by then. "tube jam" is in no entry's text,
    // which shows that the meaning is written too.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // On disk before the recording stops, all of it, although the view is paused.
    QVERIFY2(written.contains("changer RESET") && written.contains("tube jam"),
             qPrintable(written));
    QCOMPARE(win.traceModel().rowCount(), 1);
    win.stopRecording();
    QVERIFY(win.findChild<QLabel*>("traceMessage")->text().contains(path));
}

// The typed forms vary on purpose: blanks, a comma, lower case and no separator are all accepted.
// A refused command leaves the list of sent frames empty. "0G" has confirm set but must not raise
// the question, since input that is not hex is turned down before it.
void DebugWinTest::commandSentByHandAsksBeforeMovingMoney_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QList<int>>("sent");
    QTest::newRow("POLL goes at once") << "0B" << false << false << QList<int>{0x0B};
    QTest::newRow("DISPENSE confirmed") << "0D 21" << true << true << QList<int>{0x0D, 0x21};
    QTest::newRow("DISPENSE refused") << "0d,21" << false << true << QList<int>{};
    QTest::newRow("PAYOUT refused") << "0F0205" << false << true << QList<int>{};
    QTest::newRow("ESCROW confirmed") << "35 01" << true << true << QList<int>{0x35, 0x01};
    QTest::newRow("not hex") << "0G" << true << false << QList<int>{};
}

void DebugWinTest::commandSentByHandAsksBeforeMovingMoney() {
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(bool, asked);
    QFETCH(QList<int>, sent);
    ScriptedSource source;
    source.answer.outcome = "data";
    source.answer.reply = {0x07};
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    bool wasAsked = false;
    // Takes the place of the question to the user, so the test neither blocks on a dialog nor
    // needs one. It notes that it was called, which tells "refused" from "not asked".
    win.setConfirm([&](const QString&) {
        wasAsked = true;
        return confirm;
    });
    win.findChild<QLineEdit*>("traceSendFrame")->setText(typed);
    win.findChild<QPushButton*>("traceSend")->click();
    // The click returns while the worker may still be sending. QTRY_VERIFY keeps the event loop
    // running until it is done, and after that the sent list can be read from this thread.
    QTRY_VERIFY(!win.sending());
    win.refresh();
    QCOMPARE(wasAsked, asked);
    std::vector<std::vector<uint8_t>> expected;
    // Compares the whole list, so a frame sent twice fails as surely as one sent wrongly or not at
    // all.
    if (!sent.isEmpty())
        expected.push_back(std::vector<uint8_t>(sent.begin(), sent.end()));
    QVERIFY(source.sent == expected);
    const QString result = win.findChild<QLabel*>("traceSendResult")->text();
    if (typed == "0B")
        QCOMPARE(result, QStringLiteral("changer POLL: data 07 = tube jam"));
    else if (expected.empty())
        QVERIFY2(!result.contains("data"), qPrintable(result));
}

void DebugWinTest::pauseLeavesTheSplitterWhereItIs() {
    ScriptedSource source(4);
    SimPanelRegistry panels;
    DebugWin win(source, panels);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    // Forty entries into a ring of 4 drop 36 before the fetch, so the status text already carries
    // a loss count when the sizes are taken.
    for (int i = 0; i < 40; ++i)
        add(source.ring, Dir::MasterToPeripheral, uint64_t(i), {0x10B, 0x00B});
    win.refresh();
    auto* splitter = win.findChild<QSplitter*>("debugSplitter");
    QVERIFY(splitter);
    const QList<int> before = splitter->sizes();
    win.findChild<QCheckBox*>("tracePause")->click();
    for (int i = 0; i < 40; ++i) // more lost entries: a longer count
        add(source.ring, Dir::MasterToPeripheral, uint64_t(100 + i), {0x10B, 0x00B});
    win.findChild<QCheckBox*>("tracePause")->click();
    // A longer label asks for a new layout through a posted event, so events are handled before
    // the sizes are compared; otherwise a moved splitter would go unnoticed.
    QApplication::processEvents();
    QCOMPARE(splitter->sizes(), before);
}

void DebugWinTest::windowPlacedBesideAnother_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("other");
    QTest::addColumn<QSize>("own");
    QTest::addColumn<QRect>("placed");
    const QRect hd(0, 0, 1920, 1080);
    const QSize own(1200, 700);
    // The new window stands 8 pixels off the other: 600 + 8 = 608. On the left it is 1300 - 8 -
    // 1200 = 92, and below 300 + 8 = 308, taken when neither side has 1200 free.
    QTest::newRow("right") << hd << QRect(0, 0, 600, 500) << own << QRect(608, 0, 1200, 700);
    QTest::newRow("left") << hd << QRect(1300, 100, 600, 500) << own << QRect(92, 100, 1200, 700);
    QTest::newRow("below") << hd << QRect(300, 0, 1300, 300) << own << QRect(300, 308, 1200, 700);
    // Level with the other it would end at 600 + 700 = 1300, below the screen, so it moves up to
    // 1080 - 700 = 380.
    QTest::newRow("tall main, kept on screen")
        << hd << QRect(0, 600, 600, 400) << own << QRect(608, 380, 1200, 700);
    // No side has full room. On the right 1920 - 1708 = 212 columns remain, on the left 200 - 8 =
    // 192, and above and below there are even smaller areas, so the right wins and the width is
    // cut to 212.
    QTest::newRow("no room in full: smaller, on the side that keeps most of it")
        << hd << QRect(200, 100, 1500, 900) << own << QRect(1708, 100, 212, 700);
    // Beside the other just 542 of 1400 columns would remain, while below it the full width fits
    // with 1000 - 603 = 397 rows. The strip above is equally high, and below is the one expected.
    // The left edge moves from 550 to 1600 - 1400 = 200.
    QTest::newRow("small main centred on a small screen")
        << QRect(0, 0, 1600, 1000) << QRect(550, 405, 500, 190) << QSize(1400, 800)
        << QRect(200, 603, 1400, 397);
    // Positions count from the desktop's origin, not the screen's: 1920 + 500 + 8 = 2428, and 2428
    // + 1400 = 3828 still lies within the right edge at 3840.
    QTest::newRow("screen not at the origin")
        << QRect(1920, 0, 1920, 1080) << QRect(1920, 0, 500, 190) << QSize(1400, 800)
        << QRect(2428, 0, 1400, 800);
}

void DebugWinTest::windowPlacedBesideAnother() {
    QFETCH(QRect, screen);
    QFETCH(QRect, other);
    QFETCH(QSize, own);
    QFETCH(QRect, placed);
    const QRect got = placeBeside(other, own, screen);
    QCOMPARE(got, placed);
    // These two rules hold apart from the expected rectangle, so a new row with a wrong
    // expectation cannot pass by agreeing with an equally wrong result.
    QVERIFY(!got.intersects(other)); // never over it
    QVERIFY(screen.contains(got));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(DebugWinTest)
#include "DebugWinTest.moc"
