/*
 * Follows a poll from the timer routine to the window. The routine polls the library and posts
 * messages; when they are delivered, a tick advances the animation and an event fetches the last
 * poll record and shows its text, mark and error. The tests call the routine or HandleMessage
 * directly instead of waiting for the timer. Messages stay queued until settle() delivers them,
 * which lets the tests look at the state before and after delivery.
 */
#include "TevoFixture.h"

#include <QCheckBox>
#include <QtTest>

using Names = std::vector<std::string>;
using Messages = std::vector<int>;

// Lets the record travel through QVariant as a test data column. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(TTevoPoll)

namespace {

// Hands a message straight to the form, bypassing the queue. A failing QVERIFY returns only from
// this helper, so the calling test runs on, though it is recorded as failed.
void send(int message) {
    bool handled = false;
    FormTevo->HandleMessage(message, handled);
    QVERIFY(handled);
}

// One event message as the main window routes it, with the poll record the library answers.
void pollEvent(const TTevoPoll& poll) {
    // Must precede the message, because the handler fetches the record while it runs.
    fake::setRecord("GetLastTevoPoll", poll);
    send(MSG_TEVO_EVENT);
}

} // namespace

class TevoPollingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TevoFixture> fx;

private slots:
    void init() {
        fx = std::make_unique<TevoFixture>();
        // Long enough that no tick of the real timer falls into a test.
        BusSettings.PollInterval = 600000;
        // Comes after the interval is set and leaves the call log empty, so tests see only their
        // own calls.
        TevoFixture::open();
    }
    void cleanup() { fx.reset(); }

    // Result 0 means nothing happened: the tick still moves the picture, but no record is fetched
    // and the text in panel 0 stays.
    void quietPollsOnlyMoveTheAnimation() {
        TevoFixture::form().Fdopoll->setChecked(true);
        TevoFixture::form().status->setText(0, "Reset");
        fake::setResult("PollTevo", 0);
        // Eight frames, 0 to 7. The first tick shows frame 1, and after 7 the sequence wraps to 0.
        for (int expected : {1, 2, 3, 4, 5, 6, 7, 0, 1}) {
            HandleTevo::TevoTimerProc();
            TevoFixture::settle();
            QCOMPARE(TevoFixture::visibleFrame(), expected);
        }
        // One poll for each of the nine ticks and nothing else.
        QCOMPARE(TevoFixture::libraryCalls(), Names(9, "PollTevo"));
        QCOMPARE(TevoFixture::panel(0), QString("Reset"));
    }

    // A tick is posted whatever the result, and an event for any non-zero one, including
    // negatives. Credit needs exactly 1: the row with 3 would fail if only the lowest bit were
    // tested.
    void timerRoutinePostsTickEventAndCredit_data() {
        QTest::addColumn<int>("pollResult");
        QTest::addColumn<Messages>("posted");
        QTest::newRow("nothing") << 0 << Messages{MSG_TEVO_TICK};
        QTest::newRow("credit changed") << 1 << Messages{MSG_TEVO_TICK, MSG_TEVO_EVENT, MSG_CREDIT};
        QTest::newRow("event without credit") << 2 << Messages{MSG_TEVO_TICK, MSG_TEVO_EVENT};
        QTest::newRow("odd, not 1") << 3 << Messages{MSG_TEVO_TICK, MSG_TEVO_EVENT};
        QTest::newRow("negative") << -1 << Messages{MSG_TEVO_TICK, MSG_TEVO_EVENT};
    }
    void timerRoutinePostsTickEventAndCredit() {
        QFETCH(int, pollResult);
        QFETCH(Messages, posted);
        fake::setResult("PollTevo", pollResult);
        HandleTevo::TevoTimerProc();
        // Posted, not sent: nothing is handled before the routine returns.
        QCOMPARE(TevoFixture::libraryCalls(), Names{"PollTevo"});
        // Still empty although the routine has returned; the recorder fills only once settle()
        // delivers the queue.
        QVERIFY(fx->messages.empty());
        TevoFixture::settle();
        QCOMPARE(fx->messages, posted);
    }

    void coinEventReachesTheWindowAndTheCredit() {
        fake::setResult("PollTevo", 1);
        // Members in order: status with the coin bit, coin type 3, slot 2, no reject number,
        // detail 1, no error. The detail is what adds the slot to the text.
        fake::setRecord("GetLastTevoPoll", TTevoPoll{0x1, 3, 2, 0, 1, 0});
        fake::setCredit(0.5);
        HandleTevo::TevoTimerProc();
        TevoFixture::settle();
        // The event is handled before the credit message, so the record is fetched ahead of the
        // credit.
        QCOMPARE(TevoFixture::libraryCalls(),
                 (Names{"PollTevo", "GetLastTevoPoll", "GetMDBCredit"}));
        QCOMPARE(TevoFixture::panel(0), QString("Coin 3, Slot 2"));
        QCOMPARE(TevoFixture::markedCoin(), 3);
        QCOMPARE(fieldColour(TevoFixture::form().Fval[3]), FieldColour::Aqua);
    }

    // An event first clears the old mark and panel 2, then applies what was decoded. Panel 0
    // changes only if a status bit brings a text, so the error row keeps "Coin 9" yet loses its
    // mark.
    void eventShowsTextMarkAndError_data() {
        QTest::addColumn<TTevoPoll>("poll");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("panel2");
        // Each row starts from coin 9 marked, "Coin 9" in panel 0 and a library text in panel 2.
        QTest::newRow("coin with slot")
            << TTevoPoll{0x1, 3, 2, 0, 1, 0} << "Coin 3, Slot 2" << 3 << "";
        QTest::newRow("coin without detail")
            << TTevoPoll{0x1, 3, 2, 0, 0, 0} << "Coin 3" << 3 << "";
        QTest::newRow("coin and numbered reject")
            << TTevoPoll{0x9, 3, 0, 4, 0, 0} << "Reject 4" << 3 << "";
        QTest::newRow("numbered reject with coin")
            << TTevoPoll{0x8, 12, 0, 5, 1, 0} << "Reject 5, Coin 12" << -1 << "";
        QTest::newRow("coin outside the table")
            << TTevoPoll{0x1, 16, 0, 0, 0, 0} << "Coin 16" << -1 << "";
        QTest::newRow("error alone") << TTevoPoll{0x1000'0000, 3, 0, 0, 0, int(MDB_ERR_PROTOCOL)}
                                     << "Coin 9" << -1 << "makes no sense";
        QTest::newRow("no text bit") << TTevoPoll{0x100, 3, 0, 0, 0, 0} << "Coin 9" << -1 << "";
    }
    void eventShowsTextMarkAndError() {
        QFETCH(TTevoPoll, poll);
        QFETCH(QString, panel0);
        QFETCH(int, marked);
        QFETCH(QString, panel2);
        fake::setErrorText(MDB_ERR_PROTOCOL, "makes no sense");
        // Sets the starting state through a real event, so that both clearing and keeping can be
        // observed.
        pollEvent(TTevoPoll{0x1, 9, 0, 0, 0, 0});
        TevoFixture::form().status->setText(2, "earlier");

        pollEvent(poll);
        QCOMPARE(TevoFixture::panel(0), panel0);
        QCOMPARE(TevoFixture::markedCoin(), marked);
        if (marked >= 0)
            QCOMPARE(fieldColour(TevoFixture::form().Fval[marked]), FieldColour::Aqua);
        QCOMPARE(TevoFixture::panel(2), panel2);
    }

    // Clearing happens even when the record cannot be read. The scripted coin 4 must not appear,
    // neither as text nor as mark.
    void failedPollReadOnlyClearsMarksAndPanel2() {
        pollEvent(TTevoPoll{0x1, 9, 0, 0, 0, 0});
        TevoFixture::form().status->setText(2, "earlier");
        fake::setResult("GetLastTevoPoll", MDB_ERR_NO_RESPONSE);
        pollEvent(TTevoPoll{0x1, 4, 0, 0, 0, 0});
        QCOMPARE(TevoFixture::panel(0), QString("Coin 9"));
        QCOMPARE(TevoFixture::markedCoin(), -1);
        QCOMPARE(TevoFixture::panel(2), QString());
    }

    // Tries both starting values of the flag: a foreign message must leave it as it was, since
    // resetting it would undo another handler's answer.
    void handlesOnlyItsOwnMessages() {
        for (int other : {int(MSG_CREDIT), int(MSG_COINSTAT), int(MSG_BILLSTAT), int(MSG_CHG_TICK),
                          int(MSG_CHG_TUBES), int(MSG_BLV_TICK), 2126}) {
            bool handled = false;
            TevoFixture::form().HandleMessage(other, handled);
            QVERIFY(!handled);
            handled = true;
            TevoFixture::form().HandleMessage(other, handled);
            QVERIFY(handled);
        }
        QVERIFY(TevoFixture::libraryCalls().empty());
        QCOMPARE(TevoFixture::visibleFrame(), -1);
    }

    // The window is closed while a tick and an event are still queued. Both are handled
    // afterwards, so frame 1 and the new text appear on the hidden form.
    void hiddenWindowStillHandlesQueuedMessages() {
        auto& f = TevoFixture::form();
        f.Fdopoll->setChecked(true);
        fake::setResult("PollTevo", 2);
        fake::setRecord("GetLastTevoPoll", TTevoPoll{0x2, 0, 0, 0, 0, 0});
        HandleTevo::TevoTimerProc();
        f.close();
        TevoFixture::settle();
        QCOMPARE(TevoFixture::visibleFrame(), 1);
        QCOMPARE(TevoFixture::panel(0), QString("Reset"));
    }
};

QTEST_MAIN(TevoPollingTest)
#include "TevoPollingTest.moc"
