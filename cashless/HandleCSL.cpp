/*
 * Runs a cashless reader's window, from opening the reader to walking it through a vend. A timer
 * routine polls the reader and posts a tick; HandleMessage fetches the record of that poll, and
 * showPollRecord updates the session's sums, the status bar and the buttons. A button's handler
 * runs inside whileBusy, sends its command, reports the result and calls pollNow, so that the
 * window shows the state the command left. Both windows share the arrays in HandleCSL, each using
 * entry reader - 1. ShowCSL must have read the set-up before amounts are shown, as it supplies the
 * decimals.
 */
#include "cashless/HandleCSL.h"

#include "cashless/CSLEvents.h"
#include "platform/Messages.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>
#include <limits>

TFormCSL* FormCSL = nullptr;
TFormCSL* FormCSL2 = nullptr;

namespace HandleCSL {
std::array<TCashlessInfo, 2> CSLInfo{};
std::array<TCashlessPoll, 2> CSLPoll{};
std::array<TCashlessStat, 2> CSLStat{};
std::array<int32_t, 2> PollResult{};
bool CSLPolling = false;
bool CSL2Polling = false;
int32_t PollFrame = 0;
int32_t PollFrame2 = 0;

// Touches no control: it leaves the result in PollResult and posts the tick, and HandleMessage
// does the showing.
void CSLTimerProc() {
    PollResult[0] = PollCashless(1);
    PostToMain(MSG_CSL_TICK);
}

void CSL2TimerProc() {
    PollResult[1] = PollCashless(2);
    PostToMain(MSG_CSL2_TICK);
}
} // namespace HandleCSL

using namespace HandleCSL;

