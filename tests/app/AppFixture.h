#pragma once

#include "tests/support/WindowsFixture.h"
#include "widgets/StatusPanels.h"

// The eleven windows on the scripted fake, seen from the main window.
struct AppFixture : WindowsFixture {
    static TMain_Form& main() { return *Main_Form; }
    static QString panel(int i) { return Main_Form->status->text(i); }

    // Runs what the handlers and the scan posted: queued window changes and messages.
    static void settle() {
        Main_Form->WaitForScan();
        QCoreApplication::sendPostedEvents();
    }

    // Opens the bus and lets the scan finish.
    static void openAndScan() {
        Main_Form->mdb_openClick();
        settle();
    }
};
