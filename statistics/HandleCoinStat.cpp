#include "statistics/HandleCoinStat.h"

#include "app/MainUnit.h"
#include "platform/Messages.h"

TFormCoinStat* FormCoinStat = nullptr;

namespace {
QAction* coinStatItem() {
    return Main_Form ? Main_Form->MCoinStat : nullptr;
}

const TStatWindow::Kind kCoins{"FormCoinStat", "Coin Statistics", "Coin",
                               GetMDBCoinStat, MSG_COINSTAT,      coinStatItem};
} // namespace

TFormCoinStat::TFormCoinStat(QWidget* parent) : TStatWindow(kCoins, parent) {}
