#pragma once

#include <cstdint>

// Reads a library record through a fresh copy: a call that fails may leave anything in its
// buffer, and the window's record keeps its last good contents (the tube counts, values and
// slots that later steps read from it). Returns the call's result code.
template <class Record> int32_t readRecord(int32_t (*read)(Record*), Record& record) {
    Record fresh{};
    const int32_t r = read(&fresh);
    if (r == 0)
        record = fresh;
    return r;
}
