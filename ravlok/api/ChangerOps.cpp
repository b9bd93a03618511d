// The change giver's exported operations.
#include "Ravlok32.h"
#include "api/SessionAccess.h"
#include "devices/ChangerSession.h"

#include <cstring>

using ravlok::api::missing;
using ravlok::api::Need;
using ravlok::api::withSession;
using ravlok::devices::ChangerSession;

// Everything but open and close needs the window to have opened the changer.

int32_t OpenCHG(void) {
    // Open and close leave out Need::Opened, which the other operations here pass.
    return withSession<ChangerSession>("open", [](ChangerSession& s) { return s.open(); });
}

int32_t CloseCHG(void) {
    return withSession<ChangerSession>("close", [](ChangerSession& s) { return s.close(); });
}

int32_t ResetCHG(void) {
    return withSession<ChangerSession>(
        "reset", [](ChangerSession& s) { return s.start(); }, Need::Opened);
}

int32_t GetCHGInfo(TCHGInfo* info) {
    // The pointer is checked before withSession, so the lambda can dereference it without a test
    // of its own.
    if (!info)
        return missing("GetCHGInfo", "a TCHGInfo record");
    return withSession<ChangerSession>(
        "reading setup and identification", [info](ChangerSession& s) { return s.info(*info); },
        Need::Opened);
}

int32_t GetCHGTubeStat(TCHGTubeStat* tubes) {
    if (!tubes)
        return missing("GetCHGTubeStat", "a TCHGTubeStat record");
    return withSession<ChangerSession>(
        "reading the tubes", [tubes](ChangerSession& s) { return s.tubes(*tubes); }, Need::Opened);
}

int32_t SetCHGCurrent(TCHGCurrent* current) {
    if (!current)
        return missing("SetCHGCurrent", "a TCHGCurrent record");
    return withSession<ChangerSession>(
        "sending the coin enables", [current](ChangerSession& s) { return s.setCurrent(*current); },
        Need::Opened);
}

int32_t PollCHG(void) {
    // The caller gets what poll() returned, not withSession's status. If the lambda does not run,
    // result keeps this 0.
    int32_t result = 0; // nothing happened; GetLastCHGPoll says why
    withSession<ChangerSession>(
        "POLL",
        [&result](ChangerSession& s) {
            result = s.poll();
            // This has to follow poll(), so that the code and the detail belong to this poll and
            // not to the one before.
            ravlok::api::keepRecordText(s.lastPoll().ErrorCode, s.lastPollDetail());
            // An event from the changer is no failure of the operation, so the lambda answers
            // MDB_OK whatever poll() returned.
            return MDB_OK;
        },
        Need::Opened);
    return result;
}

int32_t GetLastCHGPoll(TCHGPoll* poll) {
    if (!poll)
        return missing("GetLastCHGPoll", "a TCHGPoll record");
    return withSession<ChangerSession>(
        "last POLL",
        [poll](ChangerSession& s) {
            *poll = s.lastPoll();
            ravlok::api::keepRecordText(poll->ErrorCode, s.lastPollDetail());
            return MDB_OK;
        },
        Need::Opened);
}

int32_t DispenseCHGCoins(TCHGDispense* dispense) {
    if (!dispense)
        return missing("DispenseCHGCoins", "a TCHGDispense record");
    return withSession<ChangerSession>(
        "paying out coins", [dispense](ChangerSession& s) { return s.dispenseCoins(*dispense); },
        Need::Opened);
}

int32_t DispenseCHGValue(double* amount, int32_t force) {
    if (!amount)
        return missing("DispenseCHGValue", "a place for the amount");
    // amount is input and output at once, so the asked value is saved before the zeroing and put
    // back inside the lambda. If 2.50 is asked and the lambda does not run, the caller reads 0,
    // not 2.50.
    const double asked = *amount;
    *amount = 0; // nothing was paid until the changer says otherwise
    return withSession<ChangerSession>(
        "paying out an amount",
        [amount, asked, force](ChangerSession& s) {
            *amount = asked;
            // Any nonzero force counts as true, so 1 and -1 act alike.
            return s.dispenseValue(*amount, force != 0);
        },
        Need::Opened);
}

int32_t SetCHGDisplay(int32_t attributes, int32_t x, int32_t y, const char* text) {
    if (!text)
        return missing("SetCHGDisplay", "a text");
    // Read no further than a 256-byte buffer reaches.
    const size_t length = strnlen(text, ChangerSession::kMaxDisplayText + 1);
    // A text over the limit gives a length of kMaxDisplayText + 1, which keeps it distinct from
    // one exactly at the limit.
    return withSession<ChangerSession>(
        "writing the display",
        [=](ChangerSession& s) {
            // The view borrows the caller's buffer and carries its length, because a long text may
            // have no terminator within that range.
            return s.writeDisplay(attributes, x, y, std::string_view(text, length));
        },
        Need::Opened);
}
