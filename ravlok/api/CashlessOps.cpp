// The cashless readers' exported operations. Every one but the statistics takes the reader's
// number: 1 for the reader at 0x10, 2 for the one at 0x60.
#include "Ravlok32.h"
#include "api/Library.h"
#include "devices/CashlessSession.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

using ravlok::api::Library;
using ravlok::devices::CashlessSession;
using ravlok::devices::Money;

// The bus address (MDB address / 8) of a reader number, or -1.
int busAddressOf(int32_t reader) {
    if (reader == 1)
        return CashlessSession::kFirstAddress >> 3;
    if (reader == 2)
        return CashlessSession::kSecondAddress >> 3;
    return -1;
}

int badReader(int32_t reader) {
    return Library::instance().fail(MDB_ERR_BAD_ARGUMENT,
                                    "cashless reader " + std::to_string(reader) +
                                        ": readers are 1 (0x10) and 2 (0x60)");
}

// Runs op on the reader's session under the library's lock; a failure gets a detail that names
// the reader and the operation.
template <class Op> int32_t withReader(int32_t reader, const char* what, Op op) {
    const int busAddress = busAddressOf(reader);
    if (busAddress < 0)
        return badReader(reader);
    Library& lib = Library::instance();
    auto guard = lib.lock();
    if (const int r = lib.requireOpen())
        return r;
    const std::string kind = reader == 1 ? "cashless reader" : "cashless reader 2";
    CashlessSession* s = lib.sessionAs<CashlessSession>(busAddress);
    if (!s)
        return ravlok::api::noSuchDevice(kind.c_str());
    const int r = op(*s);
    if (r == MDB_OK)
        return MDB_OK;
    return lib.fail(r, kind + ": " + what);
}

// An amount from the ABI: finite and not below 0, else nothing.
std::optional<Money> amountOf(double amount) {
    if (!std::isfinite(amount) || amount < 0)
        return std::nullopt;
    return Money::fromCurrency(amount);
}

int badAmount(const char* what) {
    return Library::instance().fail(MDB_ERR_BAD_ARGUMENT,
                                    std::string(what) + " must be a finite amount of 0 or more");
}

} // namespace

int32_t OpenCashless(int32_t reader) {
    return withReader(reader, "open", [](CashlessSession& s) { return s.open(); });
}

int32_t CloseCashless(int32_t reader) {
    return withReader(reader, "close", [](CashlessSession& s) { return s.close(); });
}

int32_t ResetCashless(int32_t reader) {
    return withReader(reader, "reset", [](CashlessSession& s) { return s.reset(); });
}

int32_t GetCashlessInfo(int32_t reader, TCashlessInfo* info) {
    if (!info)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "GetCashlessInfo needs a TCashlessInfo record");
    return withReader(reader, "reading its set-up",
                      [info](CashlessSession& s) { return s.info(*info); });
}

// A negative price stands for "not known" (FFFF / 0000 on the bus).
int32_t SetCashlessPrices(int32_t reader, double maxPrice, double minPrice) {
    if (std::isnan(maxPrice) || std::isnan(minPrice) || std::isinf(maxPrice) ||
        std::isinf(minPrice))
        return badAmount("a price");
    const std::optional<Money> max =
        maxPrice < 0 ? std::nullopt : std::optional(Money::fromCurrency(maxPrice));
    const std::optional<Money> min =
        minPrice < 0 ? std::nullopt : std::optional(Money::fromCurrency(minPrice));
    return withReader(reader, "SETUP max/min prices (a whole number of its scale?)",
                      [max, min](CashlessSession& s) { return s.setPrices(max, min); });
}

int32_t EnableCashless(int32_t reader, int32_t enable) {
    return withReader(reader, enable ? "READER ENABLE" : "READER DISABLE",
                      [enable](CashlessSession& s) { return s.enable(enable != 0); });
}

int32_t CancelCashless(int32_t reader) {
    return withReader(reader, "READER CANCEL", [](CashlessSession& s) { return s.cancel(); });
}

