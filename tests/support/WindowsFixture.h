// The one fixture family of the window tests: the application's eleven windows on the scripted
// fake with a settings folder of their own, every piece of module state back at its start, and a
// recorder of the messages that reach the main window. Each window's fixture adds only helpers.
#pragma once

#include "FakeRavlok.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "billvalidator/HandleBLV.h"
#include "bus/BusState.h"
#include "cashless/HandleCSL.h"
#include "changer/DispCHGcoins.h"
#include "changer/HandleCHG_vars.h"
#include "coinvalidator/HandleTevo.h"
#include "settings/BusSettings.h"
#include "widgets/Fields.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Puts every piece of the application's module state back to how the program starts: the one
// place that knows them all.
inline void resetModuleState() {
    BusSettings = TBusSettings{};
    BusOpen = false;
    DecimalPlaces = 2;
    std::memset(MDBDeviceTable, 0, sizeof MDBDeviceTable);

    CHGInfo = {};
    CHGTubes = {};
    CHGCurrent = {};
    CHGPoll = {};
    CHGPolling = false;
    CHGDispenseResult = 0;
    CHGDispense = {};

    HandleBLV::BLVInfo = {};
    HandleBLV::BLVCurrent = {};
    HandleBLV::BLVStacker = {};
    HandleBLV::BLVPoll = {};
    HandleBLV::BLVPolling = false;
    HandleBLV::PollFrame = 0;

    HandleTevo::TevoInfo = {};
    HandleTevo::TevoCurrent = {};
    HandleTevo::TevoPoll = {};
    HandleTevo::TevoPolling = false;
    HandleTevo::PollFrame = 0;

    HandleCSL::CSLInfo = {};
    HandleCSL::CSLPoll = {};
    HandleCSL::CSLStat = {};
    HandleCSL::PollResult = {};
    HandleCSL::CSLPolling = false;
    HandleCSL::CSL2Polling = false;
    HandleCSL::PollFrame = 0;
    HandleCSL::PollFrame2 = 0;
}

struct WindowsFixture : QObject {
    QTemporaryDir configDir;
    std::unique_ptr<AppWindows> windows;
    std::vector<int> messages; // numbers of the window messages delivered to the main window

    WindowsFixture() {
        qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake::reset();
        resetModuleState();
        windows = std::make_unique<AppWindows>();
        // Installed after the main window's hook, so it sees each message first.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowsFixture() override {
        QCoreApplication::instance()->removeEventFilter(this);
        windows.reset();
        // Anything still posted belongs to windows that no longer exist.
        QCoreApplication::removePostedEvents(nullptr);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const int type = event->type();
        if (watched == Main_Form && type >= 2024 && type <= 2324)
            messages.push_back(type);
        return false;
    }

    // Delivers what the handlers posted, and what their handling posts in turn.
    static void settle() {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }

    // The library calls made, without the error-text look-ups.
    static std::vector<std::string> libraryCalls() {
        std::vector<std::string> out;
        for (const auto& name : fake::callNames())
            if (name != "GetMDBErrorMessage")
                out.push_back(name);
        return out;
    }

    // Sets a device's manufacturer code in the scan's table, as the scan would.
    static void setManufacturer(int address, const char* code) {
        char* field = MDBDeviceTable[address].ManufacturerCode;
        std::memset(field, 0, sizeof MDBDeviceTable[address].ManufacturerCode);
        std::memcpy(field, code,
                    std::min(std::strlen(code), sizeof MDBDeviceTable[address].ManufacturerCode));
    }

    // Index of the one field that is not silver, -1 when all are silver, 99 for several.
    static int markedField(const std::array<QLineEdit*, 16>& fields) {
        int marked = -1;
        for (int n = 0; n < 16; ++n)
            if (fieldColour(fields[n]) != FieldColour::Silver)
                marked = marked == -1 ? n : 99;
        return marked;
    }

    // Index of the one visible animation frame, -1 for none, 99 for several.
    static int visibleFrameOf(const std::array<QLabel*, 8>& frames) {
        int visible = -1;
        for (int i = 0; i < 8; ++i)
            if (!frames[i]->isHidden())
                visible = visible == -1 ? i : 99;
        return visible;
    }
};
