// The exported bus, outputs, texts and debug window operations.
#include "Ravlok32.h"
#include "api/DebugWindow.h"
#include "api/Library.h"

using ravlok::api::Library;

int32_t OpenMDB(int32_t port) {
    return Library::instance().open(port);
}

int32_t CloseMDB(void) {
    return Library::instance().close();
}

int32_t ResetMDBDevices(void) {
    return Library::instance().resetDevices();
}

int32_t CheckMDB(int32_t address, TMDBDevice* device) {
    return Library::instance().check(address, device);
}

int32_t SetAuxPort(uint8_t value, uint8_t mask) {
    return Library::instance().setAux(value, mask);
}

const char* GetMDBErrorMessage(int32_t code) {
    return Library::instance().message(code);
}

// Without the library's lock: the window reads the trace and the simulator itself, under the lock.
int32_t OpenMDBDebugWin(void) {
    return ravlok::api::openDebugWindow();
}

int32_t CloseMDBDebugWin(void) {
    return ravlok::api::closeDebugWindow();
}
