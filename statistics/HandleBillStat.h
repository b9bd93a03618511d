#pragma once

#include <QWidget>

// Window "Bill Statistics". Created once at start; closing only hides it.
class TFormBillStat : public QWidget {
    Q_OBJECT
public:
    explicit TFormBillStat(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFormBillStat* FormBillStat;
