// Stand-ins for a build without the debug window; the debug window's own definitions win.
#include "Ravlok32.h"
#include "api/DebugWindow.h"

namespace ravlok::api {

__attribute__((weak)) int openDebugWindow() {
    return MDB_ERR_UNSUPPORTED;
}

__attribute__((weak)) int closeDebugWindow() {
    return MDB_ERR_UNSUPPORTED;
}

} // namespace ravlok::api
