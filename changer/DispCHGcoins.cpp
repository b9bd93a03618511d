#include "changer/DispCHGcoins.h"

TFDispenseCHGcoins* FDispenseCHGcoins = nullptr;

TFDispenseCHGcoins::TFDispenseCHGcoins(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FDispenseCHGcoins");
    setWindowTitle(" Dispense Coins");
}

void TFDispenseCHGcoins::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