int32_t RequestCashlessVend(int32_t reader, double price, int32_t item) {
    const std::optional<Money> p = amountOf(price);
    if (!p)
        return badAmount("the price");
    return withReader(reader, "VEND REQUEST",
                      [p, item](CashlessSession& s) { return s.requestVend(*p, item); });
}

int32_t CancelCashlessVend(int32_t reader) {
    return withReader(reader, "VEND CANCEL", [](CashlessSession& s) { return s.cancelVend(); });
}

int32_t CashlessVendSuccess(int32_t reader, int32_t item) {
    return withReader(reader, "VEND SUCCESS",
                      [item](CashlessSession& s) { return s.vendSuccess(item); });
}

int32_t CashlessVendFailure(int32_t reader) {
    return withReader(reader, "VEND FAILURE", [](CashlessSession& s) { return s.vendFailure(); });
}

int32_t CashlessSessionComplete(int32_t reader) {
    return withReader(reader, "SESSION COMPLETE",
                      [](CashlessSession& s) { return s.sessionComplete(); });
}

int32_t CashlessCashSale(int32_t reader, double price, int32_t item) {
    const std::optional<Money> p = amountOf(price);
    if (!p)
        return badAmount("the price");
    return withReader(reader, "CASH SALE",
                      [p, item](CashlessSession& s) { return s.cashSale(*p, item); });
}

int32_t RequestCashlessRevalueLimit(int32_t reader) {
    return withReader(reader, "REVALUE LIMIT REQUEST",
                      [](CashlessSession& s) { return s.requestRevalueLimit(); });
}

int32_t RevalueCashless(int32_t reader, double amount) {
    const std::optional<Money> a = amountOf(amount);
    if (!a)
        return badAmount("the amount");
    return withReader(reader, "REVALUE REQUEST", [a](CashlessSession& s) { return s.revalue(*a); });
}

// A failure never comes back here: it goes into the poll record (CSL_STATUS_ERROR and
// ErrorCode) that GetLastCashlessPoll hands out, with the event bit set.
int32_t PollCashless(int32_t reader) {
    int32_t flags = 0;
    const int r = withReader(reader, "POLL", [&flags](CashlessSession& s) {
        flags = s.poll();
        const TCashlessPoll& last = s.lastPoll();
        if ((last.Status & CSL_STATUS_ERROR) && last.ErrorCode != 0)
            Library::instance().fail(last.ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    return r == MDB_OK ? flags : CSL_POLL_EVENT; // the record says why
}

int32_t GetLastCashlessPoll(int32_t reader, TCashlessPoll* poll) {
    if (!poll)
        return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                        "GetLastCashlessPoll needs a TCashlessPoll record");
    TCashlessPoll record{};
    const int r = withReader(reader, "last POLL", [&record](CashlessSession& s) {
        record = s.lastPoll();
        // The window reads the text right after the record: it must be this record's.
        if ((record.Status & CSL_STATUS_ERROR) && record.ErrorCode != 0)
            Library::instance().fail(record.ErrorCode, s.lastPollDetail());
        return MDB_OK;
    });
    if (r != MDB_OK) {
        record = TCashlessPoll{};
        record.Status = CSL_STATUS_ERROR;
        record.Funds = -1.0f;
        record.ErrorCode = r;
    }
    *poll = record;
    return r;
}

// Works whether the bus is open or not: the statistics belong to the library.
int32_t GetMDBCashlessStat(int32_t reader, TCashlessStat* stat, int32_t mode) {
    if (busAddressOf(reader) < 0)
        return badReader(reader);
    Library& lib = Library::instance();
    if (mode == -1)
        lib.ledger().clearCashlessStat(reader - 1);
    else if (mode != 0)
        return lib.fail(MDB_ERR_BAD_ARGUMENT,
                        "mode " + std::to_string(mode) + ": 0 reads, -1 clears");
    else if (!stat)
        return lib.fail(MDB_ERR_NULL_POINTER, "the statistics need a TCashlessStat record");
    if (stat)
        *stat = lib.ledger().cashlessStat(reader - 1);
    return MDB_OK;
}
