// What the device window tests share: the application's windows on the scripted fake with a
// settings folder of their own, the shared values at their start state, and a recorder of the
// messages that reach the main window.
#pragma once

#include "FakeRavlok.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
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

struct WindowsFixture : QObject {
    QTemporaryDir configDir;
    std::unique_ptr<AppWindows> windows;
    std::vector<int> messages; // numbers of the window messages delivered to the main window

    // resetModule puts the tested window's module state back to zero before the windows exist.
    explicit WindowsFixture(void (*resetModule)()) {
        qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake::reset();
        BusSettings = TBusSettings{};
        DecimalPlaces = 2;
        std::memset(MDBDeviceTable, 0, sizeof MDBDeviceTable);
        resetModule();
        windows = std::make_unique<AppWindows>();
        // Installed after the main window's hook, so it sees each message first.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowsFixture() override {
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

    // Delivers what the handlers posted.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // The library calls made, without the error-text look-ups.
    static std::vector<std::string> libraryCalls() {
        std::vector<std::string> out;
        for (const auto& name : fake::callNames())
            if (name != "GetMDBErrorMessage")
                out.push_back(name);
        return out;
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
