#pragma once

#include <cstdint>

namespace ravlok::api {

// The text of a result code, in words a service technician understands; never null.
// Unknown codes get a text of their own.
const char* errorText(int32_t code);
bool knownCode(int32_t code);

} // namespace ravlok::api
