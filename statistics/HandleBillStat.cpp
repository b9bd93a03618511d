#include "statistics/HandleBillStat.h"

TFormBillStat* FormBillStat = nullptr;

TFormBillStat::TFormBillStat(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormBillStat");
    setWindowTitle(" Bill Statistics");
}

void TFormBillStat::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
