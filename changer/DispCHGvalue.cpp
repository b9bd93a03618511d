/*
 * Pays out a typed amount and shows what the library reports back. One variable carries both:
 * FdispenseClick converts the text into amount, the library overwrites it, and the new value goes
 * to Fpayed. Messages for the tubes and the credit follow, and the window stays open for another
 * payout.
 */
#include "changer/DispCHGvalue.h"

#include "Ravlok32.h"
#include "bus/BusState.h"
#include "platform/Messages.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>

TFDispenseCHGValue* FDispenseCHGValue = nullptr;

TFDispenseCHGValue::TFDispenseCHGValue(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FDispenseCHGValue");
    setWindowTitle("Dispense Value");

    Fdispense = new QPushButton("&Dispense", this);
    Fdispense->setObjectName("Fdispense");
    // Enter in the amount field pays out at once, unlike in the coin dialog, where it cancels.
    Fdispense->setDefault(true);
    Ftopay = new QLineEdit(this);
    Ftopay->setObjectName("Ftopay");
    Ftopay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Fpayed = makeReadOnlyField(this, "Fpayed", Qt::AlignRight | Qt::AlignVCenter);
    Fforce = new QCheckBox("&Force", this);
    Fforce->setObjectName("Fforce");
    Fclose = new QPushButton("&Close", this);
    Fclose->setObjectName("Fclose");
    for (QLineEdit* field : {Ftopay, Fpayed})
        field->setFixedWidth(110);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(10);
    layout->addWidget(Fdispense, 0, 0);
    layout->addWidget(Ftopay, 0, 1);
    layout->addWidget(new QLabel("Dispensed", this), 1, 0, Qt::AlignRight);
    layout->addWidget(Fpayed, 1, 1);
    layout->addWidget(Fforce, 2, 1);
    layout->addWidget(Fclose, 3, 0);

    connect(Fdispense, &QPushButton::clicked, this, &TFDispenseCHGValue::FdispenseClick);
    connect(Fclose, &QPushButton::clicked, this, &TFDispenseCHGValue::FcloseClick);

    setupFixedWindow(this, false);
}

void TFDispenseCHGValue::HandleMessage(int message, bool& handled) {
    // No message is meant for this dialog.
    (void)message;
    (void)handled;
}

void TFDispenseCHGValue::FormShow() {
    // Force is switched off here, so it has to be chosen again after each such reset.
    Fforce->setChecked(false);
    Ftopay->clear();
    Fpayed->clear();
    Ftopay->setFocus();
}

void TFDispenseCHGValue::FdispenseClick() {
    Fpayed->setText("0,00");
    m_cursor.saveAndShowBusy();
    Fclose->setEnabled(false);
    Fdispense->setEnabled(false);

    // A text that does not convert is paid out as 0; so is "inf" or "nan", which no payout means.
    bool ok = false;
    // The decimal sign is that of the program's default locale: where it is a comma, "1,50" gives
    // 1.5.
    double amount = QLocale().toDouble(Ftopay->text().trimmed(), &ok);
    if (!ok || !std::isfinite(amount))
        amount = 0;
    // Force is passed as -1 for on and 0 for off, the same convention as CHGCurrent.Enable. The
    // amount goes by address, so the requested figure is gone from the variable after the call.
    DispenseCHGValue(&amount, Fforce->isChecked() ? -1 : 0);
    // The library leaves in amount what it hands back; shown with the shared decimal places.
    Fpayed->setText(MoneyText(amount, DecimalPlaces));

    // Posted without looking at the amount handed back, so a payout of nothing also sends both
    // messages.
    PostToMain(MSG_CHG_TUBES);
    PostToMain(MSG_CREDIT);
    // Ftopay still holds its text at this point, so another press of Dispense asks for the same
    // amount again.
    Fclose->setEnabled(true);
    Fdispense->setEnabled(true);
    m_cursor.restore();
}

void TFDispenseCHGValue::FcloseClick() {
    close();
}

void TFDispenseCHGValue::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The fields are reset only when begin returns true, not on every show event.
    if (m_showing.begin(this, event))
        FormShow();
}

void TFDispenseCHGValue::keyPressEvent(QKeyEvent* event) {
    if (!pressDefaultButton(this, event, Fdispense))
        QWidget::keyPressEvent(event);
}
