/*
 * Checks how posted messages and button clicks reach the main window and what follows from them:
 * credit reads, title bars, the display and the outputs. PostToMain just queues a message, so the
 * tests run the queue with sendPostedEvents and can look at the state before and after. The credit
 * comes from the fake library, and the titles also depend on the global DecimalPlaces. An event
 * filter on the main window records what normal dispatch still delivers.
 */
#include "AppFixture.h"

#include "platform/AppTitle.h"
#include "platform/Messages.h"
#include "widgets/Display7Seg.h"

#include "billvalidator/HandleBLV.h"
#include "settings/Setup.h"
#include "statistics/HandleCoinStat.h"

#include <QCheckBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// Sees what the normal dispatch delivers to the main window, after the hook.
class Dispatched : public QObject {
public:
    std::vector<int> types;
    // Returning false lets every event go on to the window, so watching changes nothing. Qt's own
    // events lie below QEvent::User and are left out, which keeps the recorded list to the posted
    // messages.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User)
            types.push_back(event->type());
        return false;
    }
};

} // namespace

class RoutingTest : public QObject {
    Q_OBJECT
private slots:
    // The expected titles contain a comma for thousands and a point for decimals, so the locale is
    // fixed instead of taken from the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void creditMessageReadsAndShowsTheCredit_data();
    void creditMessageReadsAndShowsTheCredit();
    void creditWhileTheBusIsClosedChangesOnlyTheTitle();
    void titleBarsFollowTheCredit();
    void messagesAreHandledInTheOrderPosted();
    void messageNoWindowHandlesIsDispatched();
    void clearCreditStepsAndPostsTheCredit();
    void outputsGiveTheirBitsTable_data();
    void outputsGiveTheirBitsTable();
};

