#include "coinvalidator/HandleTevo.h"

TFormTevo* FormTevo = nullptr;

TFormTevo::TFormTevo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormTevo");
    setWindowTitle(" Coin Validator");
}

void TFormTevo::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
