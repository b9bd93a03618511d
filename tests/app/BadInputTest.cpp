// Settings the windows take as they stand: a port outside COM1-COM4 reaches the library, whose
// answer the user reads, and a poll interval of 0 polls at the timer's shortest interval in each
// device window rather than spinning the event loop.
#include "AppFixture.h"
#include "billvalidator/HandleBLV.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/PollTimer.h"

#include <QCheckBox>
#include <QtTest>

#include <climits>

namespace {

// Looks at the window's direct children and returns the first PollTimer among them, or null if
// there is none, so the caller must check the result before using it.
PollTimer* pollTimerOf(QWidget* window) {
    for (QObject* child : window->children())
        if (auto* timer = dynamic_cast<PollTimer*>(child))
            return timer;
    return nullptr;
}

} // namespace

class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of the COM1 to COM4 range: 0 and -1 below it, 7 and INT_MAX above
    // it.
    void portOutsideTheListGoesToTheLibraryAndItsAnswerIsShown_data() {
        QTest::addColumn<int>("port");
        QTest::newRow("0, as OK without a selection stores it") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("COM7") << 7;
        QTest::newRow("largest") << INT_MAX;
    }
    void portOutsideTheListGoesToTheLibraryAndItsAnswerIsShown() {
        QFETCH(int, port);
        AppFixture f;
        f.main().show();
        BusSettings.ComPort = port;
        // The failure and its text are scripted before the click, because the handler calls the
        // library at once.
        fake::setResult("OpenMDB", MDB_ERR_BAD_ARGUMENT);
        fake::setErrorText(MDB_ERR_BAD_ARGUMENT, "no serial port number");
        f.main().mdb_openClick();
        f.settle();
        QCOMPARE(fake::count("OpenMDB"), 1);
        for (const auto& call : fake::calls())
            if (call.op == "OpenMDB")
                QCOMPARE(call.args, std::vector<int64_t>{port});
        // The user sees the library's text for the error code, and the window is back in the state
        // from which another open can be tried.
        QCOMPARE(f.panel(2), QString("no serial port number"));
        QCOMPARE(f.panel(0), QString("Bus inactive"));
        QVERIFY(!BusOpen);
        QVERIFY(f.main().mdb_open->isEnabled());
    }

    void pollIntervalZeroPollsAtTheShortestInterval_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("pollOperation");
        QTest::newRow("change giver") << "FormCHG"
                                      << "PollCHG";
        QTest::newRow("bill validator") << "FormBLV"
                                        << "PollBLV";
        QTest::newRow("coin validator") << "FormTevo"
                                        << "PollTevo";
    }
    void pollIntervalZeroPollsAtTheShortestInterval() {
        QFETCH(QString, window);
        QFETCH(QString, pollOperation);
        AppFixture f;
        // Set before the window is shown and the box is ticked, so that whichever of the two reads
        // the interval finds 0.
        BusSettings.PollInterval = 0;
        // The three forms have different classes, so each branch is cast to QWidget to give the
        // conditional one common type.
        QWidget* form = window == "FormCHG"   ? static_cast<QWidget*>(FormCHG)
                        : window == "FormBLV" ? static_cast<QWidget*>(FormBLV)
                                              : static_cast<QWidget*>(FormTevo);
        form->show();
        f.settle();
        auto* box = form->findChild<QCheckBox*>("Fdopoll");
        QVERIFY(box);
        box->setChecked(true);
        PollTimer* timer = pollTimerOf(form);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        // The setting of 0 arrives at the timer as 10; a timer left at 0 would fire on every pass
        // of the event loop.
        QCOMPARE(timer->interval(), 10);
        const std::string operation = pollOperation.toStdString();
        // Runs the event loop until three polls are counted, which a timer that fired just once
        // would not reach.
        QTRY_VERIFY(fake::count(operation) >= 3);
        box->setChecked(false);
        QVERIFY(!timer->isActive());
        form->close();
    }
};

QTEST_MAIN(BadInputTest)
#include "BadInputTest.moc"
