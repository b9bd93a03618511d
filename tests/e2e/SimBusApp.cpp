/*
 * Starts the program's windows for a test, opens the bus through the same menu actions a user
 * would trigger, and finds the simulator's controls in the debug window. The constructor works in
 * a fixed order: locale and settings folder, windows, bus settings, then open and scan. The
 * destructor closes the bus before the windows go.
 */
#include "tests/e2e/SimBusApp.h"

#include "Ravlok32.h"
#include "app/MainUnit.h"
#include "bus/BusState.h"
#include "settings/BusSettings.h"
#include "widgets/Display7Seg.h"
#include "widgets/StatusPanels.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QtTest>

// Port 0 leaves BusSettings.ComPort as it is, and the empty map writes no file.
SimBusApp::SimBusApp(std::initializer_list<int> scanAddresses, int pollIntervalMs)
    : SimBusApp(scanAddresses, pollIntervalMs, 0, QString()) {}

SimBusApp::SimBusApp(std::initializer_list<int> scanAddresses, int pollIntervalMs, int comPort,
                     const QString& portMap)
    : m_config(std::make_unique<QTemporaryDir>()) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    if (!portMap.isEmpty()) {
        QFile map(m_config->filePath("Ravlok32.ini"));
        if (map.open(QIODevice::WriteOnly))
            map.write(portMap.toUtf8());
    }
    m_windows = std::make_unique<AppWindows>();
    if (comPort > 0)
        BusSettings.ComPort = comPort;
    // Cleared first, so that the scan covers just the addresses given here.
    BusSettings.ScanVec = {};
    for (int a : scanAddresses)
        BusSettings.ScanVec[size_t(a)] = true;
    BusSettings.PollInterval = pollIntervalMs;

    Main_Form->show();
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    QCoreApplication::sendPostedEvents(); // the scan's results reach the menu
}

bool SimBusApp::isOpen() const {
    return BusOpen;
}

SimBusApp::~SimBusApp() {
    if (Main_Form && BusOpen)
        Main_Form->mdb_close->trigger();
    // The debug window is not part of m_windows, so it is closed by itself.
    CloseMDBDebugWin();
    m_windows.reset();
}

// Triggers the menu action on every call, so each sim() lookup also shows the window again.
QWidget& SimBusApp::debugWindow() {
    Main_Form->Mdebugwin->trigger(); // created once, shown again
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MDBDebugWin"))
            return *w;
    qFatal("the library opened no debug window");
}

// QVERIFY returns from press() alone; the calling test function runs on, already marked as failed.
void SimBusApp::press(const char* name) {
    auto* button = sim<QAbstractButton>(name);
    QVERIFY(button);
    button->click();
}

QString SimBusApp::title() {
    return QGuiApplication::applicationDisplayName();
}

QString SimBusApp::display() {
    return Main_Form->display ? Main_Form->display->text() : QString();
}

void SimBusApp::missing(const char* name) {
    QTest::qFail(qPrintable(QStringLiteral("no simulator control %1").arg(QLatin1String(name))),
                 __FILE__, __LINE__);
}