namespace {

// Joins the names of the set bits: 0x09 gives "refunds, cash sale". Bits outside the table are
// left out.
QString optionsText(int32_t options) {
    QStringList parts;
    const std::pair<int32_t, const char*> kOptions[] = {
        {0x01, "refunds"}, {0x02, "multivend"}, {0x04, "own display"}, {0x08, "cash sale"}};
    for (const auto& [bit, text] : kOptions)
        if (options & bit)
            parts << QLatin1String(text);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// The level 3 option bits a reader offers and the library switched on, in words.
QString featureText(uint32_t bits) {
    const std::pair<uint32_t, const char*> kFeatures[] = {
        {0x01, "file transport"}, {0x02, "32-bit amounts"}, {0x04, "multi-currency"},
        {0x08, "negative vend"},  {0x10, "data entry"},     {0x20, "always idle"},
    };
    QStringList parts;
    // Gathers the bits that have a name, so that the rest can be shown as a number: 0x41 gives
    // "file transport, others (00000040)".
    uint32_t known = 0;
    for (const auto& [bit, text] : kFeatures) {
        known |= bit;
        if (bits & bit)
            parts << QLatin1String(text);
    }
    if (bits & ~known)
        parts << QStringLiteral("others (%1)").arg(bits & ~known, 8, 16, QLatin1Char('0'));
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

} // namespace

double TFormCSL::amountOf(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

void TFormCSL::ShowCSL() {
    showPicture(nullptr);
    TCashlessInfo fresh{}; // a failed read leaves the window's record as it was
    const int32_t r = GetCashlessInfo(m_reader, &fresh);
    reportResult(r);
    if (r != 0) {
        showPicture(Imgcslerr);
        return;
    }
    // Stored before the texts are made, because the rest of the window takes its decimals from
    // CSLInfo.
    const TCashlessInfo& info = CSLInfo[size_t(m_reader - 1)] = fresh;
    Fmanu->setText(manufacturerCode());
    Fdevice->setText(CharsText(info.Serial, int(sizeof info.Serial)));
    Fmodel->setText(CharsText(info.Model, int(sizeof info.Model)));
    Fcountry->setText(CountryText(info.Country));
    Fversion->setText(VersionText(info.VersionMajor, info.VersionMinor));
    // Only level 3 readers have option bits.
    const QString offered = featureText(info.OfferedFeatures);
    // Three cases: below level 3 "none (level 2)"; all that is offered switched on, the list once;
    // otherwise both lists. Offered 0x03 with 0x01 on reads "file transport, 32-bit amounts; on:
    // file transport".
    Ffeatures->setText(
        info.ReaderLevel < 3 ? QStringLiteral("none (level %1)").arg(info.ReaderLevel)
        : info.OfferedFeatures == info.EnabledFeatures
            ? offered + (info.OfferedFeatures ? QStringLiteral(", all on") : QString())
            : QStringLiteral("%1; on: %2").arg(offered, featureText(info.EnabledFeatures)));
    Ffeatures->setToolTip(QStringLiteral("Offered: %1\nSwitched on: %2")
                              .arg(offered, featureText(info.EnabledFeatures)));
    // The reader's own level is added only when it differs from the level in use, as in "2 (reader
    // 3)".
    Flevel->setText(info.Level == info.ReaderLevel
                        ? QString::number(info.Level)
                        : QStringLiteral("%1 (reader %2)").arg(info.Level).arg(info.ReaderLevel));
    // The factor times the smallest unit: with 2 decimals the unit is 10^-2 = 0.01, so a factor of
    // 5 means steps of 0.05.
    Fscale->setText(QStringLiteral("%1 x %2")
                        .arg(info.ScaleFactor)
                        .arg(MoneyText(std::pow(10.0, -info.Decimals), info.Decimals)));
    Foptions->setText(optionsText(info.Options));
    // A negative price means not known and empties the field; FsetcurrClick turns an empty field
    // back into -1, so reading and then setting keeps it unknown.
    FmaxPrice->setText(info.MaxPrice < 0 ? QString() : MoneyText(info.MaxPrice, info.Decimals));
    FminPrice->setText(info.MinPrice < 0 ? QString() : MoneyText(info.MinPrice, info.Decimals));
    showPicture(Imgcslok);
}

// A failed read returns quietly, with the old figures still in the record and on screen.
void TFormCSL::ShowStat() {
    TCashlessStat& stat = CSLStat[size_t(m_reader - 1)];
    TCashlessStat fresh{};
    if (GetMDBCashlessStat(m_reader, &fresh, 0) != 0)
        return;
    stat = fresh;
    const int decimals = CSLInfo[size_t(m_reader - 1)].Decimals;
    FstatVends->setText(QString::number(stat.Vends));
    FstatVendTotal->setText(MoneyText(stat.VendTotal, decimals));
    FstatDenied->setText(QString::number(stat.Denied));
    FstatFailed->setText(QString::number(stat.Failed));
    FstatCashSales->setText(QString::number(stat.CashSales));
    FstatCashTotal->setText(MoneyText(stat.CashTotal, decimals));
}

void TFormCSL::HandleMessage(int message, bool& handled) {
    if (message != (m_reader == 1 ? MSG_CSL_TICK : MSG_CSL2_TICK))
        return;
    // Set before the tick is judged, so a tick that pollTickReached turns down still counts as
    // taken.
    handled = true;
    if (!pollTickReached(GetLastCashlessPoll(m_reader, &CSLPoll[size_t(m_reader - 1)])))
        return;
    status->setPollText(2, QString());
    showPollRecord();
    // The statistics are read on a tick only when the poll's result says so, which spares a read
    // per tick.
    if (PollResult[size_t(m_reader - 1)] & CSL_POLL_STAT)
        ShowStat();
    handled = true;
}

// Polls at once, without the timer. It reads the statistics whatever the poll returned, since the
// action before it may have changed them.
void TFormCSL::pollNow() {
    PollResult[size_t(m_reader - 1)] = PollCashless(m_reader);
    GetLastCashlessPoll(m_reader, &CSLPoll[size_t(m_reader - 1)]);
    showPollRecord();
    ShowStat();
}

void TFormCSL::showPollRecord() {
    const TCashlessPoll& poll = CSLPoll[size_t(m_reader - 1)];
    const int decimals = CSLInfo[size_t(m_reader - 1)].Decimals;
    // What the session has spent so far: the reader sends the funds only when it begins.
    if (poll.Status & CSL_STATUS_BEGIN_SESSION) {
        // A new session starts from its own funds with nothing spent. The sums must be set before
        // showState, below, makes its text from them.
        m_funds = poll.Funds;
        m_charged = 0;
    }
    // A token has no amount to charge, so its success adds 0 to what was spent.
    if (poll.Status & CSL_STATUS_VEND_APPROVED)
        m_approved = poll.Token ? 0 : poll.Amount;
    if (poll.Status & CSL_STATUS_END_SESSION)
        m_funds = -1;
    const QString event = CSLEventText(poll, decimals);
    // A record without an event leaves the last event's text standing.
    if (!event.isEmpty())
        status->setText(0, event);
    if ((poll.Status & CSL_STATUS_ERROR) && poll.ErrorCode != 0)
        reportResult(poll.ErrorCode);
    if (poll.Status & CSL_STATUS_JUST_RESET)
        ShowCSL(); // set up again: the reader may have changed
    showState();
}

// Derives the text, the buttons and the tick from the last record and m_opened, so it can be
// called at any time. Call it after changing m_opened or the session's sums.
void TFormCSL::showState() {
    const TCashlessPoll& poll = CSLPoll[size_t(m_reader - 1)];
    const int decimals = CSLInfo[size_t(m_reader - 1)].Decimals;
    QString state = m_opened ? CSLStateText(poll, decimals) : QString();
    // Needs known funds and at least one charge. Funds of 10.00 with 1.50 charged read "funds 8.50
    // left (10.00 at the start, 1.50 spent)".
    if (m_opened && poll.State == CSL_STATE_SESSION && m_funds >= 0 && m_charged > 0)
        state = QStringLiteral("session open, funds %1 left (%2 at the start, %3 spent)")
                    .arg(MoneyText(m_funds - m_charged, decimals), MoneyText(m_funds, decimals),
                         MoneyText(m_charged, decimals));
    Fstate->setText(state);
    Fstate->setCursorPosition(0); // a long state reads from its start
    const int s = poll.State;
    // A denied vend leaves the session open: the customer may try another item or end it.
    const bool session = s == CSL_STATE_SESSION || s == CSL_STATE_VEND_DENIED;
    FvendRequest->setEnabled(m_opened && session);
    FvendCancel->setEnabled(m_opened && s == CSL_STATE_VEND_REQUESTED);
    FvendSuccess->setEnabled(m_opened && s == CSL_STATE_VEND_APPROVED);
    FvendFailure->setEnabled(m_opened && s == CSL_STATE_VEND_APPROVED);
    FsessionComplete->setEnabled(m_opened && session);
    // A cash sale is reported outside a session, whether or not the reader takes cards.
    FcashSale->setEnabled(m_opened && (s == CSL_STATE_ENABLED || s == CSL_STATE_DISABLED));
    FreaderCancel->setEnabled(m_opened && s == CSL_STATE_ENABLED);
    const QSignalBlocker block(Fenable); // follow the reader, not the other way round
    Fenable->setChecked(s >= CSL_STATE_ENABLED);
}

// m_opened off disables the whole vend panel and empties the state text; the funds are forgotten
// so that they can't turn up in a later session.
void TFormCSL::deviceWentAway() {
    m_opened = false;
    m_funds = -1;
    showState();
}

void TFormCSL::FormShow() {
    ButtonsOff();
    // The set-up is read before the first poll, since showing the poll's amounts needs the
    // decimals. On failure ButtonsOn is not reached, so the controls stay off and only the cursor
    // is put back.
    const int32_t r = OpenCashless(m_reader);
    m_opened = r == 0;
    if (r == 0) {
        ShowCSL();
        pollNow();
        ButtonsOn();
    } else {
        reportResult(r);
        m_cursor.restore();
    }
    // Needed on failure too: pollNow did not run then, and this is what turns the vend buttons
    // off.
    showState();
    m_poll.reset();
}

void TFormCSL::FgetcurrClick() {
    whileBusy([this] {
        ShowCSL();
        ShowStat();
    });
}

void TFormCSL::FresetClick() {
    whileBusy([this] {
        const int32_t r = ResetCashless(m_reader);
        ShowCSL();
        // ShowCSL reports the result of its own read, so the reset's result is reported after it
        // or it would be overwritten.
        reportResult(r);
        pollNow();
    });
}

void TFormCSL::FsetcurrClick() {
    whileBusy([this] {
        // Empty means "not known", which the library takes as a negative amount.
        const double max = FmaxPrice->text().trimmed().isEmpty() ? -1 : amountOf(FmaxPrice->text());
        const double min = FminPrice->text().trimmed().isEmpty() ? -1 : amountOf(FminPrice->text());
        // Both prices are checked before anything is sent, so a typing error in one does not send
        // the other.
        for (const auto& [value, field] :
             {std::pair{max, "Max price"}, std::pair{min, "Min price"}})
            if (std::isnan(value)) {
                status->holdText(2, QStringLiteral("%1: not an amount; type it as 1.50, or leave "
                                                   "it empty for not known")
                                        .arg(QLatin1String(field)));
                return;
            }
        const int32_t r = SetCashlessPrices(m_reader, max, min);
        if (r == 0)
            ShowCSL(); // what the reader was sent, read back
        reportResult(r);
    });
}

void TFormCSL::FenableClick(bool on) {
    whileBusy([this, on] {
        reportResult(EnableCashless(m_reader, on ? 1 : 0));
        // The poll puts the tick where the reader's state is, so a command that was refused does
        // not leave the box showing the user's wish.
        pollNow();
    });
}

bool TFormCSL::priceReadable(double price) {
    if (std::isfinite(price) && price >= 0)
        return true;
    status->holdText(2, QStringLiteral("Price: '%1' is not an amount of 0 or more; type it as "
                                       "1.50")
                            .arg(Fprice->text().trimmed()));
    return false;
}

void TFormCSL::FvendRequestClick() {
    whileBusy([this] {
        const double price = amountOf(Fprice->text());
        if (!priceReadable(price))
            return;
        reportResult(RequestCashlessVend(m_reader, price, Fitem->value()));
        pollNow();
    });
}

void TFormCSL::FvendCancelClick() {
    whileBusy([this] {
        reportResult(CancelCashlessVend(m_reader));
        pollNow();
    });
}

void TFormCSL::FvendSuccessClick() {
    whileBusy([this] {
        // The charge is booked only once the library has taken the success. With funds of 10.00
        // and 1.50 approved, the text says 1.50 charged and 8.50 left; m_approved then goes to 0
        // so the same approval can't be charged twice. The sums are settled before pollNow, which
        // shows them.
        const int32_t r = CashlessVendSuccess(m_reader, Fitem->value());
        reportResult(r);
        if (r == 0) {
            m_charged += m_approved;
            const int decimals = CSLInfo[size_t(m_reader - 1)].Decimals;
            status->setText(0, m_funds >= 0 ? QStringLiteral("Vend success: %1 charged, %2 left")
                                                  .arg(MoneyText(m_approved, decimals),
                                                       MoneyText(m_funds - m_charged, decimals))
                                            : QStringLiteral("Vend success: %1 charged")
                                                  .arg(MoneyText(m_approved, decimals)));
            m_approved = 0;
        }
        pollNow();
    });
}

void TFormCSL::FvendFailureClick() {
    whileBusy([this] {
        // Adds nothing to m_charged: a vend that failed costs the session nothing.
        reportResult(CashlessVendFailure(m_reader));
        pollNow();
    });
}

void TFormCSL::FsessionCompleteClick() {
    whileBusy([this] {
        reportResult(CashlessSessionComplete(m_reader));
        pollNow();
    });
}

void TFormCSL::FcashSaleClick() {
    whileBusy([this] {
        const double price = amountOf(Fprice->text());
        if (!priceReadable(price))
            return;
        // Leaves the session's sums alone, since the money did not come from the card. The status
        // text is set before the poll, so an event in that poll replaces it.
        const int32_t r = CashlessCashSale(m_reader, price, Fitem->value());
        reportResult(r);
        if (r == 0)
            status->setText(0, QStringLiteral("Cash sale reported: %1, item %2")
                                   .arg(MoneyText(price, CSLInfo[size_t(m_reader - 1)].Decimals))
                                   .arg(Fitem->value()));
        pollNow();
        ShowStat();
    });
}

void TFormCSL::FreaderCancelClick() {
    whileBusy([this] {
        reportResult(CancelCashless(m_reader));
        pollNow();
    });
}
