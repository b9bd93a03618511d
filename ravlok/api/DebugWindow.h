#pragma once

namespace ravlok::api {

// The debug window lives in debugwin/, the only part of the library that uses Qt. The core
// calls these; without the debug window linked in they answer MDB_ERR_UNSUPPORTED.
int openDebugWindow();
int closeDebugWindow();

} // namespace ravlok::api
