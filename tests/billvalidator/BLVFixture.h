#pragma once

#include "billvalidator/HandleBLV.h"
#include "platform/Messages.h"
#include "tests/support/WindowsFixture.h"
#include "widgets/StatusPanels.h"

// The application's windows on the scripted fake, the bill validator's module state at zero, and
// a recorder of the messages that reach the main window.
struct BLVFixture : WindowsFixture {
    static TFormBLV& form() { return *FormBLV; }
    static QString panel(int i) { return FormBLV->status->text(i); }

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

    // Index of the one value field that is not silver, -1 when all are silver.
    static int markedBill() { return markedField(FormBLV->Fval); }

    // Index of the one visible animation frame, -1 for none, 99 for several.
    static int visibleFrame() { return visibleFrameOf(FormBLV->Imgcn); }
};
