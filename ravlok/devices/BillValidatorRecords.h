#pragma once

#include "Ravlok32.h"
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorSetup.h"

#include <cstdint>

namespace ravlok::devices {

// The records the bill validator window reads, filled from what the validator said.
TBLVInfo toInfoRecord(const BillSetup& setup, const BillIdentity& identity);
TBLVStacker toStackerRecord(const BillStacker& stacker);
TBLVPoll toPollRecord(const BillEvent& e);

} // namespace ravlok::devices
