#include "changer/DispCHGvalue.h"

TFDispenseCHGValue* FDispenseCHGValue = nullptr;

TFDispenseCHGValue::TFDispenseCHGValue(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FDispenseCHGValue");
    setWindowTitle("Dispense Value");
}

void TFDispenseCHGValue::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
