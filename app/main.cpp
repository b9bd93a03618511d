#include "app/CheckHandOff.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "platform/AppTitle.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (wantsCheck(argc, argv))
        return handOffToCheck(argc, argv);
    QApplication application(argc, argv);
    // The debug window's text export names the program and its version in its header.
    QApplication::setApplicationVersion(QStringLiteral(VELT_VERSION));
    SetAppTitle(QStringLiteral("velt MDB Tester"));
    int exitCode = 0;
    {
        AppWindows windows;
        Main_Form->show();
        exitCode = application.exec();
        // Leaving this block destroys the windows; the main window's destructor waits for a
        // scan that is still running, so no scan outlives the device library.
    }
    return exitCode;
}
