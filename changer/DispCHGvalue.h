#pragma once

#include <QWidget>

// Window "Dispense Value". Created once at start; closing only hides it.
class TFDispenseCHGValue : public QWidget {
    Q_OBJECT
public:
    explicit TFDispenseCHGValue(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFDispenseCHGValue* FDispenseCHGValue;
