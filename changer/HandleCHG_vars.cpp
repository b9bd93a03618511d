/*
 * Gives the change giver's shared records their one definition, zeroed by {}.
 */
#include "changer/HandleCHG_vars.h"

TCHGInfo CHGInfo{};
TCHGTubeStat CHGTubes{};
TCHGCurrent CHGCurrent{};
TCHGPoll CHGPoll{};
bool CHGPolling = false;
int32_t CHGDispenseResult = 0;
