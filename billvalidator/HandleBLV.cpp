/*
 * Drives the bill validator window, from opening the device to showing its polled events. The
 * timer routine polls and only posts messages; HandleMessage() receives them and does the drawing,
 * with the tick leading to the poll record and the bill statistics message to the stacker. Button
 * clicks call the library directly, wrapped in whileBusy(). The records last read live in the
 * HandleBLV namespace, and the Show methods refresh them before displaying them.
 */
#include "billvalidator/HandleBLV.h"

#include "billvalidator/BLVEvents.h"
#include "platform/Messages.h"
#include "widgets/Fields.h"
#include "widgets/ReadRecord.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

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
    // Tested as one bit of the result, so an event without credit posts the tick alone.
    if (r & BLV_POLL_CREDIT) {
        PostToMain(MSG_CREDIT);
        PostToMain(MSG_BILLSTAT);
    }
}
} // namespace HandleBLV

using namespace HandleBLV;

void TFormBLV::ShowBLV() {
    showPicture(nullptr);
    const int32_t r = readRecord(GetBLVInfo, BLVInfo);
    reportResult(r);
    // On a failed read the identity and value fields keep their earlier text; only the picture and
    // the reported result tell of the failure.
    if (r != 0) {
        showPicture(Imgblverr);
        return;
    }
    showIdentity(BLVInfo);
    showPicture(Imgblvok);
    Fescrow->setText(BLVInfo.HasEscrow != 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    Fstcap->setText(QString::number(BLVInfo.StackerCapacity));
    ShowBLVValues();
}

void TFormBLV::ShowBLVValues() {
    for (int n = 0; n < 16; ++n)
        Fval[n]->setText(MoneyText(BLVInfo.BillValue[n], BLVInfo.Decimals));
}

void TFormBLV::ShowStacker() {
    const int32_t r = readRecord(GetBLVStacker, BLVStacker);
    reportResult(r);
    // The last count and colour stay on screen when the read fails.
    if (r != 0)
        return;
    setFieldColour(Ftotal, BLVStacker.Full != 0 ? FieldColour::Yellow : FieldColour::White);
    Ftotal->setText(QString::number(BLVStacker.Count));
}

void TFormBLV::ReadBLVCurrent() {
    // Starts from zero so that a type whose box has been unticked is switched off; ticked ones get
    // -1.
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
    // Clears all fields first, so at most one bill is marked at a time.
    for (QLineEdit* field : Fval)
        setFieldColour(field, FieldColour::Silver);
    // The type is unsigned, so UINT32_MAX, or a negative number cast by the caller, fails this
    // test and leaves every field cleared.
    if (billType < Fval.size())
        setFieldColour(Fval[billType], colour);
}

void TFormBLV::HandleMessage(int message, bool& handled) {
    switch (message) {
    case MSG_BLV_TICK:
        // Set before the test below: the tick belongs to this window even when there is nothing to
        // show for it yet.
        handled = true;
        if (!pollTickReached(GetLastBLVPoll(&BLVPoll)))
            break;
        status->setPollText(2, QString());
        showPollRecord();
        break;
    case MSG_BILLSTAT:
        ShowStacker();
        handled = true;
        break;
    // Leaves handled as it came, so the sender can see that this window did not take the message.
    default:
        break;
    }
}

void TFormBLV::showPollRecord() {
    if (BLVPoll.Status & BLV_STATUS_BILL) {
        const QString bill = QStringLiteral("Bill ") + QString::number(BLVPoll.BillType);
        // Written before the route is looked up, so a route without a row still shows the bill's
        // number.
        status->setText(0, bill);
        const auto route = BLVRouteOf(BLVPoll.Route);
        if (!route)
            return;
        // A stacked bill of type 3 turns field 3 aqua and the text becomes "Bill 3 - Stacked"; a
        // returned one clears the marks.
        MarkBill(route->markOwnBill ? static_cast<uint32_t>(BLVPoll.BillType) : UINT32_MAX,
                 route->markState);
        Fdoescrow->setVisible(route->escrowButtons);
        Fdostack->setVisible(route->escrowButtons);
        status->setText(0, bill + QLatin1String(route->suffix));
        return;
    }
    // A word without a text leaves the previous one in the panel.
    if (const auto text = BLVStatusText(BLVPoll.Status))
        status->setText(0, QString::fromLatin1(*text));
}

void TFormBLV::FormShow() {
    // The buttons come back on only in the success branch, so they stay off when the device does
    // not open.
    ButtonsOff();
    const int32_t r = OpenBLV();
    if (r == 0) {
        // The boxes keep what they showed; a validator opened anew takes no bill until told, so
        // tell it what they show.
        const auto ticked = [](const QCheckBox* box) { return box->isChecked(); };
        if (std::any_of(Funlock.begin(), Funlock.end(), ticked) ||
            std::any_of(FescrowBox.begin(), FescrowBox.end(), ticked)) {
            // Fills the record from the boxes first, since SetBLVCurrent sends what BLVCurrent
            // holds.
            ReadBLVCurrent();
            SetBLVCurrent(&BLVCurrent);
        }
        ShowBLV();
        ShowStacker();
        ButtonsOn();
    } else {
        reportResult(r);
        m_cursor.restore();
    }
    m_poll.reset();
}

void TFormBLV::FgetcurrClick() {
    whileBusy([this] {
        ShowBLV();
        ShowStacker();
    });
}

// The results of reset, set, return and stack are not examined: the window reports none of them.
void TFormBLV::FresetClick() {
    whileBusy([] { ResetBLV(); });
}

void TFormBLV::FsetcurrClick() {
    whileBusy([this] {
        ReadBLVCurrent();
        SetBLVCurrent(&BLVCurrent);
    });
}

void TFormBLV::FdoescrowClick() {
    whileBusy([] {
        ReturnBLVBill();
        // Returning a bill can change the credit, so the main window is asked to refresh it.
        PostToMain(MSG_CREDIT);
    });
}

void TFormBLV::FdostackClick() {
    whileBusy([this] {
        StackBLVBill();
        // Read again at once, because stacking a bill can change the count and the full mark.
        ShowStacker();
    });
}
