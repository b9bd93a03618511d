#include "coinvalidator/TevoEvents.h"

#include <array>

namespace {

enum class Kind {
    Coin,           // "Coin n", with ", Slot s" when the detail is given; marks the coin
    Fixed,          // the row's text as it stands
    NumberedReject, // "Reject r", with ", Coin n" when the detail is given
    DeviceError,    // no text; the error code's text goes to panel 2
};

struct TevoEventRow {
    uint32_t bit;
    Kind kind;
    const char* text;
};

// In the order the bits are examined: the numbered reject comes after the plain ones.
constexpr std::array<TevoEventRow, 7> kEventRows{{
    {TEVO_STATUS_COIN_ACCEPTED, Kind::Coin, "Coin "},
    {TEVO_STATUS_RESET, Kind::Fixed, "Reset"},
    {TEVO_STATUS_REJECT, Kind::Fixed, "Reject"},
    {TEVO_STATUS_UNKNOWN, Kind::Fixed, "Unknown"},
    {TEVO_STATUS_NO_RESPONSE, Kind::Fixed, "No-Response time exceeded"},
    {TEVO_STATUS_REJECT_NUMBERED, Kind::NumberedReject, "Reject "},
    {TEVO_STATUS_ERROR, Kind::DeviceError, ""},
}};

} // namespace

TevoEventView DecodeTevoPoll(const TTevoPoll& poll) {
    TevoEventView view;
    for (const TevoEventRow& row : kEventRows) {
        if (!(poll.Status & row.bit))
            continue;
        const QString text = QLatin1String(row.text);
        switch (row.kind) {
        case Kind::Coin:
            view.panel0 = text + QString::number(poll.CoinType);
            if (poll.Detail != 0)
                *view.panel0 += QStringLiteral(", Slot ") + QString::number(poll.Slot);
            if (poll.CoinType >= 0 && poll.CoinType <= 15)
                view.markedCoin = poll.CoinType;
            break;
        case Kind::Fixed:
            view.panel0 = text;
            break;
        case Kind::NumberedReject:
            view.panel0 = text + QString::number(poll.RejectNumber);
            if (poll.Detail != 0)
                *view.panel0 += QStringLiteral(", Coin ") + QString::number(poll.CoinType);
            break;
        case Kind::DeviceError:
            view.errorCode = poll.ErrorCode;
            break;
        }
    }
    return view;
}
