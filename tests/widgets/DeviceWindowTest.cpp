// What the device windows share through their frame, tested once as a table over the change
// giver, bill validator, coin validator and the two cashless reader windows: the poll box with its
// timer and animation, the busy bracket, and the closing steps.
#include "billvalidator/HandleBLV.h"
#include "bus/BusEvents.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "platform/PollTimer.h"
#include "tests/support/WindowsFixture.h"
#include "widgets/StatusPanels.h"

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
    const char* lastPollOp; // what a tick reads the last poll record with
    const char* openOp;     // the library's open operation
    int recordMessage = 0;  // the message that reads the last record, when not the tick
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
     .altPPolls = false,
     .lastPollOp = "GetLastCHGPoll",
     .openOp = "OpenCHG"},
    {.name = "bill validator",
     .window = [] { return static_cast<DeviceWindow*>(FormBLV); },
     .polling = &HandleBLV::BLVPolling,
     .frame = [] { return &HandleBLV::PollFrame; },
     .tickMessage = MSG_BLV_TICK,
     .pollOp = "PollBLV",
     .closeOp = "CloseBLV",
     .item = [] { return Main_Form->dev_blv; },
     .statItem = [] { return Main_Form->MBillStat; },
     .altPPolls = true,
     .lastPollOp = "GetLastBLVPoll",
     .openOp = "OpenBLV"},
    {.name = "coin validator",
     .window = [] { return static_cast<DeviceWindow*>(FormTevo); },
     .polling = &HandleTevo::TevoPolling,
     .frame = [] { return &HandleTevo::PollFrame; },
     .tickMessage = MSG_TEVO_TICK,
     .pollOp = "PollTevo",
     .closeOp = "CloseTevo",
     .item = [] { return Main_Form->dev_tevo; },
     .statItem = [] { return Main_Form->MCoinStat; },
     .altPPolls = true,
     .lastPollOp = "GetLastTevoPoll",
     .openOp = "OpenTevo",
     .recordMessage = MSG_TEVO_EVENT},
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
     .altPPolls = true,
     .lastPollOp = "GetLastCashlessPoll",
     .openOp = "OpenCashless"},
    {.name = "cashless reader 2",
     .window = [] { return static_cast<DeviceWindow*>(FormCSL2); },
     .polling = &HandleCSL::CSL2Polling,
     .frame = [] { return &HandleCSL::PollFrame2; },
     .tickMessage = MSG_CSL2_TICK,
     .pollOp = "PollCashless",
     .closeOp = "CloseCashless",
     .item = [] { return Main_Form->dev_csl2; },
     .statItem = [] { return Main_Form->dev_csl2; },
     .altPPolls = true,
     .lastPollOp = "GetLastCashlessPoll",
     .openOp = "OpenCashless"},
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
    // A button's error stays readable while polling runs: a device condition's time on the
    // virtual clock, or until the user's next action.
    void aButtonErrorOutlastsPollTicks() {
        static uint32_t now = 1000;
        TStatusPanels::setClock([] { return now; });
        TFormTevo& w = *FormTevo;
        open(kRows[2]);
        w.Fdopoll->setChecked(true);
        fake::setErrorText(MDB_ERR_BAD_ARGUMENT, "slot 9 does not exist");
        fake::setResult("SetTevoCurrent", MDB_ERR_BAD_ARGUMENT);
        w.Fsetcurr->click();
        QCOMPARE(w.status->text(2), QString("slot 9 does not exist"));
        for (uint32_t later : {20u, 1000u, 2999u}) {
            now = 1000 + later;
            route(MSG_TEVO_TICK);
            route(MSG_TEVO_EVENT);
            QCOMPARE(w.status->text(2), QString("slot 9 does not exist"));
        }
        now = 1000 + 3000;
        route(MSG_TEVO_EVENT);
        QCOMPARE(w.status->text(2), QString());

        // The user's next action replaces it at once.
        w.Fsetcurr->click();
        QCOMPARE(w.status->text(2), QString("slot 9 does not exist"));
        fake::setResult("SetTevoCurrent", MDB_OK);
        fake::setErrorText(MDB_OK, "OK");
        w.Fsetcurr->click();
        QCOMPARE(w.status->text(2), QString("OK"));
        route(MSG_TEVO_EVENT);
        QCOMPARE(w.status->text(2), QString());
        TStatusPanels::setClock(nullptr);
    }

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

    // A tick that finds the device gone from the library (the bus closed, or opened again since
    // the window opened it) stops the animation and says so; later ticks, even ones that reach a
    // device of a new scan, change nothing until the user reopens it.
    void aDeviceGoneSaysSoUntilReopened_data() { addRows(); }
    void aDeviceGoneSaysSoUntilReopened() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        w.Fdopoll->setChecked(true);
        route(row->tickMessage);
        QCOMPARE(visibleFrame(w), 1);
        QVERIFY(w.Freopen->isHidden());

        for (int32_t code : {MDB_ERR_DEVICE_NOT_OPEN, MDB_OK}) {
            fake::setResult(row->lastPollOp, code);
            if (row->recordMessage)
                route(row->recordMessage);
            route(row->tickMessage);
            QCOMPARE(visibleFrame(w), -1);
            QCOMPARE(w.status->text(0), QString("Not open"));
            QVERIFY2(w.status->text(2).contains("Reopen"), qPrintable(w.status->text(2)));
            QVERIFY(!w.Freopen->isHidden());
            QVERIFY(w.deviceGone());
        }
        QVERIFY(*row->polling); // polling stays as the user left it

        fake::clearCalls();
        w.Freopen->click();
        QCOMPARE(fake::count(row->openOp), 1);
        QVERIFY(w.Freopen->isHidden());
        QVERIFY(!w.deviceGone());
        QCOMPARE(w.status->text(0), QString());
        w.Fdopoll->setChecked(true);
        route(row->tickMessage);
        QVERIFY(visibleFrame(w) >= 0);
    }

    // Closing the bus tells every window still shown; a hidden one has closed its device itself.
    void closingTheBusMarksShownWindowsGone_data() { addRows(); }
    void closingTheBusMarksShownWindowsGone() {
        QFETCH(const WindowRow*, row);
        DeviceWindow& w = open(*row);
        DeviceWindow* other = row->window() == FormCHG ? static_cast<DeviceWindow*>(FormBLV)
                                                       : static_cast<DeviceWindow*>(FormCHG);
        QVERIFY(other->isHidden());
        w.Fdopoll->setChecked(true);
        route(row->tickMessage);
        emit BusEvents::instance().closed();
        QVERIFY(w.deviceGone());
        QCOMPARE(visibleFrame(w), -1);
        QVERIFY(w.status->text(2).startsWith("The bus was closed"));
        QVERIFY(!other->deviceGone());

        // Chosen from the menu again while still shown, the window opens its device again.
        fake::clearCalls();
        row->item()->setEnabled(true);
        row->item()->trigger();
        QCOMPARE(fake::count(row->openOp), 1);
        QVERIFY(!w.deviceGone());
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
