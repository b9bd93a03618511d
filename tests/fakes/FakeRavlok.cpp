/*
 * Takes the place of the device library behind its C functions, so that tests can script the
 * answers and check what was asked. Apart from GetMDBBusState, a call is logged under its function
 * name with its arguments, then answered from the scripts. A test usually calls reset(), sets
 * results and records, runs the code and reads calls() or callNames(). Everything lives in one
 * State shared by the test and the scan thread, and its mutex is held for each access.
 */
#include "FakeRavlok.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace fake {
namespace {

// Results and records are keyed by the function name exactly as it is passed to record(), so a
// script under a misspelt name is never looked up. Devices are keyed by address and texts by error
// code.
struct State {
    std::mutex mutex; // the scan calls CheckMDB from its own thread
    std::vector<Call> calls;
    std::map<std::string, int32_t> results;
    std::map<std::string, std::deque<int32_t>> resultQueues;
    std::map<std::string, std::vector<uint8_t>> records;
    std::map<std::string, std::deque<std::vector<uint8_t>>> recordQueues;
    std::map<int32_t, TMDBDevice> devices;
    std::map<int32_t, std::string> texts;
    double credit = 0;
    // Unset means that the caller's variable is left alone, which a plain 0 could not express. The
    // same goes for amountOut.
    std::optional<int32_t> customer;
    std::optional<double> amountOut;
    // Keeps the text alive after GetMDBErrorMessage has returned a pointer into it.
    std::string lastText;
    TMDBBusState busState{};
};

State& state() {
    // Built on first use, so the order in which static objects of other files are set up does not
    // matter.
    static State s;
    return s;
}

// Queued codes are used up first, then the standing result, then 0. With setResult("PollCHG", 5)
// and queueResults("PollCHG", {1, 2}), four polls return 1, 2, 5 and 5. The caller must hold the
// mutex.
int32_t resultFor(State& s, const std::string& op) {
    auto q = s.resultQueues.find(op);
    if (q != s.resultQueues.end() && !q->second.empty()) {
        int32_t r = q->second.front();
        q->second.pop_front();
        return r;
    }
    auto d = s.results.find(op);
    return d == s.results.end() ? 0 : d->second;
}

// Picks the record in the same order as resultFor picks the code: queue, then standing record. The
// caller must hold the mutex.
void fill(State& s, const std::string& op, void* out, size_t size) {
    // Returning here also keeps a queued record for the next call that has somewhere to put it.
    if (!out)
        return;
    std::vector<uint8_t> bytes;
    auto q = s.recordQueues.find(op);
    if (q != s.recordQueues.end() && !q->second.empty()) {
        bytes = q->second.front();
        q->second.pop_front();
    } else if (auto d = s.records.find(op); d != s.records.end()) {
        bytes = d->second;
    } else {
        return; // nothing scripted: the record stays as the caller had it
    }
    // A scripted record may differ in length from the caller's struct: 3 bytes for a struct of 8
    // give those 3 and five zeros, and extra bytes are cut off.
    std::memset(out, 0, size);
    std::memcpy(out, bytes.data(), std::min(size, bytes.size()));
}

// Records a call and returns its scripted result.
int32_t record(const std::string& op, std::vector<int64_t> args = {}, const void* in = nullptr,
               size_t inSize = 0, void* out = nullptr, size_t outSize = 0) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Call c;
    c.op = op;
    c.args = std::move(args);
    // The input struct is copied byte by byte at the time of the call, so a test can still look at
    // it after the caller's variable is gone.
    if (in)
        c.record.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    s.calls.push_back(std::move(c));
    // Filled whatever the result code is, so a script can pair an error code with a record. The
    // result and record queues advance separately.
    fill(s, op, out, outSize);
    return resultFor(s, op);
}

} // namespace

// Forgets both the log and the scripts, so that nothing set by one test answers calls in the next.
void reset() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
    s.results.clear();
    s.resultQueues.clear();
    s.records.clear();
    s.recordQueues.clear();
    s.devices.clear();
    s.texts.clear();
    s.credit = 0;
    s.customer.reset();
    s.amountOut.reset();
    s.busState = TMDBBusState{};
}

// Returns a copy made under the lock, so a test can walk through it while another thread goes on
// recording.
std::vector<Call> calls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const Call& c : calls())
        names.push_back(c.op);
    return names;
}

