#pragma once

class QObject;

// Window messages between the windows. Each is posted to the main window, whose message hook
// handles the credit itself and offers the others to the device and statistics windows.
// The event type of a posted message is its number.
enum : int {
    MSG_CREDIT = 2024,
    MSG_COINSTAT = 2025,
    MSG_BILLSTAT = 2026,
    MSG_TEVO_TICK = 2124,
    MSG_TEVO_EVENT = 2125,
    MSG_CHG_TICK = 2224,
    MSG_CHG_TUBES = 2226,
    MSG_BLV_TICK = 2324,
    MSG_CSL_TICK = 2424,  // cashless reader 1 (0x10)
    MSG_CSL2_TICK = 2425, // cashless reader 2 (0x60)
};

// The object that receives the posted messages: the main window registers itself when it is
// created and unregisters (null) when it goes. Whoever posts needs no knowledge of it.
void SetMessageTarget(QObject* target);
QObject* MessageTarget();

// Posts message to the main window (both parameters 0); handled after the caller returns, in the
// order posted. Does nothing while no main window is registered.
void PostToMain(int message);
