#include "billvalidator/HandleBLV.h"

#include "app/BusState.h"
#include "app/MainUnit.h"
#include "billvalidator/BLVEvents.h"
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

TFormBLV* FormBLV = nullptr;

namespace HandleBLV {
TBLVInfo BLVInfo{};
TBLVCurrent BLVCurrent{};
TBLVStacker BLVStacker{};
TBLVPoll BLVPoll{};
bool BLVPolling = false;
int32_t PollFrame = 0;

void BLVTimerProc() {
    const int32_t r = PollBLV();
    // The tick goes first, so the event text is on screen before credit and stacker are re-read.
    PostToMain(MSG_BLV_TICK);
    if (r & 1) {
        PostToMain(MSG_CREDIT);
        PostToMain(MSG_BILLSTAT);
    }
}
} // namespace HandleBLV

using namespace HandleBLV;

namespace {
// Where the bill validator sits in the scan's table.
constexpr int kBLVAddress = 6;
} // namespace

void TFormBLV::reportResult(int32_t result) {
    const char* text = GetMDBErrorMessage(result);
    status->setText(2, text ? QString::fromLocal8Bit(text) : QString());
}

void TFormBLV::ShowBLV() {
    Imgblvok->hide();
    Imgblverr->hide();
    const int32_t r = GetBLVInfo(&BLVInfo);
    reportResult(r);
    if (r != 0) {
        Imgblverr->show();
        return;
    }
    Fmanu->setText(CharsText(MDBDeviceTable[kBLVAddress].ManufacturerCode,
                             sizeof MDBDeviceTable[kBLVAddress].ManufacturerCode));
    Imgblvok->show();
    Fdevice->setText(CharsText(BLVInfo.Serial, sizeof BLVInfo.Serial));
    Fmodel->setText(CharsText(BLVInfo.Model, sizeof BLVInfo.Model));
    Fcountry->setText(CountryText(BLVInfo.Country));
    Fversion->setText(VersionText(BLVInfo.VersionMajor, BLVInfo.VersionMinor));
    Ffeatures->setText(FeatureText(BLVInfo.Features));
    Fescrow->setText(BLVInfo.HasEscrow != 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    Fstcap->setText(QString::number(BLVInfo.StackerCapacity));
    ShowBLVValues();
}

void TFormBLV::ShowBLVValues() {
    for (int n = 0; n < 16; ++n)
        Fval[n]->setText(MoneyText(BLVInfo.BillValue[n], BLVInfo.Decimals));
}

void TFormBLV::ShowStacker() {
    const int32_t r = GetBLVStacker(&BLVStacker);
    reportResult(r);
    if (r != 0)
        return;
    setFieldColour(Ftotal, BLVStacker.Full != 0 ? FieldColour::Yellow : FieldColour::White);
    Ftotal->setText(QString::number(BLVStacker.Count));
}

void TFormBLV::ReadBLVCurrent() {
    BLVCurrent = TBLVCurrent{};
    for (int n = 0; n < 16; ++n) {
        if (Funlock[n]->isChecked())
            BLVCurrent.Enable[n] = -1;
        if (FescrowBox[n]->isChecked())
            BLVCurrent.Escrow[n] = -1;
    }
}

void TFormBLV::MarkBill(uint32_t billType, int32_t state) {
    const QColor colour = state == 0   ? FieldColour::Aqua
                          : state == 1 ? FieldColour::Teal
                                       : FieldColour::Silver;
    for (QLineEdit* field : Fval)
        setFieldColour(field, FieldColour::Silver);
    if (billType < Fval.size())
        setFieldColour(Fval[billType], colour);
}

void TFormBLV::setActionsEnabled(bool enabled) {
    // The escrow buttons, the bill table and "&Close" are left alone.
    for (QWidget* w : std::initializer_list<QWidget*>{Freset, Fgetcurr, Fsetcurr, Fdopoll})
        w->setEnabled(enabled);
}

void TFormBLV::ButtonsOff() {
    setActionsEnabled(false);
    m_cursor.saveAndShowBusy();
}

void TFormBLV::ButtonsOn() {
    setActionsEnabled(true);
    m_cursor.restore();
}

void TFormBLV::CleanUp() {
    m_poll.cleanUp();
}

void TFormBLV::HandleMessage(int message, bool& handled) {
    switch (message) {
    case MSG_BLV_TICK:
        m_poll.advance();
        status->setText(2, QString());
        GetLastBLVPoll(&BLVPoll);
        showPollRecord();
        handled = true;
        break;
    case MSG_BILLSTAT:
        ShowStacker();
        handled = true;
        break;
    default:
        break;
    }
}

void TFormBLV::showPollRecord() {
    if (BLVPoll.Status & BLVBillEventBit) {
        const QString bill = QStringLiteral("Bill ") + QString::number(BLVPoll.BillType);
        status->setText(0, bill);
        const auto route = BLVRouteOf(BLVPoll.Route);
        if (!route)
            return;
        MarkBill(route->markOwnBill ? static_cast<uint32_t>(BLVPoll.BillType) : UINT32_MAX,
                 route->markState);
        Fdoescrow->setVisible(route->escrowButtons);
        Fdostack->setVisible(route->escrowButtons);
        status->setText(0, bill + QLatin1String(route->suffix));
        return;
    }
    if (const auto text = BLVStatusText(BLVPoll.Status))
        status->setText(0, QString::fromLatin1(*text));
}

void TFormBLV::FdopollClick() {
    m_poll.follow(BusSettings.PollInterval);
}

void TFormBLV::FormShow() {
    ButtonsOff();
    const int32_t r = OpenBLV();
    if (r == 0) {
        ShowBLV();
        ShowStacker();
        ButtonsOn();
    } else {
        reportResult(r);
        m_cursor.restore();
    }
    m_poll.reset();
}

void TFormBLV::FormClose() {
    CleanUp();
    CloseBLV();
    if (Main_Form) {
        Main_Form->dev_blv->setEnabled(true);
        Main_Form->MBillStat->setEnabled(true);
    }
}

void TFormBLV::FgetcurrClick() {
    ButtonsOff();
    ShowBLV();
    ShowStacker();
    ButtonsOn();
}

void TFormBLV::FresetClick() {
    ButtonsOff();
    ResetBLV();
    ButtonsOn();
}

void TFormBLV::FsetcurrClick() {
    ButtonsOff();
    ReadBLVCurrent();
    SetBLVCurrent(&BLVCurrent);
    ButtonsOn();
}

void TFormBLV::FdoescrowClick() {
    ButtonsOff();
    ReturnBLVBill();
    PostToMain(MSG_CREDIT);
    ButtonsOn();
}

void TFormBLV::FdostackClick() {
    ButtonsOff();
    StackBLVBill();
    ShowStacker();
    ButtonsOn();
}

void TFormBLV::CloseBLVFormClick() {
    FormClose();
    close();
}

void TFormBLV::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_showing.begin(this, event))
        FormShow();
}

void TFormBLV::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
