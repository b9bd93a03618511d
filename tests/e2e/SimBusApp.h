#pragma once

#include "app/StartUp.h"

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <initializer_list>
#include <memory>

class QAbstractButton;

// The real windows with the real device library on its simulated bus: settings in a fresh
// directory (no port map, so every port is simulated), an English locale for money texts, the
// bus opened and the scan of the given addresses finished.
class SimBusApp {
public:
    SimBusApp(std::initializer_list<int> scanAddresses, int pollIntervalMs);
    // The same on COM<comPort>, with portMap as the Ravlok32.ini of the fresh settings folder.
    SimBusApp(std::initializer_list<int> scanAddresses, int pollIntervalMs, int comPort,
              const QString& portMap);
    ~SimBusApp();
    SimBusApp(const SimBusApp&) = delete;
    SimBusApp& operator=(const SimBusApp&) = delete;

    // Whether the bus opened; the main window's panel 2 tells why not.
    bool isOpen() const;

    // The library's debug window, opened as the user would from the menu.
    QWidget& debugWindow();
    // A simulator control of the debug window by its objectName; fails the test when missing.
    template <class T> T* sim(const char* name) {
        auto* control = debugWindow().findChild<T*>(QString::fromLatin1(name));
        if (!control)
            missing(name);
        return control;
    }
    // Presses a simulator button.
    void press(const char* name);

    // What the user reads of the credit: the title and the seven-segment display.
    static QString title();
    static QString display();

private:
    static void missing(const char* name);

    std::unique_ptr<QTemporaryDir> m_config; // must outlive the windows
    std::unique_ptr<AppWindows> m_windows;
};
