// What the device windows share through their frame, tested once as a table over the change
// giver, bill validator, coin validator and the two cashless reader windows: the poll box with its
// timer and animation, the busy bracket, and the closing steps.
#include "billvalidator/HandleBLV.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "platform/PollTimer.h"
#include "tests/support/WindowsFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

namespace {

// One device window as the table sees it.
struct WindowRow {
    const char* name;
    DeviceWindow* (*window)();
    bool* polling;          // its module's polling flag
    int* (*frame)();        // its animation frame number
    int tickMessage;        // the message whose handling moves the animation on
    const char* pollOp;     // the library's poll operation, which the timer calls
    const char* closeOp;    // the library's close operation
    QAction* (*item)();     // its item in the main window's device menu
    QAction* (*statItem)(); // the statistics item that its closing enables too
    bool altPPolls; // Alt+P reaches the poll box (the change giver's menu "Dis&play" has it)
};

const WindowRow kRows[] = {
    {.name = "change giver",
     .window = [] { return static_cast<DeviceWindow*>(FormCHG); },
     .polling = &CHGPolling,
     .frame = [] { return &FormCHG->PollFrame; },
     .tickMessage = MSG_CHG_TICK,
     .pollOp = "PollCHG",
     .closeOp = "CloseCHG",
     .item = [] { return Main_Form->dev_chg; },
     .statItem = [] { return Main_Form->MCoinStat; },
     .altPPolls = false},
    {.name = "bill validator",
     .window = [] { return static_cast<DeviceWindow*>(FormBLV); },
     .polling = &HandleBLV::BLVPolling,
     .frame = [] { return &HandleBLV::PollFrame; },
     .tickMessage = MSG_BLV_TICK,
     .pollOp = "PollBLV",
     .closeOp = "CloseBLV",
     .item = [] { return Main_Form->dev_blv; },
     .statItem = [] { return Main_Form->MBillStat; },
     .altPPolls = true},
    {.name = "coin validator",
     .window = [] { return static_cast<DeviceWindow*>(FormTevo); },
     .polling = &HandleTevo::TevoPolling,
     .frame = [] { return &HandleTevo::PollFrame; },
     .tickMessage = MSG_TEVO_TICK,
     .pollOp = "PollTevo",
     .closeOp = "CloseTevo",
     .item = [] { return Main_Form->dev_tevo; },
     .statItem = [] { return Main_Form->MCoinStat; },
     .altPPolls = true},
    // The readers have no statistics item of their own: closing frees only their device item.
    {.name = "cashless reader",
     .window = [] { return static_cast<DeviceWindow*>(FormCSL); },
     .polling = &HandleCSL::CSLPolling,
     .frame = [] { return &HandleCSL::PollFrame; },
     .tickMessage = MSG_CSL_TICK,
     .pollOp = "PollCashless",
     .closeOp = "CloseCashless",
     .item = [] { return Main_Form->dev_csl; },
     .statItem = [] { return Main_Form->dev_csl; },
     .altPPolls = true},
    {.name = "cashless reader 2",
     .window = [] { return static_cast<DeviceWindow*>(FormCSL2); },
     .polling = &HandleCSL::CSL2Polling,
     .frame = [] { return &HandleCSL::PollFrame2; },
     .tickMessage = MSG_CSL2_TICK,
     .pollOp = "PollCashless",
     .closeOp = "CloseCashless",
     .item = [] { return Main_Form->dev_csl2; },
     .statItem = [] { return Main_Form->dev_csl2; },
     .altPPolls = true},
};

PollTimer* pollTimerOf(QObject* window) {
    for (QObject* child : window->children())
        if (auto* timer = dynamic_cast<PollTimer*>(child))
            return timer;
    return nullptr;
}

// The message as the main window routes it.
void route(int message) {
    bool handled = false;
    Main_Form->HandleMessage(message, handled);
}

} // namespace

Q_DECLARE_METATYPE(const WindowRow*)

class DeviceWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowsFixture> fx;

    // Opens the window of the row and forgets what that called.
    static DeviceWindow& open(const WindowRow& row) {
        DeviceWindow& w = *row.window();
        w.show();
        WindowsFixture::settle();
        fake::clearCalls();
        return w;
    }
    static int visibleFrame(const DeviceWindow& w) {
        return WindowsFixture::visibleFrameOf(w.Imgcn);
    }

    static void addRows() {
        QTest::addColumn<const WindowRow*>("row");
        for (const WindowRow& row : kRows)
            QTest::newRow(row.name) << &row;
    }

