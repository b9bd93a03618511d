#pragma once

#include "Ravlok32.h"

#include <QString>
#include <cstdint>
#include <optional>

// How the coin validator window turns a poll record into what it shows.

struct TevoEventView {
    // The text for status panel 0; empty when no text bit is set, so the last one stays.
    std::optional<QString> panel0;
    // The coin type whose value field is marked, -1 for none.
    int markedCoin = -1;
    // The result code whose library text goes into status panel 2, when TEVO_STATUS_ERROR is set.
    std::optional<int32_t> errorCode;
};

// Examines the status bits in their fixed order; of several texts the last one wins.
TevoEventView DecodeTevoPoll(const TTevoPoll& poll);
