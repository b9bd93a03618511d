/*
 * Supplies the shared statistics window with the coin texts, the coin counters' reader and their
 * refresh message.
 */
#include "statistics/HandleCoinStat.h"

#include "platform/Messages.h"

TFormCoinStat* FormCoinStat = nullptr;

namespace {
const TStatWindow::Kind kCoins{"FormCoinStat", "Coin Statistics", "Coin", GetMDBCoinStat,
                               MSG_COINSTAT};
} // namespace

TFormCoinStat::TFormCoinStat(QWidget* parent) : TStatWindow(kCoins, parent) {}
