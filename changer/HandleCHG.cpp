#include "changer/HandleCHG.h"

#include "Ravlok32.h"
#include "bus/BusState.h"
#include "changer/DispCHGcoins.h"
#include "changer/DispCHGvalue.h"
#include "changer/HandleCHGDisplay.h"
#include "changer/HandleCHG_vars.h"
#include "widgets/Fields.h"
#include "widgets/ReadRecord.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

TFormCHG* FormCHG = nullptr;

namespace {
// The changer whose display the "Write" dialog can drive.
constexpr const char* kDisplayChanger = "QVX";
} // namespace

void TFormCHG::FormShow() {
    ButtonsOff();
    // The boxes keep what they showed; a device opened anew (after a new bus or a reset) takes
    // no coin until told, so tell it what they show.
    if (OpenCHG() == 0 && std::any_of(Funlock.begin(), Funlock.end(),
                                      [](const QCheckBox* box) { return box->isChecked(); })) {
        ReadCHGUnlock();
        SetCHGCurrent(&CHGCurrent);
    }
    // Once enabled, the display menu stays enabled for the rest of the run.
    if (manufacturerCode() == QLatin1String(kDisplayChanger))
        MDisplay->setEnabled(true);
    ShowCHG();
    ButtonsOn();
}

void TFormCHG::ShowCHG() {
    showPicture(nullptr);
    int32_t code = readRecord(GetCHGInfo, CHGInfo);
    if (code == 0) {
        DecimalPlaces = CHGInfo.Decimals;
        code = readRecord(GetCHGTubeStat, CHGTubes);
    }
    reportResult(code);
    if (code != 0) {
        // The fields keep what the last successful refresh showed.
        showPicture(ImgGWerr);
        return;
    }
    showIdentity(CHGInfo);
    showPicture(manufacturerCode() == QLatin1String(kDisplayChanger) ? ImgQuarn : ImgGWunknown);
    Fleastcoin->setText(MoneyText(CHGInfo.LeastCoin, CHGInfo.Decimals));
    MDispense->setEnabled(true);
    ShowCHGValues();
    ShowCHGTubes();
}

void TFormCHG::ShowCHGValues() {
    for (int i = 0; i < 16; ++i)
        Fval[i]->setText(MoneyText(CHGInfo.CoinValue[i], CHGInfo.Decimals));
}

void TFormCHG::ShowCHGTubes() {
    double total = 0;
    for (int i = 0; i < 16; ++i) {
        const bool hasTube = CHGInfo.TubePresent[i] != 0;
        // A faulty tube outranks a full one, and both outrank the plain colours; the flags
        // colour the field also for a type without a tube.
        QColor colour = hasTube ? FieldColour::White : FieldColour::Silver;
        if (CHGTubes.Full[i] != 0)
            colour = FieldColour::Yellow;
        if (CHGTubes.Fault[i] != 0)
            colour = FieldColour::Red;
        setFieldColour(Ftube[i], colour);
        Ftube[i]->setText(hasTube ? QString::number(CHGTubes.Count[i]) : QString());
        total += double(CHGTubes.Count[i]) * double(CHGInfo.CoinValue[i]);
    }
    Ftotal->setText(MoneyText(total, CHGInfo.Decimals));
}

void TFormCHG::MarkCoin(int32_t coinType) {
    for (QLineEdit* field : Fval)
        setFieldColour(field, FieldColour::Silver);
    if (coinType >= 0 && coinType < 16)
        setFieldColour(Fval[size_t(coinType)], FieldColour::Aqua);
}

void TFormCHG::ReadCHGUnlock() {
    CHGCurrent = TCHGCurrent{};
    for (int i = 0; i < 16; ++i)
        if (Funlock[i]->isChecked())
            CHGCurrent.Enable[i] = -1;
}

void TFormCHG::FgetcurrClick() {
    whileBusy([this] { ShowCHG(); });
}

void TFormCHG::FsetcurrClick() {
    whileBusy([this] {
        ReadCHGUnlock();
        SetCHGCurrent(&CHGCurrent); // not examined, nothing shown
    });
}

void TFormCHG::FresetClick() {
    whileBusy([] { ResetCHG(); }); // not examined, nothing read again
}

namespace {
void showModeless(QWidget* dialog) {
    if (!dialog)
        return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
} // namespace

void TFormCHG::MdispcoinsClick() {
    whileBusy([] { showModeless(FDispenseCHGcoins); });
}

void TFormCHG::MdispvalueClick() {
    whileBusy([] { showModeless(FDispenseCHGValue); });
}

void TFormCHG::MDWriteClick() {
    showModeless(FormGWDisplay);
}
