// The bill validator's exported operations.
#include "Ravlok32.h"
#include "api/SessionAccess.h"
#include "devices/BillValidatorSession.h"

using ravlok::api::missing;
using ravlok::api::withSession;
using ravlok::devices::BillValidatorSession;

// The session checks open itself: reading info and stacker works without.

int32_t OpenBLV(void) {
    return withSession<BillValidatorSession>("open",
                                             [](BillValidatorSession& s) { return s.open(); });
}

int32_t CloseBLV(void) {
    return withSession<BillValidatorSession>("close",
                                             [](BillValidatorSession& s) { return s.close(); });
}

int32_t ResetBLV(void) {
    return withSession<BillValidatorSession>("reset",
                                             [](BillValidatorSession& s) { return s.reset(); });
}

int32_t GetBLVInfo(TBLVInfo* info) {
    // Tested before the session is looked up, so a null record gets its own error whatever state
    // the bus is in, and the lambda can dereference info.
    if (!info)
        return missing("GetBLVInfo", "a TBLVInfo record");
    return withSession<BillValidatorSession>(
        "reading setup and identification",
        [info](BillValidatorSession& s) { return s.info(*info); });
}

int32_t GetBLVStacker(TBLVStacker* stacker) {
    if (!stacker)
        return missing("GetBLVStacker", "a TBLVStacker record");
    return withSession<BillValidatorSession>(
        "reading the stacker", [stacker](BillValidatorSession& s) { return s.stacker(*stacker); });
}

int32_t SetBLVCurrent(TBLVCurrent* current) {
    if (!current)
        return missing("SetBLVCurrent", "a TBLVCurrent record");
    return withSession<BillValidatorSession>(
        "sending the bill enables",
        [current](BillValidatorSession& s) { return s.setCurrent(*current); });
}

// Shares escrow() with StackBLVBill: false gives the held bill back, true stacks it.
int32_t ReturnBLVBill(void) {
    return withSession<BillValidatorSession>(
        "returning the escrow bill", [](BillValidatorSession& s) { return s.escrow(false); });
}

int32_t StackBLVBill(void) {
    return withSession<BillValidatorSession>(
        "stacking the escrow bill", [](BillValidatorSession& s) { return s.escrow(true); });
}

// The window reads only bit 0 of the result, so a failure is never returned here: it goes into
// the poll record (BLV_STATUS_ERROR and ErrorCode) that GetLastBLVPoll hands out.
int32_t PollBLV(void) {
    // Remains 0 if withSession fails before the lambda runs, so the caller sees bit 0 clear;
    // GetLastBLVPoll then reports the reason.
    int32_t word = 0;
    withSession<BillValidatorSession>("POLL", [&word](BillValidatorSession& s) {
        word = s.poll();
        // Has to follow poll(), so that the code and its detail text belong to the POLL just made.
        ravlok::api::keepRecordText(s.lastPoll().ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    return word;
}

int32_t GetLastBLVPoll(TBLVPoll* poll) {
    if (!poll)
        return missing("GetLastBLVPoll", "a TBLVPoll record");
    // Filled locally and copied out once at the end, so past the null check *poll is written on
    // success and failure alike.
    TBLVPoll record{};
    const int r =
        withSession<BillValidatorSession>("last POLL", [&record](BillValidatorSession& s) {
            record = s.lastPoll();
            ravlok::api::keepRecordText(record.ErrorCode, s.lastPollDetail());
            return MDB_OK;
        });
    // Without a bus or a validator, the record says why.
    if (r != MDB_OK)
        record = TBLVPoll{BLV_STATUS_ERROR, -1, -1, r};
    *poll = record;
    // Tells whether the session could be reached, not whether the POLL worked: after a failed POLL
    // this is still MDB_OK, and the failure is in the record's ErrorCode. Without a session, the
    // result and ErrorCode are the same code.
    return r;
}
