// The change giver's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"

namespace {
constexpr const char* kKind = "change giver";
} // namespace

using ravlok::api::noSuchDevice;

int32_t OpenCHG(void) {
    return noSuchDevice(kKind);
}
int32_t CloseCHG(void) {
    return noSuchDevice(kKind);
}
int32_t ResetCHG(void) {
    return noSuchDevice(kKind);
}
int32_t GetCHGInfo(TCHGInfo*) {
    return noSuchDevice(kKind);
}
int32_t GetCHGTubeStat(TCHGTubeStat*) {
    return noSuchDevice(kKind);
}
int32_t SetCHGCurrent(TCHGCurrent*) {
    return noSuchDevice(kKind);
}
int32_t PollCHG(void) {
    return noSuchDevice(kKind);
}
int32_t GetLastCHGPoll(TCHGPoll*) {
    return noSuchDevice(kKind);
}
int32_t DispenseCHGCoins(TCHGDispense*) {
    return noSuchDevice(kKind);
}
int32_t DispenseCHGValue(double*, int32_t) {
    return noSuchDevice(kKind);
}
int32_t SetCHGDisplay(int32_t, int32_t, int32_t, const char*) {
    return noSuchDevice(kKind);
}
