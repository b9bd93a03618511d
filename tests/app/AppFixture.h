#pragma once

#include "FakeRavlok.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "settings/BusSettings.h"
#include "widgets/StatusPanels.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

// The eleven windows on the scripted fake, with a settings folder of their own and every shared
// value back at its start state.
struct AppFixture {
    QTemporaryDir configDir;
    std::unique_ptr<AppWindows> windows;

    AppFixture() {
        qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
        fake::reset();
        BusSettings = TBusSettings{};
        BusOpen = false;
        DecimalPlaces = 2;
        std::memset(MDBDeviceTable, 0, sizeof MDBDeviceTable);
        windows = std::make_unique<AppWindows>();
    }
    ~AppFixture() {
        windows.reset();
        // Anything still posted belongs to windows that no longer exist.
        QCoreApplication::removePostedEvents(nullptr);
    }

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
