#include "statistics/HandleCoinStat.h"

TFormCoinStat* FormCoinStat = nullptr;

TFormCoinStat::TFormCoinStat(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormCoinStat");
    setWindowTitle("Coin Statistics");
}

void TFormCoinStat::HandleMessage(int message, bool& handled) {
    (void)message;
    (void)handled;
}
