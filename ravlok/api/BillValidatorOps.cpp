// The bill validator's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorSession.h"

#include <string>

namespace {

using ravlok::api::Library;
using ravlok::devices::BillValidatorSession;

constexpr const char* kKind = "bill validator";
constexpr int kBusAddress = BillValidatorSession::kAddress >> 3;

// Runs op on the validator's session under the library's lock; a failure gets a detail that
// names the operation.
template <class Op> int32_t withSession(const char* what, Op op) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    if (const int r = lib.requireOpen())
        return r;
    BillValidatorSession* s = lib.sessionAs<BillValidatorSession>(kBusAddress);
    if (!s)
        return ravlok::api::noSuchDevice(kKind);
    const int r = op(*s);
    if (r == MDB_OK)
        return MDB_OK;
    return lib.fail(r, std::string(kKind) + ": " + what);
}

} // namespace

int32_t OpenBLV(void) {
    return withSession("open", [](BillValidatorSession& s) { return s.open(); });
}

int32_t CloseBLV(void) {
    return withSession("close", [](BillValidatorSession& s) { return s.close(); });
}

int32_t ResetBLV(void) {
    return withSession("reset", [](BillValidatorSession& s) { return s.reset(); });
}

int32_t GetBLVInfo(TBLVInfo* info) {
    if (!info)
        return Library::instance().fail(MDB_ERR_NULL_POINTER, "GetBLVInfo needs a TBLVInfo record");
    return withSession("reading setup and identification",
                       [info](BillValidatorSession& s) { return s.info(*info); });
}

int32_t GetBLVStacker(TBLVStacker* stacker) {
    if (!stacker)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "GetBLVStacker needs a TBLVStacker record");
    return withSession("reading the stacker",
                       [stacker](BillValidatorSession& s) { return s.stacker(*stacker); });
}

int32_t SetBLVCurrent(TBLVCurrent* current) {
    if (!current)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "SetBLVCurrent needs a TBLVCurrent record");
    return withSession("sending the bill enables",
                       [current](BillValidatorSession& s) { return s.setCurrent(*current); });
}

int32_t ReturnBLVBill(void) {
    return withSession("returning the escrow bill",
                       [](BillValidatorSession& s) { return s.escrow(false); });
}

int32_t StackBLVBill(void) {
    return withSession("stacking the escrow bill",
                       [](BillValidatorSession& s) { return s.escrow(true); });
}

// The window reads only bit 0 of the result, so a failure is never returned here: it goes into
// the poll record (bit 28 and ErrorCode) that GetLastBLVPoll hands out.
int32_t PollBLV(void) {
    int32_t word = 0;
    withSession("POLL", [&word](BillValidatorSession& s) {
        word = s.poll();
        const TBLVPoll& last = s.lastPoll();
        if ((last.Status & ravlok::devices::blvbits::kError) && last.ErrorCode != 0)
            Library::instance().fail(last.ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    return word;
}

int32_t GetLastBLVPoll(TBLVPoll* poll) {
    if (!poll)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "GetLastBLVPoll needs a TBLVPoll record");
    TBLVPoll record{};
    const int r = withSession("last POLL", [&record](BillValidatorSession& s) {
        record = s.lastPoll();
        // The window reads the text right after the record: it must be this record's.
        if ((record.Status & ravlok::devices::blvbits::kError) && record.ErrorCode != 0)
            Library::instance().fail(record.ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    // Without a bus or a validator, the record says why.
    if (r != MDB_OK)
        record = TBLVPoll{ravlok::devices::blvbits::kError, -1, -1, r};
    *poll = record;
    return r;
}
