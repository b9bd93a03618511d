#pragma once

#include "statistics/StatWindow.h"

// Window " Bill Statistics": the statistics of accepted bills, refreshed by bill events.
class TFormBillStat : public TStatWindow {
    Q_OBJECT
public:
    explicit TFormBillStat(QWidget* parent = nullptr);

    void ShowMDBBillStat() { ShowStat(); }
};

extern TFormBillStat* FormBillStat;
