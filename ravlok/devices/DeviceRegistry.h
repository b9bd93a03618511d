#pragma once

#include "devices/DeviceSession.h"

#include <memory>

namespace ravlok::devices {

// The device kinds the library knows, by bus address (MDB address / 8).
enum class DeviceKind { None, Changer, BillValidator, CoinValidator, Cashless };

using SessionFactory = std::unique_ptr<DeviceSession> (*)(link::MdbLink& link, Ledger& ledger);

struct DeviceKindEntry {
    int busAddress; // 0-15
    DeviceKind kind;
    const char* name;    // "changer", ...
    SessionFactory make; // null: found on the bus, but not usable yet
    uint8_t poll = 3;    // POLL's offset from the address: +3, but +2 for cashless readers
};

// The entry for a bus address; kind None for an address the library does not support.
DeviceKindEntry deviceKindAt(int busAddress);

} // namespace ravlok::devices
