#include "billvalidator/HandleBLV.h"

TFormBLV* FormBLV = nullptr;

TFormBLV::TFormBLV(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormBLV");
    setWindowTitle(" Bill Validator");
}

void TFormBLV::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}

void TFormBLV::ShowStacker() {}
