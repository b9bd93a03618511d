#pragma once

#include "FakeRavlok.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "billvalidator/HandleBLV.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The application's windows on the scripted fake, the bill validator's module state at zero, and
// a recorder of the messages that reach the main window.
struct BLVFixture : QObject {
    QTemporaryDir configDir;
    std::unique_ptr<AppWindows> windows;
    std::vector<int> messages; // numbers of the window messages delivered to the main window

    BLVFixture() {
        qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake::reset();
        BusSettings = TBusSettings{};
        DecimalPlaces = 2;
        std::memset(MDBDeviceTable, 0, sizeof MDBDeviceTable);
        HandleBLV::BLVInfo = {};
        HandleBLV::BLVCurrent = {};
        HandleBLV::BLVStacker = {};
        HandleBLV::BLVPoll = {};
        HandleBLV::BLVPolling = false;
        HandleBLV::PollFrame = 0;
        windows = std::make_unique<AppWindows>();
        // Installed after the main window's hook, so it sees each message first.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BLVFixture() override {
        QCoreApplication::instance()->removeEventFilter(this);
        windows.reset();
        QCoreApplication::removePostedEvents(nullptr);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const int type = event->type();
        if (watched == Main_Form && type >= 2024 && type <= 2324)
            messages.push_back(type);
        return false;
    }

    static TFormBLV& form() { return *FormBLV; }
    static QString panel(int i) { return FormBLV->status->text(i); }

    // Delivers what the handlers posted.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // Shows the window (the opening runs) and delivers what it posted; the calls made so far are
    // forgotten when asked.
    static void open(bool forgetCalls = true) {
        FormBLV->show();
        settle();
        if (forgetCalls)
            fake::clearCalls();
    }

    // One poll tick as the main window routes it, with the poll record the library answers.
    static void tick(const TBLVPoll& poll) {
        fake::setRecord("GetLastBLVPoll", poll);
        bool handled = false;
        FormBLV->HandleMessage(MSG_BLV_TICK, handled);
    }

    // The library calls made, without the error-text look-ups.
    static std::vector<std::string> libraryCalls() {
        std::vector<std::string> out;
        for (const auto& name : fake::callNames())
            if (name != "GetMDBErrorMessage")
                out.push_back(name);
        return out;
    }

    // Index of the one value field that is not silver, -1 when all are silver.
    static int markedBill() {
        int marked = -1;
        for (int n = 0; n < 16; ++n)
            if (fieldColour(FormBLV->Fval[n]) != FieldColour::Silver)
                marked = marked == -1 ? n : 99;
        return marked;
    }

    // Index of the one visible animation frame, -1 for none, 99 for several.
    static int visibleFrame() {
        int visible = -1;
        for (int i = 0; i < 8; ++i)
            if (!FormBLV->Imgcn[i]->isHidden())
                visible = visible == -1 ? i : 99;
        return visible;
    }
};
