// What the coin validator window tests share: the application's windows on the scripted fake,
// the module state at zero, and a recorder of the messages that reach the main window.
#pragma once

#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "tests/support/WindowsFixture.h"
#include "widgets/StatusPanels.h"

#include <algorithm>

struct TevoFixture : WindowsFixture {
    static TFormTevo& form() { return *FormTevo; }
    static QString panel(int i) { return FormTevo->status->text(i); }

    // Shows the window (the opening runs) and delivers what it posted; the calls made so far are
    // forgotten when asked.
    static void open(bool forgetCalls = true) {
        FormTevo->show();
        settle();
        if (forgetCalls)
            fake::clearCalls();
    }

    static void setManufacturer(const char* code) { WindowsFixture::setManufacturer(15, code); }

    // Index of the one value field that is not silver, -1 when all are silver, 99 for several.
    static int markedCoin() { return markedField(FormTevo->Fval); }

    // Index of the one visible animation frame, -1 for none, 99 for several.
    static int visibleFrame() { return visibleFrameOf(FormTevo->Imgcn); }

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
