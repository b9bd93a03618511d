// The cashless readers' exported operations. Every one takes the reader's number first: 1 for
// the reader at 0x10, 2 for the one at 0x60. The session checks open and the session's step
// itself, with a text that names them.
#include "Ravlok32.h"
#include "api/SessionAccess.h"
#include "devices/CashlessSession.h"

#include <cmath>
#include <optional>
#include <string>

using ravlok::api::missing;
using ravlok::api::Need;
using ravlok::api::withSession;
using ravlok::devices::CashlessReader;
using ravlok::devices::CashlessSession;
using ravlok::devices::Money;

namespace {

bool knownReader(int32_t reader) {
    return reader == 1 || reader == 2;
}

int badReader(int32_t reader) {
    return ravlok::api::Library::instance().fail(MDB_ERR_BAD_ARGUMENT,
                                                 "cashless reader " + std::to_string(reader) +
                                                     ": readers are 1 (0x10) and 2 (0x60)");
}

// withSession on the reader's session type; op takes the common CashlessSession. Every
// operation but open, close and the poll needs the reader opened first.
template <class Op>
int32_t withReader(int32_t reader, const char* what, Op op, Need need = Need::Opened) {
    if (reader == 1)
        return withSession<CashlessReader<1>>(
            what, [&op](CashlessSession& s) { return op(s); }, need);
    if (reader == 2)
        return withSession<CashlessReader<2>>(
            what, [&op](CashlessSession& s) { return op(s); }, need);
    return badReader(reader);
}

// An amount from the ABI: finite and not below 0, else nothing.
std::optional<Money> amountOf(double amount) {
    if (!std::isfinite(amount) || amount < 0)
        return std::nullopt;
    return Money::fromCurrency(amount);
}

int badAmount(const char* what) {
    return ravlok::api::Library::instance().fail(
        MDB_ERR_BAD_ARGUMENT, std::string(what) + " must be a finite amount of 0 or more");
}

} // namespace

int32_t OpenCashless(int32_t reader) {
    return withReader(
        reader, "open", [](CashlessSession& s) { return s.open(); }, Need::Found);
}

int32_t CloseCashless(int32_t reader) {
    return withReader(
        reader, "close", [](CashlessSession& s) { return s.close(); }, Need::Found);
}

int32_t ResetCashless(int32_t reader) {
    return withReader(reader, "reset", [](CashlessSession& s) { return s.reset(); });
}

int32_t GetCashlessInfo(int32_t reader, TCashlessInfo* info) {
    if (!info)
        return missing("GetCashlessInfo", "a TCashlessInfo record");
    return withReader(reader, "reading its set-up",
                      [info](CashlessSession& s) { return s.info(*info); });
}

// A negative price stands for "not known" (FFFF / 0000 on the bus).
int32_t SetCashlessPrices(int32_t reader, double maxPrice, double minPrice) {
    if (!std::isfinite(maxPrice) || !std::isfinite(minPrice))
        return badAmount("a price");
    const std::optional<Money> max =
        maxPrice < 0 ? std::nullopt : std::optional(Money::fromCurrency(maxPrice));
    const std::optional<Money> min =
        minPrice < 0 ? std::nullopt : std::optional(Money::fromCurrency(minPrice));
    return withReader(reader, "SETUP max/min prices",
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
        return knownReader(reader) ? badAmount("the price") : badReader(reader);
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
        return knownReader(reader) ? badAmount("the price") : badReader(reader);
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
        return knownReader(reader) ? badAmount("the amount") : badReader(reader);
    return withReader(reader, "REVALUE REQUEST", [a](CashlessSession& s) { return s.revalue(*a); });
}

// A failure never comes back here: it goes into the poll record (CSL_STATUS_ERROR and
// ErrorCode) that GetLastCashlessPoll hands out, with CSL_POLL_EVENT set.
int32_t PollCashless(int32_t reader) {
    int32_t flags = 0;
    const int r = withReader(
        reader, "POLL",
        [&flags](CashlessSession& s) {
            flags = s.poll();
            ravlok::api::keepRecordText(s.lastPoll().ErrorCode, s.lastPollDetail());
            return MDB_OK;
        },
        Need::Found);                            // before OpenCashless the record says so
    return r == MDB_OK ? flags : CSL_POLL_EVENT; // the record says why
}

int32_t GetLastCashlessPoll(int32_t reader, TCashlessPoll* poll) {
    if (!poll)
        return missing("GetLastCashlessPoll", "a TCashlessPoll record");
    TCashlessPoll record{};
    const int r = withReader(
        reader, "last POLL",
        [&record](CashlessSession& s) {
            record = s.lastPoll();
            ravlok::api::keepRecordText(record.ErrorCode, s.lastPollDetail());
            return MDB_OK;
        },
        Need::Found);
    // Without a bus or a reader, the record says why.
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
    if (!knownReader(reader))
        return badReader(reader);
    auto& ledger = ravlok::api::Library::instance().ledger();
    if (mode == -1)
        ledger.clearCashlessStat(reader - 1);
    else if (mode != 0)
        return ravlok::api::Library::instance().fail(
            MDB_ERR_BAD_ARGUMENT, "mode " + std::to_string(mode) + ": 0 reads, -1 clears");
    else if (!stat)
        return missing("GetMDBCashlessStat", "a TCashlessStat record");
    if (stat)
        *stat = ledger.cashlessStat(reader - 1);
    return MDB_OK;
}
