// Every condition the simulated change giver can report from the debug window's "Report" list
// reaches the user: its text in the change giver window's status panel 2, where a technician
// reads what happened and what to do, and its name in the bus trace.
#include "app/MainUnit.h"
#include "changer/HandleCHG.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Slower than the 20 ms of the story tests, so a reported condition can take up to about a tenth
// of a second to be polled.
constexpr int kPollMs = 100; // the default poll interval
constexpr int kWaitMs = 10000;

// One condition as it appears in three places. The test compares all three strings whole, so a
// changed word or punctuation mark in the application has to be repeated here.
struct Condition {
    const char* choice; // the simulator's "Report" list
    const char* panel2; // what the change giver window shows
    const char* trace;  // the trace's reading of the POLL reply
};

// Each trace name may occur only once: all rows share one session, and the test requires a name to
// be absent from the trace before its condition is reported.
const Condition kConditions[] = {
    {"No credit",
     "No credit: a coin was validated but did not reach the point of credit; check the coin "
     "path behind the validator",
     "no credit"},
    {"Defective tube sensor",
     "Defective tube sensor: the changer cannot tell how full a tube is; clean or replace the "
     "tube sensor",
     "defective tube sensor"},
    {"Double arrival",
     "Double arrival: two coins came too close together and went back; insert the coins one at "
     "a time",
     "double arrival"},
    {"Acceptor unplugged",
     "Acceptor unplugged: the coin acceptor is not connected; plug it in and check its cable",
     "acceptor unplugged"},
    {"Tube jam", "Tube jam: a coin is stuck in a payout tube; clear the tube", "tube jam"},
    {"ROM checksum error",
     "ROM checksum error: the device's program memory is damaged; have the device serviced",
     "ROM checksum error"},
    {"Coin routing error",
     "Coin routing error: a validated coin went the wrong way; check the coin gates and chutes",
     "coin routing error"},
    {"Coin jam",
     "Coin jam: a coin is stuck in the acceptance path; open the acceptor and remove it",
     "coin jam"},
    {"Possible credited coin removal",
     "Possible credited coin removal: a credited coin may have been pulled back out; check the "
     "coin entry for a string or tape",
     "possible credited coin removal"},
};

} // namespace

class ChangerConditionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void conditionReachesWindowAndTrace_data();
    void conditionReachesWindowAndTrace();

private:
    // Whether a trace row's result reads "data" and its meaning the name.
    bool traced(const QString& name);

    std::unique_ptr<SimBusApp> m_app;
};

// Runs once for all rows. The window is opened and polling switched on here and left on; Fdopoll
// is a toggle, so clicking it again in a row would uncheck it.
void ChangerConditionsTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
    Main_Form->dev_chg->trigger();
    QVERIFY(FormCHG->isVisible());
    FormCHG->Fdopoll->click();
    QVERIFY(FormCHG->Fdopoll->isChecked());
}

void ChangerConditionsTest::cleanupTestCase() {
    m_app.reset();
}

// Looks through the whole trace for one row that matches in both columns. A missing table or
// column title gives false, so the wait after the press then fails by timeout instead of crashing.
bool ChangerConditionsTest::traced(const QString& name) {
    auto* table = m_app->debugWindow().findChild<QTableView*>(QStringLiteral("traceTable"));
    if (!table)
        return false;
    const QAbstractItemModel* model = table->model();
    // The columns by their titles, as the user finds them.
    int result = -1;
    int meaning = -1;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (title == QLatin1String("Result"))
            result = column;
        if (title == QLatin1String("Meaning"))
            meaning = column;
    }
    if (result < 0 || meaning < 0)
        return false;
    // Any matching row is enough, so the direction affects only how soon a match is found, not the
    // answer.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        if (model->index(row, result).data().toString() == QLatin1String("data") &&
            model->index(row, meaning).data().toString() == name)
            return true;
    }
    return false;
}

// Makes one run per condition, tagged with its list entry, so a failure names the condition and
// one row can be run alone.
void ChangerConditionsTest::conditionReachesWindowAndTrace_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("panel2");
    QTest::addColumn<QString>("trace");
    for (const Condition& c : kConditions)
        QTest::newRow(c.choice) << QString(c.choice) << QString(c.panel2) << QString(c.trace);
}

void ChangerConditionsTest::conditionReachesWindowAndTrace() {
    QFETCH(QString, choice);
    QFETCH(QString, panel2);
    QFETCH(QString, trace);

    auto* list = m_app->sim<QComboBox>("simChangerStatus");
    QVERIFY(list);
    // findText gives -1 for an entry that is not in the list; the check below then prints the
    // choice that was looked for.
    const int index = list->findText(choice);
    QVERIFY2(index >= 0, qPrintable(choice));
    list->setCurrentIndex(index);
    // Has to come before the press: it proves that the trace entry found at the end comes from
    // this report and not from an earlier row.
    QVERIFY(!traced(trace));
    m_app->press("simChangerReportStatus");

    // The press only queues the condition for a later poll, so both results are waited for. The
    // panel must equal the full text, including the advice on what to do.
    QTRY_COMPARE_WITH_TIMEOUT(FormCHG->status->text(2), panel2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(traced(trace), kWaitMs);
}

QTEST_MAIN(ChangerConditionsTest)
#include "ChangerConditionsTest.moc"
