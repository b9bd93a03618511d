// The coin validator's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"
#include "devices/CoinValidatorSession.h"

#include <string>

namespace {

using ravlok::api::Library;
using ravlok::devices::CoinValidatorSession;

constexpr int kBusAddress = CoinValidatorSession::kAddress >> 3;

// Runs op on the validator's session under the library's lock; a failure keeps the session's
// text for GetMDBErrorMessage.
template <class Op> int32_t withSession(Op op) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    if (const int r = lib.requireOpen())
        return r;
    CoinValidatorSession* s = lib.sessionAs<CoinValidatorSession>(kBusAddress);
    if (!s)
        return lib.fail(MDB_ERR_NO_DEVICE,
                        "no usable coin validator on the bus (bus address 15); scan the bus first");
    const int r = op(*s);
    return r == MDB_OK ? MDB_OK : lib.fail(r, s->detail());
}

int32_t noRecord(const char* operation, const char* record) {
    return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                    std::string(operation) + " needs a " + record + " record");
}

} // namespace

int32_t OpenTevo(void) {
    return withSession([](CoinValidatorSession& s) { return s.open(); });
}

int32_t CloseTevo(void) {
    return withSession([](CoinValidatorSession& s) { return s.close(); });
}

int32_t ResetTevo(void) {
    return withSession([](CoinValidatorSession& s) { return s.reset(); });
}

// The window passes a 176-byte buffer; the record is exactly that long.
int32_t GetTevoInfo(TTevoInfo* info) {
    if (!info)
        return noRecord("GetTevoInfo", "TTevoInfo");
    return withSession([info](CoinValidatorSession& s) { return s.info(*info); });
}

int32_t GetTevoCurrent(TTevoCurrent* current) {
    if (!current)
        return noRecord("GetTevoCurrent", "TTevoCurrent");
    return withSession([current](CoinValidatorSession& s) {
        TTevoCurrent read{};
        const int r = s.readSettings(read);
        if (r == MDB_OK)
            *current = read; // the caller's record stays as it was when reading fails
        return r;
    });
}

int32_t SetTevoCurrent(TTevoCurrent* current) {
    if (!current)
        return noRecord("SetTevoCurrent", "TTevoCurrent");
    return withSession([current](CoinValidatorSession& s) { return s.writeSettings(*current); });
}

int32_t GetTevoCustomer(int32_t* customer) {
    if (!customer)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "GetTevoCustomer needs a place for the customer code");
    return withSession([customer](CoinValidatorSession& s) { return s.customer(*customer); });
}

// 0 = nothing to report, 1 = an event that changed the credit, 2 = any other event. A failure is
// an event too: it goes into the record that GetLastTevoPoll hands out (bit 28 and ErrorCode),
// never into the result, where code 1 would read as a credit change.
int32_t PollTevo(void) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    if (!lib.isOpen())
        return 0;
    auto* s = lib.sessionAs<CoinValidatorSession>(kBusAddress);
    if (!s)
        return 0;
    const int32_t result = s->poll();
    const TTevoPoll& last = s->lastPoll();
    if (last.ErrorCode != 0)
        lib.fail(last.ErrorCode, s->lastPollDetail());
    return result;
}

int32_t GetLastTevoPoll(TTevoPoll* poll) {
    if (!poll)
        return noRecord("GetLastTevoPoll", "TTevoPoll");
    TTevoPoll record{};
    const int r = withSession([&record](CoinValidatorSession& s) {
        record = s.lastPoll();
        // The window reads the text right after the record: it must be this record's, even when
        // another device failed with the same code in between.
        if (record.ErrorCode != 0)
            Library::instance().fail(record.ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    // Without a bus or a validator, the record says why.
    if (r != MDB_OK)
        record = TTevoPoll{ravlok::devices::tevo::kError, -1, -1, 0, 0, r};
    *poll = record;
    return r;
}