private slots:
    void init() {
        fx = std::make_unique<WindowsFixture>();
        // Long enough that no tick of the real timer falls into a test.
        BusSettings.PollInterval = 600000;
    }
    void cleanup() { fx.reset(); }

    void pollBoxStartsAndStopsOneTimer_data() { addRows(); }
    void pollBoxStartsAndStopsOneTimer() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        PollTimer* timer = pollTimerOf(&w);
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        QVERIFY(!w.Fdopoll->isChecked());
        QCOMPARE(visibleFrame(w), -1);

        w.Fdopoll->setChecked(true);
        QVERIFY(*row->polling);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 600000);
        QCOMPARE(*row->frame(), 0);
        QCOMPARE(visibleFrame(w), 0);

        // Ticking the box again while polling runs starts nothing: the interval and frame stay.
        route(row->tickMessage);
        BusSettings.PollInterval = 1000000;
        w.FdopollClick();
        QCOMPARE(timer->interval(), 600000);
        QCOMPARE(*row->frame(), 1);
        QCOMPARE(visibleFrame(w), 1);

        w.Fdopoll->setChecked(false);
        QVERIFY(!*row->polling);
        QVERIFY(!timer->isActive());
        QCOMPARE(visibleFrame(w), -1);

        // Unticking while off does nothing; a tick still queued shows one frame again.
        route(row->tickMessage);
        w.FdopollClick();
        QCOMPARE(visibleFrame(w), 2);
        QVERIFY(!timer->isActive());

        // The new interval counts from the next start, and the animation starts over.
        w.Fdopoll->setChecked(true);
        QCOMPARE(timer->interval(), 1000000);
        QCOMPARE(*row->frame(), 0);
        QCOMPARE(visibleFrame(w), 0);
    }

    void ticksStepThroughTheEightFrames_data() { addRows(); }
    void ticksStepThroughTheEightFrames() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        w.Fdopoll->setChecked(true);
        for (int expected : {1, 2, 3, 4, 5, 6, 7, 0, 1}) {
            route(row->tickMessage);
            QCOMPARE(visibleFrame(w), expected);
            QCOMPARE(*row->frame(), expected);
        }
    }

    // Alt+P switches polling: the box's caption and its label may both say P, and the key must
    // not be ambiguous.
    void altPTogglesPolling_data() {
        QTest::addColumn<const WindowRow*>("row");
        for (const WindowRow& row : kRows)
            if (row.altPPolls)
                QTest::newRow(row.name) << &row;
    }
    void altPTogglesPolling() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(w.Fdopoll->isChecked());
        QVERIFY(*row->polling);
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(!w.Fdopoll->isChecked());
        QVERIFY(!*row->polling);
    }

    void timerPollsWhileTheBoxIsTicked_data() { addRows(); }
    void timerPollsWhileTheBoxIsTicked() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        BusSettings.PollInterval = 10;
        w.Fdopoll->setChecked(true);
        QTRY_VERIFY(fake::count(row->pollOp) >= 2);
        w.Fdopoll->setChecked(false);
        QVERIFY(!pollTimerOf(&w)->isActive());
    }

    // The busy bracket disables what calls the library, never "&Close", and restores the cursor
    // it found.
    void busyBracket_data() { addRows(); }
    void busyBracket() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        w.ButtonsOff();
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.Freset, w.Fgetcurr, w.Fsetcurr, w.Fdopoll})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        for (QPushButton* button : w.findChildren<QPushButton*>())
            if (button->objectName().startsWith(QLatin1String("Close")))
                QVERIFY(button->isEnabled());
        w.ButtonsOn();
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.Freset, w.Fgetcurr, w.Fsetcurr, w.Fdopoll})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Closing by the title bar stops polling, unticks the box, hides the animation, closes the
    // device once and gives the main window its items back; a tick already queued still shows.
    void closingStopsPollingAndFreesTheItems_data() { addRows(); }
    void closingStopsPollingAndFreesTheItems() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        row->item()->setEnabled(false);
        row->statItem()->setEnabled(false);
        w.Fdopoll->setChecked(true);
        PostToMain(row->tickMessage);
        fake::clearCalls();

        w.close();
        QVERIFY(w.isHidden());
        QVERIFY(!*row->polling);
        QVERIFY(!w.Fdopoll->isChecked());
        QVERIFY(!pollTimerOf(&w)->isActive());
        QCOMPARE(visibleFrame(w), -1);
        QCOMPARE(fake::count(row->closeOp), 1);
        QVERIFY(row->item()->isEnabled() && row->statItem()->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());

        WindowsFixture::settle();
        QCOMPARE(visibleFrame(w), 1);
    }
};

QTEST_MAIN(DeviceWindowTest)
#include "DeviceWindowTest.moc"
