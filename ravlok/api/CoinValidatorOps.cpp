// The coin validator's exported operations.
#include "Ravlok32.h"
#include "api/SessionAccess.h"
#include "devices/CoinValidatorSession.h"

using ravlok::api::missing;
using ravlok::api::withSession;
using ravlok::devices::CoinValidatorSession;

// The session checks open itself: reading info and settings works without.

int32_t OpenTevo(void) {
    return withSession<CoinValidatorSession>("open",
                                             [](CoinValidatorSession& s) { return s.open(); });
}

int32_t CloseTevo(void) {
    return withSession<CoinValidatorSession>("close",
                                             [](CoinValidatorSession& s) { return s.close(); });
}

int32_t ResetTevo(void) {
    return withSession<CoinValidatorSession>("reset",
                                             [](CoinValidatorSession& s) { return s.reset(); });
}

// The window passes a 176-byte buffer; the record is exactly that long.
int32_t GetTevoInfo(TTevoInfo* info) {
    if (!info)
        return missing("GetTevoInfo", "a TTevoInfo record");
    return withSession<CoinValidatorSession>(
        "reading setup and identification",
        [info](CoinValidatorSession& s) { return s.info(*info); });
}

int32_t GetTevoCurrent(TTevoCurrent* current) {
    if (!current)
        return missing("GetTevoCurrent", "a TTevoCurrent record");
    return withSession<CoinValidatorSession>(
        "reading the settings", [current](CoinValidatorSession& s) {
            TTevoCurrent read{};
            const int r = s.readSettings(read);
            if (r == MDB_OK)
                *current = read; // the caller's record stays as it was when reading fails
            return r;
        });
}

int32_t SetTevoCurrent(TTevoCurrent* current) {
    if (!current)
        return missing("SetTevoCurrent", "a TTevoCurrent record");
    return withSession<CoinValidatorSession>(
        "writing the settings",
        [current](CoinValidatorSession& s) { return s.writeSettings(*current); });
}

int32_t GetTevoCustomer(int32_t* customer) {
    if (!customer)
        return missing("GetTevoCustomer", "a place for the customer code");
    return withSession<CoinValidatorSession>(
        "reading the customer code",
        [customer](CoinValidatorSession& s) { return s.customer(*customer); });
}

// 0 = nothing to report, 1 = an event that changed the credit, 2 = any other event. A failure is
// an event too: it goes into the record that GetLastTevoPoll hands out (TEVO_STATUS_ERROR and
// ErrorCode), never into the result, where code 1 would read as a credit change.
int32_t PollTevo(void) {
    int32_t result = 0;
    withSession<CoinValidatorSession>("POLL", [&result](CoinValidatorSession& s) {
        result = s.poll();
        ravlok::api::keepRecordText(s.lastPoll().ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    return result;
}

int32_t GetLastTevoPoll(TTevoPoll* poll) {
    if (!poll)
        return missing("GetLastTevoPoll", "a TTevoPoll record");
    TTevoPoll record{};
    const int r =
        withSession<CoinValidatorSession>("last POLL", [&record](CoinValidatorSession& s) {
            record = s.lastPoll();
            ravlok::api::keepRecordText(record.ErrorCode, s.lastPollDetail());
            return MDB_OK;
        });
    // Without a bus or a validator, the record says why.
    if (r != MDB_OK)
        record = TTevoPoll{TEVO_STATUS_ERROR, -1, -1, 0, 0, r};
    *poll = record;
    return r;
}
