// Scripted test double of the device library. It implements every operation of Ravlok32.h,
// records each call in order (name, integer arguments, a copy of the record passed in) and answers
// with scripted result codes and records. Tests link it in place of libravlok32.so.
#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string op;
    std::vector<int64_t> args;   // integer arguments in order; a pointer counts as 0 (null) or 1
    std::vector<uint8_t> record; // bytes of the record passed in (for Set*/Dispense*), else empty
    std::string text;            // the text passed to SetCHGDisplay
    double amount = 0;           // the amount passed in to DispenseCHGValue
};

// Forget every call and script: results 0, records zero, texts "text <code>".
void reset();

std::vector<Call> calls();
std::vector<std::string> callNames();
int count(const std::string& op);
void clearCalls();

// Result codes (for the poll operations: the poll word). A queue is used up first, then the
// default.
void setResult(const std::string& op, int32_t code);
void queueResults(const std::string& op, std::initializer_list<int32_t> codes);

// Record contents that an operation copies into the pointer it is given (Get*, GetLast*Poll).
// A queue is used up first, then the default.
void setRecordBytes(const std::string& op, const void* data, size_t size);
void queueRecordBytes(const std::string& op, const void* data, size_t size);
template <class T> void setRecord(const std::string& op, const T& record) {
    setRecordBytes(op, &record, sizeof record);
}
template <class T> void queueRecord(const std::string& op, const T& record) {
    queueRecordBytes(op, &record, sizeof record);
}
template <class T> T recordOf(const Call& call) {
    T out{};
    std::memcpy(&out, call.record.data(), std::min(call.record.size(), sizeof out));
    return out;
}

// What CheckMDB writes for an address (unset addresses: the entry is left as it is).
void setDevice(int32_t address, const TMDBDevice& device);
// GetMDBCredit(mode 0) answers this value.
void setCredit(double credit);
// GetMDBBusState answers this record (zero after reset); its calls are not recorded.
void setBusState(const TMDBBusState& state);
// GetTevoCustomer writes this value (when set).
void setCustomer(int32_t customer);
// DispenseCHGValue leaves this amount in its argument (when set; else the amount stays).
void setAmountOut(double amount);
// GetMDBErrorMessage(code) answers this text.
void setErrorText(int32_t code, const std::string& text);

} // namespace fake
