/*
 * Checks the platform helpers inside a real QApplication: what the message hook sees and stops,
 * the poll timer's interval and ticks, nested cursor saving, the title and the blocking delay.
 * QtTest runs the private slots one after another, and the _data slot supplies rows to the slot it
 * is named after. The cursor stack, the display name and the event queue belong to the
 * application, so one case can affect the next and the cursor case has to leave the stack empty.
 * No exec() runs here, so cases that depend on events or timers have to turn the event loop
 * themselves.
 */
#include "platform/AppTitle.h"
#include "platform/BusyCursor.h"
#include "platform/MessageHook.h"
#include "platform/PollTimer.h"
#include "platform/Ticks.h"

#include <QApplication>
#include <QtTest>

namespace {

// Records what reaches the object after the application's filters.
class Receiver : public QObject {
public:
    std::vector<int> delivered;
    bool event(QEvent* e) override {
        // Leaves out Qt's own events, so the lists compare only application numbers.
        if (e->type() >= QEvent::User)
            delivered.push_back(e->type());
        return QObject::event(e);
    }
};

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void hookSeesOurMessagesFirstAndCanStopThem();
    void hookIsRemovedWithItsOwner();
    void pollTimerClampsShortIntervals_data();
    void pollTimerClampsShortIntervals();
    void pollTimerCallsItsRoutine();
    void savedCursorRestoresWhatWasThere();
    void titleIsTheDisplayName();
    void delayWaitsAtLeastTheTime();
};

void PlatformTest::hookSeesOurMessagesFirstAndCanStopThem() {
    Receiver target, other;
    std::vector<int> seen;
    auto* hook = new MessageHook(&target, [&](int message, bool& handled) {
        // A failing QVERIFY returns from this lambda only; the number then goes unrecorded and the
        // comparison of seen fails too.
        QVERIFY(!handled); // false on entry
        seen.push_back(message);
        // Claims just the middle number, so 2024 and 4000 must still reach the target.
        handled = message == 2224;
    });
    Q_UNUSED(hook);
    for (int n : {2024, 2224, 4000})
        QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(n)));
    QCoreApplication::postEvent(&other, new QEvent(QEvent::Type(2024))); // not the main window
    // QEvent::User is 1000, so this is 999, the nearest number outside the application range.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User - 1))); // not ours
    // postEvent only queues. The events are delivered here, in posting order for each receiver,
    // which the expected lists rely on.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(seen, (std::vector<int>{2024, 2224, 4000}));
    QCOMPARE(target.delivered, (std::vector<int>{2024, 4000}));
    QCOMPARE(other.delivered, std::vector<int>{2024});
}

void PlatformTest::hookIsRemovedWithItsOwner() {
    int seen = 0;
    auto target = std::make_unique<Receiver>();
    new MessageHook(target.get(), [&](int, bool&) { ++seen; });
    target.reset();
    Receiver next;
    QCoreApplication::postEvent(&next, new QEvent(QEvent::Type(2024)));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(seen, 0);
    // The event did arrive, so the zero count above means the routine stayed out of it, not that
    // nothing was sent.
    QCOMPARE(next.delivered, std::vector<int>{2024});
}

void PlatformTest::pollTimerClampsShortIntervals_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("used");
    QTest::newRow("zero") << 0 << 10;
    QTest::newRow("negative") << -5 << 10;
    QTest::newRow("just below") << 9 << 10;
    QTest::newRow("at the limit") << 10 << 10;
    QTest::newRow("usual") << 100 << 100;
}

void PlatformTest::pollTimerClampsShortIntervals() {
    QFETCH(int, asked);
    QFETCH(int, used);
    QObject owner;
    PollTimer timer(&owner, [] {});
    timer.start(asked);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), used);
    timer.stop();
    QVERIFY(!timer.isActive());
}

void PlatformTest::pollTimerCallsItsRoutine() {
    QObject owner;
    int ticks = 0;
    PollTimer timer(&owner, [&] { ++ticks; });
    // The clamp turns 0 into 10 ms. Waiting for two ticks rather than one shows that the timer
    // repeats.
    timer.start(0);
    QTRY_VERIFY(ticks >= 2);
    timer.stop();
    const int stoppedAt = ticks;
    QCoreApplication::processEvents();
    QCOMPARE(ticks, stoppedAt);
}

void PlatformTest::savedCursorRestoresWhatWasThere() {
    QVERIFY(!QGuiApplication::overrideCursor());
    SavedCursor outer, inner;
    outer.saveAndShowBusy();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A nested pair puts back the busy cursor it found, then the outer pair nothing at all.
    inner.saveAndShowBusy();
    // Pairs are undone innermost first, because each object puts back the cursor it found when it
    // saved.
    inner.restore();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    outer.restore();
    QVERIFY(!QGuiApplication::overrideCursor());

    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    outer.saveAndShowBusy();
    outer.restore();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Balances the setOverrideCursor above; a leftover cursor would break the check this case
    // starts with if it ran again.
    QGuiApplication::restoreOverrideCursor();
}

void PlatformTest::titleIsTheDisplayName() {
    SetAppTitle("Credit: 1.00");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Credit: 1.00"));
    QCOMPARE(AppTitle(), QString("Credit: 1.00"));
}

void PlatformTest::delayWaitsAtLeastTheTime() {
    // A lower bound only: the wait may never end early.
    const uint32_t start = TickCount();
    DelayMs(20);
    // The unsigned difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x00000004 it is
    // still 20.
    QVERIFY(uint32_t(TickCount() - start) >= 20);
    DelayMs(0);
}

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
