#pragma once

#include <array>
#include <cstdint>

// What one bit of a change giver poll result asks the window to do.
enum class CHGEvent {
    Coin,         // a coin was accepted: mark it, update its tube
    Manual,       // coins were dispensed by hand at the changer
    EscrowReturn, // the escrow lever was pressed: give the money back
    Text,         // only show the step's text
    Error,        // an error: show the text of the poll's error code
};

struct CHGStatusStep {
    int bit; // bit of TCHGPoll.Status, 0 = lowest
    CHGEvent event;
    const char* text; // for status panel 0; null where the step writes none of its own
};

// The decoding order of a poll result: every step whose bit is set runs, in this order, so the
// text of the last matching step stays in status panel 0. Bits not listed are ignored.
inline constexpr std::array<CHGStatusStep, 9> CHGStatusSteps{{
    {1, CHGEvent::Coin, "Coin "},
    {0, CHGEvent::Manual, "Manual dispensed"},
    {2, CHGEvent::EscrowReturn, "Return"},
    {7, CHGEvent::Text, "No MDB to MP"},
    {16, CHGEvent::Text, "No-Response time exceeded"},
    {3, CHGEvent::Text, "Busy"},
    {15, CHGEvent::Text, "Reject"},
    {14, CHGEvent::Text, "Lead"},
    {28, CHGEvent::Error, nullptr},
}};

inline bool CHGStatusHas(int32_t status, const CHGStatusStep& step) {
    return (static_cast<uint32_t>(status) >> step.bit) & 1u;
}
