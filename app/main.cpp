#include "app/CheckHandOff.h"
#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "platform/AppTitle.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (wantsCheck(argc, argv))
        return handOffToCheck(argc, argv);
    QApplication application(argc, argv);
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
