#pragma once

#include "Ravlok32.h"
#include "devices/CashlessPoll.h"
#include "devices/CashlessSetup.h"

#include <optional>

namespace ravlok::devices {

// Where a reader's session stands, as the master sees it (TCashlessPoll.State).
enum class ReaderState {
    Inactive = CSL_STATE_INACTIVE,
    Disabled = CSL_STATE_DISABLED,
    Enabled = CSL_STATE_ENABLED,
    Session = CSL_STATE_SESSION,
    VendRequested = CSL_STATE_VEND_REQUESTED,
    VendApproved = CSL_STATE_VEND_APPROVED,
    VendDenied = CSL_STATE_VEND_DENIED,
    Ending = CSL_STATE_ENDING,
    Revalue = CSL_STATE_REVALUE,
};

const char* readerStateName(ReaderState s);

// The price range last sent with SETUP; unknown is FFFF / 0000 on the bus.
struct PriceRange {
    std::optional<Money> max;
    std::optional<Money> min;
};

TCashlessInfo toCashlessInfo(const ReaderConfig& config, const ReaderIdentity& identity,
                             int workingLevel, uint32_t enabledOptions, const PriceRange& prices);

// The record of one message: its bit, the state after it, and the amounts in currency units.
// funds: the session's funds, when known.
TCashlessPoll toCashlessPoll(const ReaderMessage& m, ReaderState state, std::optional<Money> funds,
                             const ReaderConfig& config);
// The record when nothing happened, or for the library's own bits (error, no response).
TCashlessPoll cashlessStateRecord(uint32_t status, ReaderState state, std::optional<Money> funds,
                                  int errorCode = 0);

} // namespace ravlok::devices
