// The message hook's routing, the credit, the credit "C&lear" button and the four outputs.
#include "app/MainUnit.h"
#include "bus/BusState.h"

#include "Ravlok32.h"
#include "billvalidator/HandleBLV.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/AppTitle.h"
#include "platform/Messages.h"
#include "statistics/HandleBillStat.h"
#include "statistics/HandleCoinStat.h"
#include "widgets/Display7Seg.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>

void TMain_Form::HandleMessage(int message, bool& handled) {
    if (message == MSG_CREDIT) {
        // Left unhandled: the normal dispatch finds nothing to do with it.
        ShowCredit();
        return;
    }
    // Every window is offered every other message, shown or hidden, whatever handled says by
    // then; each acts only on its own numbers.
    if (FormCHG)
        FormCHG->HandleMessage(message, handled);
    if (FormBLV)
        FormBLV->HandleMessage(message, handled);
    if (FormTevo)
        FormTevo->HandleMessage(message, handled);
    if (FormCSL)
        FormCSL->HandleMessage(message, handled);
    if (FormCSL2)
        FormCSL2->HandleMessage(message, handled);
    if (FormCoinStat)
        FormCoinStat->HandleMessage(message, handled);
    if (FormBillStat)
        FormBillStat->HandleMessage(message, handled);
}

void TMain_Form::ShowCredit() {
    double credit = 0;
    GetMDBCredit(&credit, 0);
    if (display) {
        display->SetDecimals(DecimalPlaces);
        display->ShowValue(static_cast<float>(credit));
    }
    // Written as "not at least" so that a credit that is not a number counts as none.
    if (!(credit >= 0.00001))
        SetAppTitle(QString::fromLatin1(kIdleTitle));
    else
        SetAppTitle(QStringLiteral("Credit: ") + CurrencyText(credit, DecimalPlaces));
}

void TMain_Form::ClearCreditClick() {
    GetMDBCredit(nullptr, -1);
    StackBLVBill();
    if (FormBLV)
        FormBLV->ShowStacker();
    if (display)
        display->SetDecimals(DecimalPlaces);
    PostToMain(MSG_CREDIT);
}

void TMain_Form::SetOutputs() {
    uint8_t value = 0;
    const QCheckBox* boxes[] = {out00, out01, out02, out03};
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->isChecked())
            value |= uint8_t(1u << i);
    const int32_t r = SetAuxPort(value, 15);
    status->setText(2, ResultText(r));
}
