#include "devices/DeviceRegistry.h"

#include "devices/BillValidatorSession.h"
#include "devices/CashlessSession.h"
#include "devices/ChangerSession.h"
#include "devices/CoinValidatorSession.h"

namespace ravlok::devices {
namespace {

// One line per supported device kind; a kind becomes usable when its session factory is filled in.
const DeviceKindEntry kKinds[] = {
    {1, DeviceKind::Changer, "changer", &makeChangerSession},
    {2, DeviceKind::Cashless, "cashless reader", &makeFirstCashlessSession, 2},
    {6, DeviceKind::BillValidator, "bill validator", &makeBillValidatorSession},
    {12, DeviceKind::Cashless, "cashless reader 2", &makeSecondCashlessSession, 2},
    {15, DeviceKind::CoinValidator, "coin validator", &makeCoinValidatorSession},
};

} // namespace

DeviceKindEntry deviceKindAt(int busAddress) {
    for (const DeviceKindEntry& e : kKinds)
        if (e.busAddress == busAddress)
            return e;
    return {busAddress, DeviceKind::None, "unsupported device", nullptr};
}

} // namespace ravlok::devices
