#pragma once

#include "Ravlok32.h"
#include "platform/BusyCursor.h"
#include "widgets/FormBehaviour.h"

#include <QWidget>
#include <array>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;

// What the last coin payout asked for.
extern TCHGDispense CHGDispense;

// Window " Dispense Coins": pays out a number of coins of each type that has a tube.
// Created once at start; closing only hides it.
class TFDispenseCHGcoins : public QWidget {
    Q_OBJECT
public:
    explicit TFDispenseCHGcoins(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);

    void ShowCHGValues();
    // Opens the number field of every type with a tube, at "0".
    void ShowCHGTubes();
    void ReadCHGTubes();

    std::array<QLineEdit*, 16> Fval{};
    std::array<QLineEdit*, 16> Ftube{};
    QPushButton* Fdodispense = nullptr;
    QPushButton* Fcancel = nullptr;

public slots:
    void FormShow();
    void FdodispenseClick();
    void FcancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SavedCursor m_cursor;
    FirstShowing m_showing;
};

extern TFDispenseCHGcoins* FDispenseCHGcoins;
