#pragma once

#include "Ravlok32.h"

#include <cstdint>

// The change giver's records, shared by its window, its polling and the dispense dialogs.
// One instance each for the whole run, zero at start.
extern TCHGInfo CHGInfo;
extern TCHGTubeStat CHGTubes;
extern TCHGCurrent CHGCurrent;
extern TCHGPoll CHGPoll;
// True while the poll timer runs.
extern bool CHGPolling;
// Result code of the most recent coin dispense; 0 until the first one.
extern int32_t CHGDispenseResult;
