/*
 * Turns the bill validator's parsed replies and decoded poll events into the fixed-layout TBLV
 * records handed to the window, writing booleans as -1 or 0.
 */
#include "devices/BillValidatorRecords.h"

#include "devices/Bytes.h"

#include <algorithm>

namespace ravlok::devices {

TBLVInfo toInfoRecord(const BillSetup& setup, const BillIdentity& identity) {
    TBLVInfo r{};
    // Leaves the last char out of the copy, so the zero from r{} stays as the terminator even when
    // the text is cut.
    copyText(std::span(r.Serial).first(sizeof r.Serial - 1), identity.serial);
    copyText(std::span(r.Model).first(sizeof r.Model - 1), identity.model);
    r.VersionMajor = identity.version[0];
    r.VersionMinor = identity.version[1];
    std::copy_n(identity.features, 4, r.Features);
    r.Country = setup.country;
    r.Decimals = setup.decimals;
    r.HasEscrow = setup.escrow ? -1 : 0;
    r.StackerCapacity = setup.stackerCapacity;
    for (int i = 0; i < 16; ++i)
        r.BillValue[i] = static_cast<float>(setup.value(i));
    return r;
}

TBLVStacker toStackerRecord(const BillStacker& stacker) {
    return TBLVStacker{stacker.count, stacker.full ? -1 : 0};
}

// ErrorCode is 0 because a decoded byte means the POLL itself worked.
TBLVPoll toPollRecord(const BillEvent& e) {
    return TBLVPoll{e.status, e.billType, e.route, 0};
}

} // namespace ravlok::devices