// The two tiny credits enclose the threshold: 0.0000099 still gives the plain title, while
// 0.000012 counts as credit although it rounds to 0.00. A credit that is not a number must give
// the plain title too.
void RoutingTest::creditMessageReadsAndShowsTheCredit_data() {
    QTest::addColumn<double>("credit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("title");
    QTest::newRow("zero") << 0.0 << 2 << "velt MDB Tester";
    QTest::newRow("negative") << -3.5 << 2 << "velt MDB Tester";
    QTest::newRow("just below the threshold") << 0.0000099 << 2 << "velt MDB Tester";
    QTest::newRow("below half a cent") << 0.000012 << 2 << "Credit: 0.00";
    QTest::newRow("thousands") << 1234.5 << 2 << "Credit: 1,234.50";
    QTest::newRow("changed decimals") << 1.5 << 3 << "Credit: 1.500";
    QTest::newRow("no decimals") << 12.0 << 0 << "Credit: 12";
    QTest::newRow("not a number") << std::nan("") << 2 << "velt MDB Tester";
}

void RoutingTest::creditMessageReadsAndShowsTheCredit() {
    QFETCH(double, credit);
    QFETCH(int, decimals);
    QFETCH(QString, title);
    AppFixture f;
    f.main().show();
    // Starts from a foreign title, so the rows that expect the plain one prove that it was written
    // and not just left over.
    SetAppTitle("something else");
    DecimalPlaces = decimals;
    fake::setCredit(credit);

    bool handled = false;
    f.main().HandleMessage(MSG_CREDIT, handled);
    // The window acts on the message but does not mark it as handled, so it still goes through
    // normal dispatch.
    QVERIFY(!handled);
    QCOMPARE(fake::callNames(), std::vector<std::string>{"GetMDBCredit"});
    QCOMPARE(fake::calls()[0].args, (std::vector<int64_t>{1, 0}));
    QCOMPARE(AppTitle(), title);
    QCOMPARE(f.main().display->decimals(), decimals);
    // The expected text is formed from the credit narrowed to float, so that rounding in the last
    // digits is the same on both sides.
    QCOMPARE(f.main().display->text(), TFixed7Seg::FormatValue(float(credit), 5, decimals));
}

void RoutingTest::creditWhileTheBusIsClosedChangesOnlyTheTitle() {
    AppFixture f;
    f.main().show();
    fake::setCredit(2.5);
    PostToMain(MSG_CREDIT);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(AppTitle(), QString("Credit: 2.50"));
    QVERIFY(!f.main().display->active());
}

void RoutingTest::titleBarsFollowTheCredit() {
    AppFixture f;
    SetAppTitle("velt MDB Tester");
    f.main().show();
    FormBLV->show();   // a device window open while the credit changes
    FormSetup->show(); // and a dialog
    const QString dash = QStringLiteral(" \u2014 ");
    // What each title bar shows: the text the window hands to the window system.
    const auto bar = [](QWidget* w) { return w->windowHandle() ? w->windowHandle()->title() : ""; };

    // The credit goes up, back to 0 and up again, so the change from a credit title to the plain
    // title is covered as well as the reverse.
    const struct {
        double credit;
        const char* title;
    } steps[] = {
        {0.05, "Credit: 0.05"},
        {1110.05, "Credit: 1,110.05"},
        {0, "velt MDB Tester"},
        {200.6, "Credit: 200.60"},
    };
    for (const auto& step : steps) {
        fake::setCredit(step.credit);
        PostToMain(MSG_CREDIT);
        QCoreApplication::sendPostedEvents();
        const QString title = QString::fromLatin1(step.title);
        QCOMPARE(bar(&f.main()), " MDB Test Application" + dash + title);
        QCOMPARE(bar(FormBLV), " Bill Validator" + dash + title);
        QCOMPARE(bar(FormSetup), " MDB Setup" + dash + title);
        QCOMPARE(f.main().windowTitle(), QString(" MDB Test Application")); // the caption stays
    }

    // A window shown again after a change, or for the first time, shows the title of the moment.
    FormBLV->hide();
    // The credit changes while the bill validator window is hidden, so the window has to pick up
    // the title when it is shown again.
    fake::setCredit(3);
    PostToMain(MSG_CREDIT);
    QCoreApplication::sendPostedEvents();
    FormBLV->show();
    QCOMPARE(bar(FormBLV), " Bill Validator" + dash + "Credit: 3.00");
    FormCoinStat->show();
    QCOMPARE(bar(FormCoinStat), "Coin Statistics" + dash + "Credit: 3.00");
    FormSetup->hide();
}

void RoutingTest::messagesAreHandledInTheOrderPosted() {
    AppFixture f;
    Dispatched seen;
    f.main().installEventFilter(&seen);
    // Numbers no window acts on, around the credit message.
    for (int message : {3001, int(MSG_CREDIT), 3002})
        PostToMain(message);
    // Posting alone must not read the credit; that happens when the queue runs.
    QCOMPARE(fake::count("GetMDBCredit"), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(fake::count("GetMDBCredit"), 1);
    // The credit message appears once and in its place, between two numbers that no window acts
    // on.
    QCOMPARE(seen.types, (std::vector<int>{3001, MSG_CREDIT, 3002}));
}

void RoutingTest::messageNoWindowHandlesIsDispatched() {
    AppFixture f;
    Dispatched seen;
    f.main().installEventFilter(&seen);
    bool handled = false;
    f.main().HandleMessage(4711, handled);
    QVERIFY(!handled);
    // The event must be on the heap, since postEvent takes ownership and deletes it after
    // delivery.
    QCoreApplication::postEvent(&f.main(), new QEvent(QEvent::Type(4711)));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(seen.types, std::vector<int>{4711});
    QCOMPARE(fake::callNames(), std::vector<std::string>{});
}

void RoutingTest::clearCreditStepsAndPostsTheCredit() {
    AppFixture f;
    f.main().show();
    DecimalPlaces = 1;
    f.main().ClearCredit->click();
    const auto names = fake::callNames();
    QVERIFY(names.size() >= 2);
    QCOMPARE(names[0], std::string("GetMDBCredit"));
    QCOMPARE(fake::calls()[0].args, (std::vector<int64_t>{0, -1}));
    QCOMPARE(names[1], std::string("StackBLVBill"));
    // The credit is shown only after the handler returned.
    QCOMPARE(fake::count("GetMDBCredit"), 1);
    // The click itself already sets the display's decimals, before the posted message reads the
    // credit.
    QCOMPARE(f.main().display->decimals(), 1);
    fake::setCredit(0.5);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(fake::count("GetMDBCredit"), 2);
    QCOMPARE(AppTitle(), QString("Credit: 0.5"));
}

// Output n has the value 2 to the power n counted from 0, so boxes 1 and 3 give 2 + 8 = 10.
void RoutingTest::outputsGiveTheirBitsTable_data() {
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<int>("value");
    QTest::newRow("output 1") << QList<int>{0} << 1;
    QTest::newRow("outputs 2 and 4") << QList<int>{1, 3} << 10;
    QTest::newRow("all four") << QList<int>{0, 1, 2, 3} << 15;
}

void RoutingTest::outputsGiveTheirBitsTable() {
    QFETCH(QList<int>, on);
    QFETCH(int, value);
    AppFixture f;
    BusSettings.ScanVec = {};
    f.openAndScan();
    QCheckBox* boxes[] = {f.main().out00, f.main().out01, f.main().out02, f.main().out03};
    for (int i : on)
        boxes[i]->click();
    fake::setErrorText(0, "done");
    // One more call follows the write, so the last SetAuxPort stands second from the end.
    const fake::Call last = fake::calls()[fake::calls().size() - 2];
    QCOMPARE(last.op, std::string("SetAuxPort"));
    QCOMPARE(last.args, (std::vector<int64_t>{value, 15}));
    // Every click writes the whole state once: checking all four gives 1, 3, 7 and 15.
    QCOMPARE(fake::count("SetAuxPort"), on.size());
    // The text "done" was scripted after the clicks, so the panel still shows the fake's earlier
    // text for result 0.
    QCOMPARE(f.panel(2), QString("text 0"));

    // Unchecking by hand writes the new state too.
    fake::clearCalls();
    boxes[on.front()]->click();
    // Just the bit of the unchecked box goes: with boxes 1 and 3 on, 10 without 2 leaves 8.
    QCOMPARE(fake::calls().front().args, (std::vector<int64_t>{value & ~(1 << on.front()), 15}));
    QCOMPARE(f.panel(2), QString("done"));
}

QTEST_MAIN(RoutingTest)
#include "RoutingTest.moc"
