#include "changer/HandleCHGDisplay.h"

TFormGWDisplay* FormGWDisplay = nullptr;

TFormGWDisplay::TFormGWDisplay(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormGWDisplay");
    setWindowTitle(" Write to Display");
}

void TFormGWDisplay::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
