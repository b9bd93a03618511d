#pragma once

#include "Ravlok32.h"

#include <cstdio>
#include <initializer_list>

namespace bench {

// Opens port 1 (the simulated bus when the port map has no entry), finds the change giver, the
// bill validator and the coin validator, and opens all three. Says on stderr what failed.
inline bool openSimDevices() {
    if (int r = OpenMDB(1); r != MDB_OK) {
        std::fprintf(stderr, "OpenMDB: %s\n", GetMDBErrorMessage(r));
        return false;
    }
    for (int address : {1, 6, 15}) {
        TMDBDevice entry{};
        if (int r = CheckMDB(address, &entry); r != MDB_OK || !entry.Usable) {
            std::fprintf(stderr, "CheckMDB(%d): %s\n", address, GetMDBErrorMessage(r));
            return false;
        }
    }
    for (auto open : {OpenCHG, OpenBLV, OpenTevo}) {
        if (int r = open(); r != MDB_OK) {
            std::fprintf(stderr, "Open: %s\n", GetMDBErrorMessage(r));
            return false;
        }
    }
    return true;
}

} // namespace bench
