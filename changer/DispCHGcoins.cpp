/*
 * Takes a number of coins for each type and hands the whole request to the library in one call.
 * FormShow fills the fields from the shared CHGInfo, so that record has to be read before the
 * window shows. Dispense copies the typed numbers into CHGDispense, keeps the outcome in
 * CHGDispenseResult, posts MSG_CHG_TUBES and closes the window.
 */
#include "changer/DispCHGcoins.h"

#include "changer/HandleCHG_vars.h"
#include "platform/Messages.h"
#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/Texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCHGDispense CHGDispense{};

namespace {
constexpr int kCoinFieldWidth = 62;
}
TFDispenseCHGcoins* FDispenseCHGcoins = nullptr;

TFDispenseCHGcoins::TFDispenseCHGcoins(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FDispenseCHGcoins");
    setWindowTitle(" Dispense Coins");

    auto* grid = new CoinGrid(this);
    Fval = grid->addReadOnlyRow("Coin", "Fval");
    // The number fields open for typing only for types with a tube (ShowCHGTubes).
    Ftube = grid->addReadOnlyRow("Number", "Ftube");
    for (int i = 0; i < CoinGrid::Types; ++i) {
        Fval[size_t(i)]->setFixedWidth(kCoinFieldWidth);
        Ftube[size_t(i)]->setFixedWidth(kCoinFieldWidth);
    }

    Fdodispense = new QPushButton("&Dispense", this);
    Fdodispense->setObjectName("Fdodispense");
    Fcancel = new QPushButton("&Cancel", this);
    Fcancel->setObjectName("Fcancel");
    // Enter in a number field ends up at this button through keyPressEvent, so it closes the
    // window without paying out.
    Fcancel->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Fdodispense);
    buttons->addWidget(Fcancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(Fdodispense, &QPushButton::clicked, this, &TFDispenseCHGcoins::FdodispenseClick);
    connect(Fcancel, &QPushButton::clicked, this, &TFDispenseCHGcoins::FcancelClick);

    setupFixedWindow(this, false);
}

void TFDispenseCHGcoins::HandleMessage(int message, bool& handled) {
    // No message is meant for this dialog.
    (void)message;
    (void)handled;
}

void TFDispenseCHGcoins::FormShow() {
    ShowCHGValues();
    ShowCHGTubes();
}

void TFDispenseCHGcoins::ShowCHGValues() {
    for (int i = 0; i < 16; ++i)
        Fval[size_t(i)]->setText(MoneyText(CHGInfo.CoinValue[i], CHGInfo.Decimals));
}

void TFDispenseCHGcoins::ShowCHGTubes() {
    // Types without a tube keep whatever state they had.
    for (int i = 0; i < 16; ++i) {
        if (CHGInfo.TubePresent[i] == 0)
            continue;
        QLineEdit* field = Ftube[size_t(i)];
        setFieldColour(field, FieldColour::White);
        // The row was made read-only, so typing has to be opened here; the focus policy lets both
        // Tab and a click reach the field.
        field->setReadOnly(false);
        field->setFocusPolicy(Qt::StrongFocus);
        // Starting again from 0 keeps the numbers of an earlier payout from being paid a second
        // time.
        field->setText("0");
    }
}

// Writes all sixteen entries, so nothing is left over from the previous payout. Text that is not a
// whole number counts as 0: " 3 " gives 3, while "3x" and an empty field give 0.
void TFDispenseCHGcoins::ReadCHGTubes() {
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        const int number = Ftube[size_t(i)]->text().trimmed().toInt(&ok);
        CHGDispense.Number[i] = ok ? number : 0;
    }
}

// Both buttons stay disabled during the library call. The fields must be read before it, because
// CHGDispense is all the call is given. The tubes message is posted whatever the result, and the
// window closes in either case.
void TFDispenseCHGcoins::FdodispenseClick() {
    m_cursor.saveAndShowBusy();
    Fcancel->setEnabled(false);
    Fdodispense->setEnabled(false);
    ReadCHGTubes();
    CHGDispenseResult = DispenseCHGCoins(&CHGDispense);
    Fcancel->setEnabled(true);
    Fdodispense->setEnabled(true);
    PostToMain(MSG_CHG_TUBES);
    m_cursor.restore();
    close();
}

void TFDispenseCHGcoins::FcancelClick() {
    close();
}

void TFDispenseCHGcoins::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_showing.begin(this, event))
        FormShow();
}

void TFDispenseCHGcoins::keyPressEvent(QKeyEvent* event) {
    if (!pressDefaultButton(this, event, Fcancel))
        QWidget::keyPressEvent(event);
}
