#pragma once

#include <QWidget>

// Window "Coin Statistics". Created once at start; closing only hides it.
class TFormCoinStat : public QWidget {
    Q_OBJECT
public:
    explicit TFormCoinStat(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFormCoinStat* FormCoinStat;
