#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// The bus settings: one instance, loaded once when the main window is created, edited by the
// setup dialog, written only by "Sa&ve".
struct TBusSettings {
    int32_t ComPort = 2;        // 1 = COM1 ... 4 = COM4; not range-checked
    int32_t PollInterval = 100; // milliseconds
    bool DebugWin = false;
    std::array<bool, 32> ScanVec = defaultScanVec(); // entry n set: the scan probes address n

    static constexpr std::array<bool, 32> defaultScanVec() {
        std::array<bool, 32> v{};
        v[15] = true;
        return v;
    }
};

extern TBusSettings BusSettings;

// Reads the settings file; a missing file or key keeps the value in memory.
void LoadBusSetup();
// Writes the four keys; on a key that cannot be written it tells the user
// "Unable to write to <file>" and returns false.
bool SaveBusSetup();

// Where the settings file lives: $XDG_CONFIG_HOME, else ~/.config.
QString BusSetupFilePath();

// Shows a failure of SaveBusSetup to the user; by default a warning box. Tests put their own in
// place. Returns the handler it replaces.
using BusSetupWarningHandler = std::function<void(const QString& text)>;
BusSetupWarningHandler SetBusSetupWarningHandler(BusSetupWarningHandler handler);
