// Polling of the change giver and the decoding of its events.
#include "changer/CHGStatusBits.h"
#include "changer/HandleCHG.h"
#include "changer/HandleCHG_vars.h"

#include "Ravlok32.h"
#include "platform/Messages.h"
#include "platform/Ticks.h"
#include "widgets/StatusPanels.h"

namespace {
// The library needs a moment after a payout before the tubes read right.
constexpr uint32_t kEscrowSettleMs = 200;
} // namespace

void CHGTimerProc() {
    const int32_t r = PollCHG();
    PostToMain(MSG_CHG_TICK);
    if (r & CHG_POLL_CREDIT) {
        PostToMain(MSG_CREDIT);
        PostToMain(MSG_COINSTAT);
    }
}

void TFormCHG::HandleMessage(int message, bool& handled) {
    if (message == MSG_CHG_TICK) {
        handled = true;
        const int32_t r = GetLastCHGPoll(&CHGPoll);
        if (!pollTickReached(r))
            return;
        status->setPollText(2, QString());
        if (r == 0)
            decodePoll();
    } else if (message == MSG_CHG_TUBES) {
        GetCHGTubeStat(&CHGTubes);
        ShowCHGTubes();
        reportResult(CHGDispenseResult);
        handled = true;
    }
}

void TFormCHG::decodePoll() {
    for (const CHGStatusStep& step : CHGStatusSteps) {
        if (!CHGStatusHas(CHGPoll.Status, step))
            continue;
        switch (step.event) {
        case CHGEvent::Coin: {
            const int32_t type = CHGPoll.CoinType;
            MarkCoin(type);
            status->setText(0, QString::fromLatin1(step.text) + QString::number(type));
            // A type outside the 16 tubes has no count to compare or store.
            if (type < 0 || type >= 16)
                break;
            if (CHGTubes.Count[type] == CHGPoll.TubeCount)
                GetCHGTubeStat(&CHGTubes); // the count did not move: ask for the whole status
            else
                CHGTubes.Count[type] = CHGPoll.TubeCount;
            ShowCHGTubes();
            break;
        }
        case CHGEvent::Manual:
            MarkCoin(-1);
            status->setText(0, QString::fromLatin1(step.text));
            GetCHGTubeStat(&CHGTubes);
            ShowCHGTubes();
            break;
        case CHGEvent::EscrowReturn:
            MarkCoin(-1);
            ReturnBLVBill();
            status->setText(0, QString::fromLatin1(step.text));
            returnEscrow();
            break;
        case CHGEvent::Text:
            status->setText(0, QString::fromLatin1(step.text));
            if (step.advice)
                status->holdText(2, QString::fromLatin1(step.advice));
            break;
        case CHGEvent::Error:
            MarkCoin(-1);
            reportResult(CHGPoll.ErrorCode);
            break;
        }
    }
}

// The escrow lever: once the bill validator has given its bill back, the changer pays out what
// credit is left.
void TFormCHG::returnEscrow() {
    double credit = 0;
    GetMDBCredit(&credit, 0);
    DispenseCHGValue(&credit, -1);
    PostToMain(MSG_CREDIT);
    DelayMs(kEscrowSettleMs);
    GetCHGTubeStat(&CHGTubes);
    ShowCHGTubes();
}
