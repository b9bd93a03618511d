#pragma once

#include "platform/BusyCursor.h"
#include "widgets/FormBehaviour.h"

#include <QWidget>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;

// Window "Dispense Value": pays out a money amount; the library chooses the coins.
// Created once at start; closing only hides it.
class TFDispenseCHGValue : public QWidget {
    Q_OBJECT
public:
    explicit TFDispenseCHGValue(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);

    QPushButton* Fdispense = nullptr;
    QLineEdit* Ftopay = nullptr;
    QLineEdit* Fpayed = nullptr;
    QCheckBox* Fforce = nullptr;
    QPushButton* Fclose = nullptr;

public slots:
    void FormShow();
    void FdispenseClick();
    void FcloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SavedCursor m_cursor;
    FirstShowing m_showing;
};

extern TFDispenseCHGValue* FDispenseCHGValue;
