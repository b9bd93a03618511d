// What the change giver's window tests share: a main window to post to, a recorder of the
// posted messages, and a changer record to start from.
#pragma once

#include "FakeRavlok.h"
#include "app/BusState.h"
#include "app/MainUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

// Records the numbers of the messages posted to the main window, before its hook sees them.
class PostedMessages : public QObject {
public:
    PostedMessages() { qApp->installEventFilter(this); }
    std::vector<int> numbers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Main_Form && event->type() >= QEvent::User)
            numbers.push_back(int(event->type()));
        return false;
    }
};

// A main window whose settings come from an empty folder; the messages it receives go through
// its real hook to the change giver window.
inline void makeMainWindow() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (!Main_Form)
        new TMain_Form;
}

// Handles every message posted so far, and those that their handlers post in turn.
inline void deliverPosted() {
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// Call names in one line, so that a failed comparison shows them.
inline QString joined(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& name : names)
        out << QString::fromStdString(name);
    return out.join(' ');
}

// A changer with six tubes (types 0 to 5), values 0.05 .. 2.00 and two decimal places.
inline TCHGInfo sampleInfo() {
    TCHGInfo info{};
    std::memcpy(info.Serial, "SN0000012345", 12);
    std::memcpy(info.Model, "CG-7 Tube", 9);
    info.VersionMajor = 2;
    info.VersionMinor = 5;
    const uint8_t features[4] = {0x00, 0x01, 0xAB, 0x0F};
    std::memcpy(info.Features, features, 4);
    info.Country = 0x49;
    info.Decimals = 2;
    info.LeastCoin = 0.05f;
    const float values[6] = {0.05f, 0.10f, 0.20f, 0.50f, 1.00f, 2.00f};
    for (int i = 0; i < 6; ++i) {
        info.CoinValue[i] = values[i];
        info.TubePresent[i] = -1;
    }
    return info;
}

inline void setManufacturer(const char* code) {
    char* field = MDBDeviceTable[1].ManufacturerCode;
    std::memset(field, 0, sizeof MDBDeviceTable[1].ManufacturerCode);
    std::memcpy(field, code,
                std::min(std::strlen(code), sizeof MDBDeviceTable[1].ManufacturerCode));
}