int count(const std::string& op) {
    auto all = calls();
    return int(std::count_if(all.begin(), all.end(), [&](const Call& c) { return c.op == op; }));
}

// Clears the log alone; scripted answers and queues stay, which lets a test set up first and then
// check just the calls that follow.
void clearCalls() {
    std::lock_guard lock(state().mutex);
    state().calls.clear();
}

// Stays in force for every later call until it is replaced or reset, but queued codes go before
// it.
void setResult(const std::string& op, int32_t code) {
    std::lock_guard lock(state().mutex);
    state().results[op] = code;
}

// Appends to what is still queued, so two calls in a row add up to one sequence.
void queueResults(const std::string& op, std::initializer_list<int32_t> codes) {
    std::lock_guard lock(state().mutex);
    auto& q = state().resultQueues[op];
    q.insert(q.end(), codes.begin(), codes.end());
}

// The bytes are copied, so the caller's data may go away afterwards.
void setRecordBytes(const std::string& op, const void* data, size_t size) {
    std::lock_guard lock(state().mutex);
    auto p = static_cast<const uint8_t*>(data);
    state().records[op].assign(p, p + size);
}

void queueRecordBytes(const std::string& op, const void* data, size_t size) {
    std::lock_guard lock(state().mutex);
    auto p = static_cast<const uint8_t*>(data);
    state().recordQueues[op].emplace_back(p, p + size);
}

// Replaces an earlier device at this address. CheckMDB's return code is scripted apart from it,
// with setResult.
void setDevice(int32_t address, const TMDBDevice& device) {
    std::lock_guard lock(state().mutex);
    state().devices[address] = device;
}

void setCredit(double credit) {
    std::lock_guard lock(state().mutex);
    state().credit = credit;
}

void setBusState(const TMDBBusState& busState) {
    std::lock_guard lock(state().mutex);
    state().busState = busState;
}

void setCustomer(int32_t customer) {
    std::lock_guard lock(state().mutex);
    state().customer = customer;
}

// The amount DispenseCHGValue writes back to its caller, in place of the one that was asked for.
void setAmountOut(double amount) {
    std::lock_guard lock(state().mutex);
    state().amountOut = amount;
}

void setErrorText(int32_t code, const std::string& text) {
    std::lock_guard lock(state().mutex);
    state().texts[code] = text;
}

} // namespace fake

using fake::record;

namespace {
// Logs whether a pointer was given, not its address, which would differ from run to run and could
// not be compared.
int64_t ptr(const void* p) {
    return p ? 1 : 0;
}
} // namespace

// Cashless readers: amounts go into the call's amount (the first) and, in cents, its arguments.
namespace {
int64_t cents(double amount) {
    // Rounds rather than truncates: 1.15 * 100 comes out just below 115 in a double, and a plain
    // cast would log 114.
    return std::llround(amount * 100);
}
// Logs the call through record() and then adds the amount to that entry.
int32_t withAmount(const std::string& op, std::vector<int64_t> args, double amount) {
    int32_t r = record(op, std::move(args));
    auto& s = fake::state();
    // Locked only after record() has returned, because record() takes the same mutex and a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(s.mutex);
    s.calls.back().amount = amount;
    return r;
}
} // namespace

