#pragma once

#include "statistics/StatWindow.h"

// Window "Coin Statistics": the statistics of accepted coins, refreshed by change giver events.
class TFormCoinStat : public TStatWindow {
    Q_OBJECT
public:
    explicit TFormCoinStat(QWidget* parent = nullptr);

    void ShowMDBCoinStat() { ShowStat(); }
};

extern TFormCoinStat* FormCoinStat;
