// The exported credit and statistics operations. They work whether the bus is open or not:
// the credit and the statistics belong to the library, not to one bus session.
#include "Ravlok32.h"
#include "api/Library.h"

using ravlok::api::Library;

int32_t GetMDBCredit(double* credit, int32_t mode) {
    return Library::instance().credit(credit, mode);
}

int32_t GetMDBCoinStat(TMDBStat* stat, int32_t mode) {
    return Library::instance().coinStat(stat, mode);
}

int32_t GetMDBBillStat(TMDBStat* stat, int32_t mode) {
    return Library::instance().billStat(stat, mode);
}
