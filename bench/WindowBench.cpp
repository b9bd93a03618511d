// CPU time of the device windows' tick handling: the real windows with the real library on the
// simulated bus, each window's message handler called after a poll of its device.
#include "bench/Figures.h"
#include "bench/SimConfig.h"

#include "Ravlok32.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "billvalidator/HandleBLV.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"

#include <QAction>
#include <QApplication>
#include <cstdio>
#include <functional>

namespace {

struct Tick {
    const char* what;
    std::function<void()> poll;
    std::function<void(bool&)> handle;
};

// Mean CPU time of the handler alone, and of the handler with the repaint it leaves behind.
bool measure(const Tick& tick) {
    constexpr int kWarmUp = 200;
    constexpr int kTicks = 3000;
    double handler = 0, withPaint = 0;
    int unhandled = 0;
    for (int i = 0; i < kWarmUp + kTicks; ++i) {
        tick.poll();
        QCoreApplication::processEvents(); // nothing of the poll is left for the timed part
        bool handled = false;
        const double t0 = bench::cpuMicros();
        tick.handle(handled);
        const double t1 = bench::cpuMicros();
        QCoreApplication::processEvents();
        const double t2 = bench::cpuMicros();
        if (i < kWarmUp)
            continue;
        handler += t1 - t0;
        withPaint += t2 - t0;
        unhandled += handled ? 0 : 1;
    }
    if (unhandled)
        std::printf("%s: %d ticks not handled\n", tick.what, unhandled);
    char what[96];
    std::snprintf(what, sizeof what, "Tick handling CPU, %s", tick.what);
    const bool met = bench::report(what, handler / kTicks / 1000.0, 0.5, "ms");
    char detail[96];
    std::snprintf(detail, sizeof detail, "with the repaint that follows: %.3f ms",
                  withPaint / kTicks / 1000.0);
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

    const Tick ticks[] = {
        {"change giver (2224)", [] { PollCHG(); },
         [](bool& h) { FormCHG->HandleMessage(MSG_CHG_TICK, h); }},
        {"bill validator (2324)", [] { PollBLV(); },
         [](bool& h) { FormBLV->HandleMessage(MSG_BLV_TICK, h); }},
        {"coin validator (2125)", [] { PollTevo(); },
         [](bool& h) { FormTevo->HandleMessage(MSG_TEVO_EVENT, h); }},
    };
    bool met = true;
    for (const Tick& tick : ticks)
        met = measure(tick) && met;
    Main_Form->mdb_close->trigger();
    return met ? 0 : 1;
}
