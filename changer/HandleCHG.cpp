#include "changer/HandleCHG.h"

TFormCHG* FormCHG = nullptr;

TFormCHG::TFormCHG(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormCHG");
    setWindowTitle(" Change Giver");
}

void TFormCHG::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
