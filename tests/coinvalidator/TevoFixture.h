// What the coin validator window tests share: the application's windows on the scripted fake,
// the module state at zero, and a recorder of the messages that reach the main window.
#pragma once

#include "FakeRavlok.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "coinvalidator/HandleTevo.h"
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
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct TevoFixture : QObject {
    QTemporaryDir configDir;
    std::unique_ptr<AppWindows> windows;
    std::vector<int> messages; // numbers of the window messages delivered to the main window

    TevoFixture() {
        qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake::reset();
        BusSettings = TBusSettings{};
        DecimalPlaces = 2;
        std::memset(MDBDeviceTable, 0, sizeof MDBDeviceTable);
        HandleTevo::TevoInfo = {};
        HandleTevo::TevoCurrent = {};
        HandleTevo::TevoPoll = {};
        HandleTevo::TevoPolling = false;
        HandleTevo::PollFrame = 0;
        windows = std::make_unique<AppWindows>();
        // Installed after the main window's hook, so it sees each message first.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TevoFixture() override {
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

    static TFormTevo& form() { return *FormTevo; }
    static QString panel(int i) { return FormTevo->status->text(i); }

    // Delivers what the handlers posted.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // Shows the window (the opening runs) and delivers what it posted; the calls made so far are
    // forgotten when asked.
    static void open(bool forgetCalls = true) {
        FormTevo->show();
        settle();
        if (forgetCalls)
            fake::clearCalls();
    }

    static void setManufacturer(const char* code) {
        char* field = MDBDeviceTable[15].ManufacturerCode;
        std::memset(field, 0, sizeof MDBDeviceTable[15].ManufacturerCode);
        std::memcpy(field, code,
                    std::min(std::strlen(code), sizeof MDBDeviceTable[15].ManufacturerCode));
    }

    // The library calls made, without the error-text look-ups.
    static std::vector<std::string> libraryCalls() {
        std::vector<std::string> out;
        for (const auto& name : fake::callNames())
            if (name != "GetMDBErrorMessage")
                out.push_back(name);
        return out;
    }

    // Index of the one value field that is not silver, -1 when all are silver, 99 for several.
    static int markedCoin() {
        int marked = -1;
        for (int n = 0; n < 16; ++n)
            if (fieldColour(FormTevo->Fval[n]) != FieldColour::Silver)
                marked = marked == -1 ? n : 99;
        return marked;
    }

    // Index of the one visible animation frame, -1 for none, 99 for several.
    static int visibleFrame() {
        int visible = -1;
        for (int i = 0; i < 8; ++i)
            if (!FormTevo->Imgcn[i]->isHidden())
                visible = visible == -1 ? i : 99;
        return visible;
    }

    // The name of the one visible device picture, empty for none, "several" for more.
    static QString visiblePicture() {
        QString visible;
        for (QLabel* p : {FormTevo->ImgTevoX, FormTevo->ImgTevoY, FormTevo->ImgTevoZ,
                          FormTevo->ImgPellix, FormTevo->ImgTevounknown, FormTevo->ImgTevoerr})
            if (!p->isHidden())
                visible = visible.isEmpty() ? p->objectName() : QStringLiteral("several");
        return visible;
    }
};
