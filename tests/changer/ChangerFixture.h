// What the change giver's window tests share: the application's windows (the fixture family), and
// a changer record to start from.
#pragma once

#include "changer/HandleCHG.h"
#include "tests/support/WindowsFixture.h"
#include "widgets/StatusPanels.h"

#include <QStringList>
#include <cstring>

struct ChangerFixture : WindowsFixture {
    static TFormCHG& form() { return *FormCHG; }
    static QString panel(int i) { return FormCHG->status->text(i); }
    static void setManufacturer(const char* code) { WindowsFixture::setManufacturer(1, code); }
};

// Handles every message posted so far, and those that their handlers post in turn.
inline void deliverPosted() {
    WindowsFixture::settle();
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
