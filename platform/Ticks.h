#pragma once

#include <cstdint>

// The system's millisecond tick counter, as an unsigned 32-bit count that wraps.
uint32_t TickCount();

// Busy wait of at least ms milliseconds on the tick counter; processes no events meanwhile.
void DelayMs(uint32_t ms);
