#pragma once

#include "Ravlok32.h"
#include "api/Library.h"

#include <string>

namespace ravlok::api {

// What an operation needs of its device besides the open bus and the scan.
enum class Need { Found, Opened };

// The session of kind T for an operation: the bus open, the device found by the scan and, when
// need says so, opened by its window. Otherwise null, with result set and its text kept. Call
// with the library's lock held.
template <class T> T* findSession(Library& lib, Need need, int& result) {
    constexpr int busAddress = T::kAddress >> 3;
    result = lib.requireOpen();
    if (result != MDB_OK)
        return nullptr;
    T* s = lib.sessionAs<T>(busAddress);
    if (!s) {
        result = lib.fail(MDB_ERR_NO_DEVICE,
                          std::string("no usable ") + T::kName + " on the bus (bus address " +
                              std::to_string(busAddress) + "); scan the bus first");
        return nullptr;
    }
    if (need == Need::Opened && !s->isOpen()) {
        result = lib.fail(MDB_ERR_DEVICE_NOT_OPEN,
                          s->withName(std::string("it is not open (") + T::kOpenOperation + ")"));
        return nullptr;
    }
    s->clearDetail();
    return s;
}

// Runs op(T&) on the device's session under the library's lock; op returns an MDB_* code. A
// failure keeps the session's text for GetMDBErrorMessage, or "<device>: <what> failed" where
// the session gave none.
template <class T, class Op> int32_t withSession(const char* what, Op op, Need need = Need::Found) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    T* s = findSession<T>(lib, need, r);
    if (!s)
        return r;
    r = op(*s);
    if (r == MDB_OK)
        return MDB_OK;
    const std::string detail = s->detail();
    return lib.fail(r, detail.empty() ? s->withName(std::string(what) + " failed") : detail);
}

// For a poll record's ErrorCode: the window reads the text right after the record, so it must be
// this record's, even when another device failed with the same code in between.
inline void keepRecordText(int32_t code, const std::string& detail) {
    if (code != 0)
        Library::instance().fail(code, detail);
}

// MDB_ERR_NULL_POINTER for an operation called without the record it fills or reads.
inline int32_t missing(const char* operation, const char* what) {
    return Library::instance().fail(MDB_ERR_NULL_POINTER,
                                    std::string(operation) + " needs " + what);
}

} // namespace ravlok::api
