/*
 * Puts a cashless poll record into words. CSLEventText walks a table of status bits and words the
 * first one it finds set, adding the amount, token or error code that belongs to it. CSLStateText
 * goes by the record's State instead, so it has an answer even when no event came. Neither keeps
 * anything between calls, and amounts are written with the decimals the caller passes.
 */
#include "cashless/CSLEvents.h"

#include "widgets/Texts.h"

#include <QStringList>

namespace {

// One line per status bit; the first bit set in a record gives its text.
struct EventRow {
    uint32_t bit;
    const char* text;
};

// The order of the rows is their priority: a record with both CSL_STATUS_JUST_RESET and
// CSL_STATUS_CONFIG set reads "Reader reset; set up again", and the second bit goes unmentioned.
const EventRow kEvents[] = {
    {CSL_STATUS_JUST_RESET, "Reader reset; set up again"},
    {CSL_STATUS_CONFIG, "Reader config data"},
    {CSL_STATUS_DISPLAY, "Display request"},
    {CSL_STATUS_BEGIN_SESSION, "Session begins"},
    {CSL_STATUS_SESSION_CANCEL, "Session cancelled at the reader"},
    {CSL_STATUS_VEND_APPROVED, "Vend approved"},
    {CSL_STATUS_VEND_DENIED, "Vend denied"},
    {CSL_STATUS_END_SESSION, "Session ended"},
    {CSL_STATUS_CANCELLED, "Reader cancelled"},
    {CSL_STATUS_PERIPHERAL_ID, "Identification"},
    {CSL_STATUS_MALFUNCTION, "Reader error"},
    {CSL_STATUS_OUT_OF_SEQUENCE, "Command out of sequence; reader reset"},
    {CSL_STATUS_REVALUE_APPROVED, "Revalue approved"},
    {CSL_STATUS_REVALUE_DENIED, "Revalue denied"},
    {CSL_STATUS_REVALUE_LIMIT, "Revalue limit"},
    {CSL_STATUS_TIME_REQUEST, "Date and time requested"},
    {CSL_STATUS_UNKNOWN, "Unknown message"},
    {CSL_STATUS_NO_RESPONSE, "No response"},
};

// The kinds of MALFUNCTION/ERROR codes, by their high nibble.
const char* const kErrorKinds[16] = {
    "payment media error",
    "invalid payment media",
    "tamper",
    "manufacturer defined",
    "communications error",
    "reader requires service",
    "unassigned",
    "manufacturer defined",
    "reader failure",
    "communications error, reader not working",
    "payment media jammed",
    "manufacturer defined",
    "refund error: credit lost",
    "unassigned",
    "unassigned",
    "unassigned",
};

QString amount(float value, int decimals) {
    return MoneyText(value, decimals);
}

// Two upper-case digits of the low byte, padded with a zero: 10 gives "0A".
QString hex2(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The mask keeps the index within the 16 rows whatever the code. 0x25 gives 2, "tamper".
QString CSLErrorKind(int readerError) {
    return QLatin1String(kErrorKinds[(readerError >> 4) & 0x0F]);
}

QString CSLEventText(const TCashlessPoll& poll, int decimals) {
    for (const EventRow& row : kEvents) {
        if (!(poll.Status & row.bit))
            continue;
        QString text = QLatin1String(row.text);
        // Details are added by bit. Negative funds stand for "not known" and must not be shown as
        // an amount; a token approval has no amount to show. A malfunction with code 0xA3 reads
        // "Reader error A3: payment media jammed".
        if (row.bit == CSL_STATUS_BEGIN_SESSION)
            text += poll.Funds < 0 ? QStringLiteral(": funds not known")
                                   : QStringLiteral(": funds ") + amount(poll.Funds, decimals);
        else if (row.bit == CSL_STATUS_VEND_APPROVED)
            text += poll.Token ? QStringLiteral(": token")
                               : QStringLiteral(": ") + amount(poll.Amount, decimals);
        else if (row.bit == CSL_STATUS_REVALUE_LIMIT)
            text += QStringLiteral(": ") + amount(poll.Amount, decimals);
        else if (row.bit == CSL_STATUS_MALFUNCTION)
            text += QStringLiteral(" ") + hex2(poll.ReaderError) + QStringLiteral(": ") +
                    CSLErrorKind(poll.ReaderError);
        else if (row.bit == CSL_STATUS_OUT_OF_SEQUENCE && poll.ReaderState != 0)
            text += QStringLiteral(" (reader state %1)").arg(poll.ReaderState);
        // Added last, so that it follows the details of whichever event was found.
        if (poll.Status & CSL_STATUS_REPEAT)
            text += QStringLiteral(" (repeated; counted once)");
        return text;
    }
    // No row matched; the caller tests for the empty text and leaves its status bar as it is.
    return {};
}

// A State without a case of its own reads "unknown", so a new state needs a case here.
QString CSLStateText(const TCashlessPoll& poll, int decimals) {
    switch (poll.State) {
    case CSL_STATE_INACTIVE:
        return QStringLiteral("inactive");
    case CSL_STATE_DISABLED:
        return QStringLiteral("disabled");
    case CSL_STATE_ENABLED:
        return QStringLiteral("idle, waiting for a card");
    case CSL_STATE_SESSION:
        return poll.Funds < 0
                   ? QStringLiteral("session open, funds not known")
                   : QStringLiteral("session open, funds ") + amount(poll.Funds, decimals);
    case CSL_STATE_VEND_REQUESTED:
        return QStringLiteral("vend requested, waiting for the reader");
    case CSL_STATE_VEND_APPROVED:
        return poll.Token ? QStringLiteral("vend approved: token; dispense now")
                          : QStringLiteral("vend approved: ") + amount(poll.Amount, decimals) +
                                QStringLiteral("; dispense now");
    case CSL_STATE_VEND_DENIED:
        return QStringLiteral("vend denied");
    case CSL_STATE_ENDING:
        return QStringLiteral("ending the session");
    case CSL_STATE_REVALUE:
        return QStringLiteral("revalue requested");
    default:
        return QStringLiteral("unknown");
    }
}
