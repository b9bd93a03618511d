#pragma once

#include <QWidget>

// Window "Dispense Coins". Created once at start; closing only hides it.
class TFDispenseCHGcoins : public QWidget {
    Q_OBJECT
public:
    explicit TFDispenseCHGcoins(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFDispenseCHGcoins* FDispenseCHGcoins;
