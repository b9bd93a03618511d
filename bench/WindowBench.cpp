// CPU time of the device windows' tick handling: the real windows with the real library on the
// simulated bus, each window's message handler called after a poll of its device.
#include "bench/Figures.h"
#include "bench/SimConfig.h"

#include "Ravlok32.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "billvalidator/HandleBLV.h"
#include "bus/BusState.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <cstdio>
#include <functional>

namespace {

struct Tick {
    const char* what;
    std::function<int32_t()> poll; // the poll operation's result: non-zero on an event
    std::function<void(bool&)> handle;
    QAbstractButton* event = nullptr; // simulator button pressed before each poll; none: idle
    std::function<void()> after;      // puts the device back after an event (not timed)
};

// A simulator button of the library's debug window, or null.
QAbstractButton* simButton(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MDBDebugWin"))
            return w->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return nullptr;
}

// Mean CPU time of the handler alone, and of the handler with the repaint it leaves behind.
bool measure(const Tick& tick) {
    constexpr int kWarmUp = 200;
    constexpr int kTicks = 3000;
    double handler = 0, withPaint = 0;
    int unhandled = 0, events = 0;
    for (int i = 0; i < kWarmUp + kTicks; ++i) {
        if (tick.event)
            tick.event->click();
        const bool event = tick.poll() != 0;
        QCoreApplication::processEvents(); // nothing of the poll is left for the timed part
        bool handled = false;
        const double t0 = bench::cpuMicros();
        tick.handle(handled);
        const double t1 = bench::cpuMicros();
        QCoreApplication::processEvents();
        const double t2 = bench::cpuMicros();
        if (tick.after)
            tick.after();
        if (i < kWarmUp)
            continue;
        handler += t1 - t0;
        withPaint += t2 - t0;
        unhandled += handled ? 0 : 1;
        events += event ? 1 : 0;
    }
    if (unhandled)
        std::printf("%s: %d ticks not handled\n", tick.what, unhandled);
    char what[96];
    std::snprintf(what, sizeof what, "Tick handling CPU, %s, %s", tick.what,
                  tick.event ? "event" : "idle");
    const bool met = bench::report(what, handler / kTicks / 1000.0, 0.5, "ms");
    char detail[96];
    std::snprintf(detail, sizeof detail,
                  "with the repaint that follows: %.3f ms; %d of %d polls "
                  "reported an event",
                  withPaint / kTicks / 1000.0, events, kTicks);
    bench::note(detail);
    return met && unhandled == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::SimConfig config;
    QApplication application(argc, argv);
    AppWindows windows;
    BusSettings.ScanVec = {};
    for (int address : {1, 6, 15})
        BusSettings.ScanVec[size_t(address)] = true;
    Main_Form->show();
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    QCoreApplication::sendPostedEvents();
    if (!config.ok() || !BusOpen) {
        std::fprintf(stderr, "the simulated bus did not open\n");
        return 2;
    }
    // Opened as the user opens them, from the menu; their own poll timers stay off.
    for (QAction* item : {Main_Form->dev_chg, Main_Form->dev_blv, Main_Form->dev_tevo})
        item->trigger();
    QCoreApplication::processEvents();
    if (!FormCHG->isVisible() || !FormBLV->isVisible() || !FormTevo->isVisible()) {
        std::fprintf(stderr, "a device window did not open\n");
        return 2;
    }

    // Events come from the simulator's controls in the debug window, which stays hidden so its
    // trace view does not draw during the measurement.
    Main_Form->Mdebugwin->trigger();
    QAbstractButton* coin = simButton("simInsertCoin");
    QAbstractButton* bill = simButton("simInsertBill");
    QAbstractButton* tevoCoin = simButton("simTevoInsertCoin");
    if (!coin || !bill || !tevoCoin) {
        std::fprintf(stderr, "the debug window has no simulator controls\n");
        return 2;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MDBDebugWin"))
            w->hide();

    const auto chg = [](bool& h) { FormCHG->HandleMessage(MSG_CHG_TICK, h); };
    const auto blv = [](bool& h) { FormBLV->HandleMessage(MSG_BLV_TICK, h); };
    const auto tevo = [](bool& h) { FormTevo->HandleMessage(MSG_TEVO_EVENT, h); };
    const Tick ticks[] = {
        {"change giver (2224)", PollCHG, chg, nullptr, {}},
        {"change giver (2224)", PollCHG, chg, coin, {}},
        {"bill validator (2324)", PollBLV, blv, nullptr, {}},
        // The bill goes back out, so the next one can come into escrow.
        {"bill validator (2324)", PollBLV, blv, bill, ReturnBLVBill},
        {"coin validator (2125)", PollTevo, tevo, nullptr, {}},
        {"coin validator (2125)", PollTevo, tevo, tevoCoin, {}},
    };
    bool met = true;
    for (const Tick& tick : ticks)
        met = measure(tick) && met;
    Main_Form->mdb_close->trigger();
    return met ? 0 : 1;
}
