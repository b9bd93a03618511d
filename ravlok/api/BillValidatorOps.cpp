// The bill validator's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"

namespace {
constexpr const char* kKind = "bill validator";
} // namespace

using ravlok::api::noSuchDevice;

int32_t OpenBLV(void) {
    return noSuchDevice(kKind);
}
int32_t CloseBLV(void) {
    return noSuchDevice(kKind);
}
int32_t ResetBLV(void) {
    return noSuchDevice(kKind);
}
int32_t GetBLVInfo(TBLVInfo*) {
    return noSuchDevice(kKind);
}
int32_t GetBLVStacker(TBLVStacker*) {
    return noSuchDevice(kKind);
}
int32_t SetBLVCurrent(TBLVCurrent*) {
    return noSuchDevice(kKind);
}
int32_t ReturnBLVBill(void) {
    return noSuchDevice(kKind);
}
int32_t StackBLVBill(void) {
    return noSuchDevice(kKind);
}
int32_t PollBLV(void) {
    return noSuchDevice(kKind);
}
int32_t GetLastBLVPoll(TBLVPoll*) {
    return noSuchDevice(kKind);
}
