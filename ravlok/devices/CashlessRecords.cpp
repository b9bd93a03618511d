/*
 * Turns the session's typed values into the plain records that callers receive. Poll records start
 * in cashlessStateRecord, and toCashlessPoll then adds just what the message kind carries. The
 * results depend on the arguments alone, so the caller must update its state and funds first.
 */
#include "devices/CashlessRecords.h"

#include "devices/Bytes.h"

#include <algorithm>
#include <cstring>

namespace ravlok::devices {
namespace {

constexpr uint32_t kToken = 0xFFFF; // VEND APPROVED with this amount: a token paid

// An absent amount becomes -1, which keeps "not known" apart from a real zero, for funds and price
// limits alike.
float currency(std::optional<Money> m) {
    return m ? static_cast<float>(m->toCurrency()) : -1.0f;
}

} // namespace

const char* readerStateName(ReaderState s) {
    switch (s) {
    case ReaderState::Inactive:
        return "inactive";
    case ReaderState::Disabled:
        return "disabled";
    case ReaderState::Enabled:
        return "idle";
    case ReaderState::Session:
        return "session open";
    case ReaderState::VendRequested:
        return "vend requested";
    case ReaderState::VendApproved:
        return "vend approved";
    case ReaderState::VendDenied:
        return "vend denied";
    case ReaderState::Ending:
        return "ending";
    case ReaderState::Revalue:
        return "revalue requested";
    }
    return "unknown";
}

TCashlessInfo toCashlessInfo(const ReaderConfig& config, const ReaderIdentity& identity,
                             int workingLevel, uint32_t enabledOptions, const PriceRange& prices) {
    TCashlessInfo r{};
    copyText(r.Manufacturer, identity.manufacturer);
    copyText(r.Serial, identity.serial);
    copyText(r.Model, identity.model);
    r.VersionMajor = identity.version[0];
    r.VersionMinor = identity.version[1];
    // The level in use, which set-up caps at the master's own; ReaderLevel keeps what the reader
    // reported.
    r.Level = workingLevel;
    r.ReaderLevel = config.level;
    r.Country = config.country;
    r.ScaleFactor = config.scale;
    r.Decimals = config.decimals;
    r.MaxResponse = config.maxResponseSeconds;
    r.Options = config.options;
    r.OfferedFeatures = identity.options;
    r.EnabledFeatures = enabledOptions;
    r.MaxPrice = currency(prices.max);
    r.MinPrice = currency(prices.min);
    return r;
}

TCashlessPoll toCashlessPoll(const ReaderMessage& m, ReaderState state, std::optional<Money> funds,
                             const ReaderConfig& config) {
    TCashlessPoll r = cashlessStateRecord(m.status, state, funds);
    switch (m.kind) {
    case ReaderMessageKind::VendApproved:
        // Compared raw, before scaling: 0xFFFF would otherwise turn into an amount of 65535 steps.
        // For a token, Amount stays 0 and Token is -1.
        if (m.value == kToken)
            r.Token = -1;
        else
            r.Amount = static_cast<float>(config.money(m.value).toCurrency());
        break;
    case ReaderMessageKind::RevalueLimit:
        r.Amount = static_cast<float>(config.money(m.value).toCurrency());
        break;
    case ReaderMessageKind::Malfunction:
        r.ReaderError = m.readerError;
        break;
    case ReaderMessageKind::OutOfSequence:
        r.ReaderState = m.readerState;
        break;
    // BEGIN SESSION needs no case: its funds come in through the funds argument, where FFFF has
    // already become "not known".
    default:
        break;
    }
    return r;
}

TCashlessPoll cashlessStateRecord(uint32_t status, ReaderState state, std::optional<Money> funds,
                                  int errorCode) {
    TCashlessPoll r{};
    r.Status = status;
    // A plain cast is enough because the enumerators are defined as the CSL_STATE_ constants.
    r.State = static_cast<int32_t>(state);
    r.Funds = currency(funds);
    r.Amount = 0.0f;
    r.ErrorCode = errorCode;
    return r;
}

} // namespace ravlok::devices
