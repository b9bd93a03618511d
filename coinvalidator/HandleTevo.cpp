#include "coinvalidator/HandleTevo.h"

#include "app/BusState.h"
#include "app/MainUnit.h"
#include "coinvalidator/TevoEvents.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <initializer_list>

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
    if (r == 0)
        return;
    PostToMain(MSG_TEVO_EVENT);
    if (r == 1)
        PostToMain(MSG_CREDIT);
}
} // namespace HandleTevo

using namespace HandleTevo;

namespace {

// Where the coin validator sits in the scan's table.
constexpr int kTevoAddress = 15;

// The text of a slot or cashbox field as a number; empty when it is not a whole number.
std::optional<int32_t> integerOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

void TFormTevo::reportResult(int32_t result) {
    const char* text = GetMDBErrorMessage(result);
    status->setText(2, text ? QString::fromLocal8Bit(text) : QString());
}

void TFormTevo::ShowTevo() {
    for (QLabel* picture : {ImgTevoerr, ImgTevoX, ImgTevoY, ImgTevoZ, ImgPellix, ImgTevounknown})
        picture->hide();
    // Read into copies: a failed call may leave anything in its buffer, and the module records
    // must keep the last good contents (a later "&Set" keeps slot numbers from them).
    TTevoInfo info{};
    int32_t r = GetTevoInfo(&info);
    if (r == 0) {
        TevoInfo = info;
        DecimalPlaces = TevoInfo.Decimals;
        TTevoCurrent current{};
        r = GetTevoCurrent(&current);
        if (r == 0)
            TevoCurrent = current;
    }
    reportResult(r);
    if (r != 0) {
        ImgTevoerr->show();
        return;
    }

    const TMDBDevice& entry = MDBDeviceTable[kTevoAddress];
    const QString manufacturer = CharsText(entry.ManufacturerCode, sizeof entry.ManufacturerCode);
    Fmanu->setText(manufacturer);
    const QString device = CharsText(TevoInfo.Serial, sizeof TevoInfo.Serial);
    QLabel* picture = ImgTevounknown;
    if (manufacturer == QLatin1String("ZUL"))
        picture = ImgPellix;
    else if (device.startsWith(QLatin1Char('7')))
        picture = ImgTevoX;
    else if (device.startsWith(QLatin1Char('8')))
        picture = ImgTevoY;
    else if (device.startsWith(QLatin1Char('9')))
        picture = ImgTevoZ;
    picture->show();

    Fdevice->setText(device);
    Fmodel->setText(CharsText(TevoInfo.Model, sizeof TevoInfo.Model));
    Fcountry->setText(CountryText(TevoInfo.Country));
    Fversion->setText(VersionText(TevoInfo.VersionMajor, TevoInfo.VersionMinor));
    Ffeatures->setText(FeatureText(TevoInfo.Features));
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

void TFormTevo::setActionsEnabled(bool enabled) {
    // The boxes, the slot and cashbox fields and "&Close" are left alone.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Freset, Fgetcurr, Fsetcurr, Fdopoll, Funlockall})
        w->setEnabled(enabled);
}

void TFormTevo::ButtonsOff() {
    setActionsEnabled(false);
    m_cursor.saveAndShowBusy();
}

void TFormTevo::ButtonsOn() {
    setActionsEnabled(true);
    m_cursor.restore();
}

void TFormTevo::CleanUp() {
    m_poll.cleanUp();
}

void TFormTevo::HandleMessage(int message, bool& handled) {
    switch (message) {
    case MSG_TEVO_TICK:
        m_poll.advance();
        handled = true;
        break;
    case MSG_TEVO_EVENT:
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
    status->setText(2, QString());
    TTevoPoll poll{};
    if (GetLastTevoPoll(&poll) != 0)
        return;
    TevoPoll = poll;
    const TevoEventView view = DecodeTevoPoll(TevoPoll);
    if (view.panel0)
        status->setText(0, *view.panel0);
    if (view.markedCoin >= 0)
        setFieldColour(Fval[view.markedCoin], FieldColour::Aqua);
    if (view.errorCode)
        reportResult(*view.errorCode);
}

void TFormTevo::FdopollClick() {
    m_poll.follow(BusSettings.PollInterval);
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

void TFormTevo::FormClose() {
    CleanUp();
    CloseTevo();
    if (Main_Form) {
        Main_Form->dev_tevo->setEnabled(true);
        Main_Form->MCoinStat->setEnabled(true);
    }
}

void TFormTevo::FgetcurrClick() {
    ButtonsOff();
    ShowTevo();
    ButtonsOn();
}

// Whatever the write or reset did, the fields end up showing what the device holds now.
void TFormTevo::reReadCurrent() {
    TTevoCurrent current{};
    const int32_t r = GetTevoCurrent(&current);
    if (r == 0) {
        TevoCurrent = current;
        ShowTevoCurrent();
    } else {
        reportResult(r);
    }
}

void TFormTevo::FresetClick() {
    ButtonsOff();
    reportResult(ResetTevo());
    reReadCurrent();
    ButtonsOn();
}

void TFormTevo::sendCurrent() {
    ReadTevoCurrent();
    reportResult(SetTevoCurrent(&TevoCurrent));
    reReadCurrent();
}

void TFormTevo::FsetcurrClick() {
    ButtonsOff();
    sendCurrent();
    ButtonsOn();
}

void TFormTevo::FunlockallClick() {
    ButtonsOff();
    FreeTevoCurrent();
    sendCurrent();
    ButtonsOn();
}

void TFormTevo::CloseTevoFormClick() {
    FormClose();
    close();
}

void TFormTevo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_showing.begin(this, event))
        FormShow();
}

void TFormTevo::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
