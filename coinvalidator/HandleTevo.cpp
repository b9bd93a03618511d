#include "coinvalidator/HandleTevo.h"

#include "bus/BusState.h"
#include "coinvalidator/TevoEvents.h"
#include "platform/Messages.h"
#include "widgets/Fields.h"
#include "widgets/ReadRecord.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

TFormTevo* FormTevo = nullptr;

namespace HandleTevo {
TTevoInfo TevoInfo{};
TTevoCurrent TevoCurrent{};
TTevoPoll TevoPoll{};
bool TevoPolling = false;
int32_t PollFrame = 0;

void TevoTimerProc() {
    // The tick goes first, so the animation moves even when the poll itself takes long.
    PostToMain(MSG_TEVO_TICK);
    const int32_t r = PollTevo();
    if (r == TEVO_POLL_NONE)
        return;
    PostToMain(MSG_TEVO_EVENT);
    if (r == TEVO_POLL_CREDIT)
        PostToMain(MSG_CREDIT);
}
} // namespace HandleTevo

using namespace HandleTevo;

namespace {

// The text of a slot or cashbox field as a number; empty when it is not a whole number.
std::optional<int32_t> integerOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

void TFormTevo::ShowTevo() {
    showPicture(nullptr);
    // A later "&Set" keeps slot numbers from the records: a failed read must not spoil them.
    int32_t r = readRecord(GetTevoInfo, TevoInfo);
    if (r == 0) {
        DecimalPlaces = TevoInfo.Decimals;
        r = readRecord(GetTevoCurrent, TevoCurrent);
    }
    reportResult(r);
    if (r != 0) {
        showPicture(ImgTevoerr);
        return;
    }

    showIdentity(TevoInfo);
    const QString manufacturer = manufacturerCode();
    const QString device = Fdevice->text();
    QLabel* picture = ImgTevounknown;
    if (manufacturer == QLatin1String("ZUL"))
        picture = ImgPellix;
    else if (device.startsWith(QLatin1Char('7')))
        picture = ImgTevoX;
    else if (device.startsWith(QLatin1Char('8')))
        picture = ImgTevoY;
    else if (device.startsWith(QLatin1Char('9')))
        picture = ImgTevoZ;
    showPicture(picture);

    Ftubes->setText(QString::number(TevoInfo.Slots));
    Fcashbox->setText(QString::number(TevoInfo.Cashbox));

    int32_t customer = 0;
    GetTevoCustomer(&customer);
    Fcustomer->setText(CustomerText(customer));

    ShowTevoValues();
    ShowTevoCurrent();
}

void TFormTevo::ShowTevoValues() {
    for (int n = 0; n < 16; ++n)
        Fval[n]->setText(MoneyText(TevoInfo.CoinValue[n], TevoInfo.Decimals));
}

void TFormTevo::ShowTevoCurrent() {
    Fcashbox->setText(QString::number(TevoCurrent.Cashbox));
    for (int n = 0; n < 16; ++n) {
        Fslt[n]->setText(QString::number(TevoCurrent.Slot[n]));
        Funlock[n]->setChecked(TevoCurrent.Enable[n] != 0);
        Ficb[n]->setChecked(TevoCurrent.InCashbox[n] != 0);
    }
}

void TFormTevo::ReadTevoCurrent() {
    for (int n = 0; n < 16; ++n) {
        TevoCurrent.Enable[n] = Funlock[n]->isChecked() ? -1 : 0;
        TevoCurrent.InCashbox[n] = Ficb[n]->isChecked() ? -1 : 0;
    }
    for (int n = 0; n < 16; ++n)
        if (const auto slot = integerOf(Fslt[n]->text()))
            TevoCurrent.Slot[n] = *slot;
    if (const auto cashbox = integerOf(Fcashbox->text()))
        TevoCurrent.Cashbox = *cashbox;
}

void TFormTevo::FreeTevoCurrent() {
    for (QCheckBox* box : Funlock)
        box->setChecked(true);
}

void TFormTevo::HandleMessage(int message, bool& handled) {
    switch (message) {
    case MSG_TEVO_TICK:
        // Only the animation: the closed bus reaches this window through BusEvents, and its
        // events come with MSG_TEVO_EVENT.
        handled = true;
        pollTickReached(0);
        break;
    case MSG_TEVO_EVENT:
        if (!deviceGone())
            showPollRecord();
        handled = true;
        break;
    default:
        break;
    }
}

void TFormTevo::showPollRecord() {
    for (QLineEdit* field : Fval)
        setFieldColour(field, FieldColour::Silver);
    status->setPollText(2, QString());
    TTevoPoll poll{};
    if (const int32_t r = GetLastTevoPoll(&poll); r != 0) {
        goneBy(r);
        return;
    }
    TevoPoll = poll;
    const TevoEventView view = DecodeTevoPoll(TevoPoll);
    if (view.panel0)
        status->setText(0, *view.panel0);
    if (view.markedCoin >= 0)
        setFieldColour(Fval[view.markedCoin], FieldColour::Aqua);
    if (view.errorCode)
        reportResult(*view.errorCode);
}

void TFormTevo::FormCreate() {
    LabelCustomer->show();
    Fcustomer->show();
}

void TFormTevo::FormShow() {
    ButtonsOff();
    OpenTevo(); // a failure shows in the reads that follow
    ShowTevo();
    ButtonsOn();
    m_poll.reset();
}

void TFormTevo::FgetcurrClick() {
    whileBusy([this] { ShowTevo(); });
}

// Whatever the write or reset did, the fields end up showing what the device holds now.
void TFormTevo::reReadCurrent() {
    const int32_t r = readRecord(GetTevoCurrent, TevoCurrent);
    if (r == 0)
        ShowTevoCurrent();
    else
        reportResult(r);
}

// Reset and set report their results, then show what the device holds afterwards.
void TFormTevo::FresetClick() {
    whileBusy([this] {
        reportResult(ResetTevo());
        reReadCurrent();
    });
}

void TFormTevo::sendCurrent() {
    ReadTevoCurrent();
    reportResult(SetTevoCurrent(&TevoCurrent));
    reReadCurrent();
}

void TFormTevo::FsetcurrClick() {
    whileBusy([this] { sendCurrent(); });
}

void TFormTevo::FunlockallClick() {
    whileBusy([this] {
        FreeTevoCurrent();
        sendCurrent();
    });
}