extern "C" {

int32_t OpenMDB(int32_t port) {
    return record("OpenMDB", {port});
}
// Not recorded: the main window asks it on a timer, which would thread through every sequence.
int32_t GetMDBBusState(TMDBBusState* busState) {
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    if (!busState)
        return MDB_ERR_NULL_POINTER;
    *busState = s.busState;
    return MDB_OK;
}
int32_t CloseMDB(void) {
    return record("CloseMDB");
}
int32_t ResetMDBDevices(void) {
    return record("ResetMDBDevices");
}

int32_t CheckMDB(int32_t address, TMDBDevice* device) {
    int32_t r = record("CheckMDB", {address, ptr(device)});
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    // The device is copied whatever the result code is; for an address without one the caller's
    // struct stays untouched.
    if (auto d = s.devices.find(address); d != s.devices.end() && device)
        *device = d->second;
    return r;
}

int32_t GetMDBCredit(double* credit, int32_t mode) {
    int32_t r = record("GetMDBCredit", {ptr(credit), mode});
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    // Any other mode is logged but leaves the caller's variable alone.
    if (mode == 0 && credit)
        *credit = s.credit;
    return r;
}

int32_t SetAuxPort(uint8_t value, uint8_t mask) {
    return record("SetAuxPort", {value, mask});
}
int32_t OpenMDBDebugWin(void) {
    return record("OpenMDBDebugWin");
}
int32_t CloseMDBDebugWin(void) {
    return record("CloseMDBDebugWin");
}

int32_t GetMDBCoinStat(TMDBStat* stat, int32_t mode) {
    // The record is handed out in mode 0 only. Other modes pass null, so they use up no queued
    // record.
    return record("GetMDBCoinStat", {ptr(stat), mode}, nullptr, 0, mode == 0 ? stat : nullptr,
                  sizeof(TMDBStat));
}
int32_t GetMDBBillStat(TMDBStat* stat, int32_t mode) {
    return record("GetMDBBillStat", {ptr(stat), mode}, nullptr, 0, mode == 0 ? stat : nullptr,
                  sizeof(TMDBStat));
}

int32_t OpenCHG(void) {
    return record("OpenCHG");
}
int32_t CloseCHG(void) {
    return record("CloseCHG");
}
int32_t ResetCHG(void) {
    return record("ResetCHG");
}
int32_t GetCHGInfo(TCHGInfo* info) {
    // With a null info, sizeof *info is still fine, as it is not evaluated; fill() then writes
    // nothing.
    return record("GetCHGInfo", {ptr(info)}, nullptr, 0, info, sizeof *info);
}
int32_t GetCHGTubeStat(TCHGTubeStat* tubes) {
    return record("GetCHGTubeStat", {ptr(tubes)}, nullptr, 0, tubes, sizeof *tubes);
}
int32_t SetCHGCurrent(TCHGCurrent* current) {
    // Here the size does matter for null: the struct is input, so its length is given as 0.
    return record("SetCHGCurrent", {ptr(current)}, current, current ? sizeof *current : 0);
}
int32_t PollCHG(void) {
    return record("PollCHG");
}
int32_t GetLastCHGPoll(TCHGPoll* poll) {
    return record("GetLastCHGPoll", {ptr(poll)}, nullptr, 0, poll, sizeof *poll);
}
int32_t DispenseCHGCoins(TCHGDispense* dispense) {
    return record("DispenseCHGCoins", {ptr(dispense)}, dispense, dispense ? sizeof *dispense : 0);
}
int32_t DispenseCHGValue(double* amount, int32_t force) {
    int32_t r = record("DispenseCHGValue", {ptr(amount), force});
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    if (amount) {
        // The requested amount is logged before it is overwritten. Asked for 2.00 with
        // setAmountOut(1.50), the log holds 2.00 and the caller reads 1.50.
        s.calls.back().amount = *amount;
        if (s.amountOut)
            *amount = *s.amountOut;
    }
    return r;
}
int32_t SetCHGDisplay(int32_t attributes, int32_t x, int32_t y, const char* text) {
    int32_t r = record("SetCHGDisplay", {attributes, x, y, ptr(text)});
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    if (text)
        s.calls.back().text = text;
    return r;
}

int32_t OpenBLV(void) {
    return record("OpenBLV");
}
int32_t CloseBLV(void) {
    return record("CloseBLV");
}
int32_t ResetBLV(void) {
    return record("ResetBLV");
}
int32_t GetBLVInfo(TBLVInfo* info) {
    return record("GetBLVInfo", {ptr(info)}, nullptr, 0, info, sizeof *info);
}
int32_t GetBLVStacker(TBLVStacker* stacker) {
    return record("GetBLVStacker", {ptr(stacker)}, nullptr, 0, stacker, sizeof *stacker);
}
int32_t SetBLVCurrent(TBLVCurrent* current) {
    return record("SetBLVCurrent", {ptr(current)}, current, current ? sizeof *current : 0);
}
int32_t ReturnBLVBill(void) {
    return record("ReturnBLVBill");
}
int32_t StackBLVBill(void) {
    return record("StackBLVBill");
}
int32_t PollBLV(void) {
    return record("PollBLV");
}
int32_t GetLastBLVPoll(TBLVPoll* poll) {
    return record("GetLastBLVPoll", {ptr(poll)}, nullptr, 0, poll, sizeof *poll);
}

int32_t OpenTevo(void) {
    return record("OpenTevo");
}
int32_t CloseTevo(void) {
    return record("CloseTevo");
}
int32_t ResetTevo(void) {
    return record("ResetTevo");
}
int32_t GetTevoInfo(TTevoInfo* info) {
    return record("GetTevoInfo", {ptr(info)}, nullptr, 0, info, sizeof *info);
}
int32_t GetTevoCurrent(TTevoCurrent* current) {
    return record("GetTevoCurrent", {ptr(current)}, nullptr, 0, current, sizeof *current);
}
int32_t SetTevoCurrent(TTevoCurrent* current) {
    return record("SetTevoCurrent", {ptr(current)}, current, current ? sizeof *current : 0);
}
int32_t GetTevoCustomer(int32_t* customer) {
    int32_t r = record("GetTevoCustomer", {ptr(customer)});
    auto& s = fake::state();
    std::lock_guard lock(s.mutex);
    // Without setCustomer the caller's value stays as it was, though the call is logged and
    // returns its scripted code.
    if (customer && s.customer)
        *customer = *s.customer;
    return r;
}
int32_t PollTevo(void) {
    return record("PollTevo");
}
int32_t GetLastTevoPoll(TTevoPoll* poll) {
    return record("GetLastTevoPoll", {ptr(poll)}, nullptr, 0, poll, sizeof *poll);
}

int32_t OpenCashless(int32_t reader) {
    return record("OpenCashless", {reader});
}
int32_t CloseCashless(int32_t reader) {
    return record("CloseCashless", {reader});
}
int32_t ResetCashless(int32_t reader) {
    return record("ResetCashless", {reader});
}
int32_t GetCashlessInfo(int32_t reader, TCashlessInfo* info) {
    return record("GetCashlessInfo", {reader, ptr(info)}, nullptr, 0, info, sizeof *info);
}
int32_t SetCashlessPrices(int32_t reader, double maxPrice, double minPrice) {
    // The log gets both prices in cents as arguments, but only maxPrice as the amount.
    return withAmount("SetCashlessPrices", {reader, cents(maxPrice), cents(minPrice)}, maxPrice);
}
int32_t EnableCashless(int32_t reader, int32_t enable) {
    return record("EnableCashless", {reader, enable});
}
int32_t CancelCashless(int32_t reader) {
    return record("CancelCashless", {reader});
}
int32_t RequestCashlessVend(int32_t reader, double price, int32_t item) {
    return withAmount("RequestCashlessVend", {reader, cents(price), item}, price);
}
int32_t CancelCashlessVend(int32_t reader) {
    return record("CancelCashlessVend", {reader});
}
int32_t CashlessVendSuccess(int32_t reader, int32_t item) {
    return record("CashlessVendSuccess", {reader, item});
}
int32_t CashlessVendFailure(int32_t reader) {
    return record("CashlessVendFailure", {reader});
}
int32_t CashlessSessionComplete(int32_t reader) {
    return record("CashlessSessionComplete", {reader});
}
int32_t CashlessCashSale(int32_t reader, double price, int32_t item) {
    return withAmount("CashlessCashSale", {reader, cents(price), item}, price);
}
int32_t RequestCashlessRevalueLimit(int32_t reader) {
    return record("RequestCashlessRevalueLimit", {reader});
}
int32_t RevalueCashless(int32_t reader, double amount) {
    return withAmount("RevalueCashless", {reader, cents(amount)}, amount);
}
int32_t PollCashless(int32_t reader) {
    return record("PollCashless", {reader});
}
int32_t GetLastCashlessPoll(int32_t reader, TCashlessPoll* poll) {
    return record("GetLastCashlessPoll", {reader, ptr(poll)}, nullptr, 0, poll, sizeof *poll);
}
int32_t GetMDBCashlessStat(int32_t reader, TCashlessStat* stat, int32_t mode) {
    // Unlike the coin and bill statistics, the record is filled in every mode.
    return record("GetMDBCashlessStat", {reader, ptr(stat), mode}, nullptr, 0, stat,
                  stat ? sizeof *stat : 0);
}

// Logs its entry directly, since it returns a text and has no result code to script. A code
// without a set text gives a predictable one, such as "text 7" for 7.
const char* GetMDBErrorMessage(int32_t code) {
    auto& s = fake::state();
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back({"GetMDBErrorMessage", {code}, {}, {}, 0});
        auto t = s.texts.find(code);
        s.lastText = t != s.texts.end() ? t->second : "text " + std::to_string(code);
    }
    // The pointer is good until the next call, which overwrites lastText.
    return s.lastText.c_str();
}

} // extern "C"
