// The coin validator's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"

namespace {
constexpr const char* kKind = "coin validator";
} // namespace

using ravlok::api::noSuchDevice;

int32_t OpenTevo(void) {
    return noSuchDevice(kKind);
}
int32_t CloseTevo(void) {
    return noSuchDevice(kKind);
}
int32_t ResetTevo(void) {
    return noSuchDevice(kKind);
}
int32_t GetTevoInfo(TTevoInfo*) {
    return noSuchDevice(kKind);
}
int32_t GetTevoCurrent(TTevoCurrent*) {
    return noSuchDevice(kKind);
}
int32_t SetTevoCurrent(TTevoCurrent*) {
    return noSuchDevice(kKind);
}
int32_t GetTevoCustomer(int32_t*) {
    return noSuchDevice(kKind);
}
int32_t PollTevo(void) {
    return noSuchDevice(kKind);
}
int32_t GetLastTevoPoll(TTevoPoll*) {
    return noSuchDevice(kKind);
}
